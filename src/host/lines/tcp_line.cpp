/*
 * Opens TCP sockets, by calling out or by taking callers, and hands them to the base class with
 * attach(). Both start() methods resolve the address, try the results in turn and report failure
 * through the status text alone. on_data_end() detaches a finished call. ListenLine keeps its
 * listening socket apart from the call's, so a call can end while the listener stays open.
 */
#include "host/lines/tcp_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvex::host {

namespace {

// Every byte goes out at once: the terminal sends one at a time and waits.
void tune(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Connects with a bounded wait; the socket is left non-blocking.
int connect_bounded(const addrinfo* ai, int timeout_ms, int& error) {
  // A non-blocking socket makes connect() return at once with EINPROGRESS, which leaves the
  // waiting to poll() and its timeout.
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    error = errno;
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do ready = poll(&p, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    error = ETIMEDOUT;
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof error;
  // Writable only means that the attempt is over. SO_ERROR tells how it went: 0 for connected, or
  // a code such as ECONNREFUSED.
  if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
    if (ready < 0) error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TcpLine::TcpLine(std::string host, uint16_t port)
    : host_(std::move(host)), port_(port), name_("tcp " + host_ + ":" + std::to_string(port)) {
  set_status(name_);
}

TcpLine::~TcpLine() {
  close();
}

void TcpLine::start(uint32_t) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
  if (rc != 0) {
    set_status(name_ + ": " + gai_strerror(rc));
    return;
  }
  int error = 0;
  int fd = -1;
  // The first address that answers ends the loop, and error keeps the last failure. Each address
  // gets its own 5000 ms, so three silent ones take about 15 seconds.
  for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next)
    fd = connect_bounded(ai, kConnectTimeoutMs, error);
  freeaddrinfo(found);
  if (fd < 0) {
    set_status(name_ + ": " + error_text(error));
    return;
  }
  tune(fd);
  attach(fd, true);
  set_status(name_ + ": connected");
}

void TcpLine::on_data_end(int error) {
  detach();
  set_status(name_ + ": " + (error ? error_text(error) : std::string("connection closed")));
}

ListenLine::ListenLine(std::string address, uint16_t port)
    : address_(std::move(address)), port_(port) {
  name_after(port_);
  set_status(name_);
}

void ListenLine::name_after(uint16_t port) {
  name_ = "listen " + (address_.empty() ? std::string() : address_ + ":") + std::to_string(port);
}

uint16_t ListenLine::port() {
  std::lock_guard guard(lock());
  return listener_ >= 0 ? bound_port_ : 0;
}

ListenLine::~ListenLine() {
  close();
}

void ListenLine::start(uint32_t) {
  // An earlier opening may have left its bound port in the name, so messages start again from the
  // configured one.
  name_after(port_);
  addrinfo hints{};
  // With no address, the null host and AI_PASSIVE give the IPv4 wildcard address.
  hints.ai_family = address_.empty() ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(address_.empty() ? nullptr : address_.c_str(), std::to_string(port_).c_str(),
                       &hints, &found);
  if (rc != 0) {
    set_status(name_ + ": " + gai_strerror(rc));
    return;
  }
  int error = 0;
  for (addrinfo* ai = found; ai && listener_ < 0; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    int one = 1;
    // Lets the port be bound again while connections from an earlier opening linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 4) != 0) {
      error = errno;
      ::close(fd);
      continue;
    }
    listener_ = fd;
  }
  freeaddrinfo(found);
  if (listener_ < 0) {
    set_status(name_ + ": " + error_text(error));
    return;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  bound_port_ = port_;
  // For port 0 only the socket knows which port the system picked; if it cannot be asked, the
  // configured number stands.
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
    bound_port_ =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  name_after(bound_port_);
  set_status(name_ + ": waiting for a caller");
}

void ListenLine::stop() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

// A caller is accepted even when the line is busy, because one left in the queue would keep the
// listener readable and wake the reader again and again.
void ListenLine::on_watch_ready() {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  int fd =
      accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  if (connected()) {
    // One caller at a time: the line is busy.
    ::close(fd);
    return;
  }
  char host[NI_MAXHOST] = "?";
  // The numeric form needs no name server, so a slow lookup cannot delay the call; "?" remains if
  // the conversion fails.
  getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, host, sizeof host, nullptr, 0,
              NI_NUMERICHOST);
  tune(fd);
  attach(fd, true);
  set_status(name_ + ": connected to " + host);
}

void ListenLine::on_data_end(int error) {
  // Only the call's socket goes. listener_ stays open, and watch_fd() keeps returning it for the
  // next caller.
  detach();
  set_status(name_ + ": " + (error ? error_text(error) : std::string("caller hung up")) +
             ", waiting for a caller");
}

}  // namespace korvex::host
