// Holds one host line open and idle, for bench/idle_cpu.sh: the line is
// opened through the serial driver as the terminal opens its port, and the
// main thread sleeps as the terminal's idle does, until a line wakes it
// (it then takes what the ring holds). With --far the line's far end is
// connected and silent: a caller accepted for tcp, a caller of the
// listening line, a program holding the pseudo-terminal's slave; without
// it a tcp line has been refused, a listening line waits for a caller and
// a pseudo-terminal for its program.
//
// With --no-read the main thread never takes a byte, as a program busy
// elsewhere: whatever a caller of the listening line or a program on the
// pseudo-terminal sends fills the ring and then waits in the kernel.
//
//   korvex_line_idle tcp|listen|pty [--far] [--no-read] [--ready FILE]
//
// FILE gets "ready" once the line is set up. SIGTERM ends the program,
// which then prints how often the main thread was woken.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "host/lines/pty_line.h"
#include "host/lines/tcp_line.h"

namespace {

using namespace korvex;

int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_stop = 0;

extern "C" void on_term(int) {
  g_stop = 1;
  const char one = 1;
  [[maybe_unused]] ssize_t n = write(g_wake[1], &one, 1);
}

class PipeWaker : public machine::Waker {
 public:
  void wake() override {
    const char one = 1;
    [[maybe_unused]] ssize_t n = write(g_wake[1], &one, 1);
  }
};

using fakes::OneLine;

// A loopback listener on a port the system picks, for a tcp line to call.
int listen_loopback(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  port = ntohs(a.sin_port);
  return fd;
}

int connect_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

int usage() {
  std::fprintf(stderr,
               "usage: korvex_line_idle tcp|listen|pty [--far] [--no-read] [--ready FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string kind = argv[1];
  bool far = false;
  bool read_ring = true;
  std::string ready;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--far") == 0) {
      far = true;
    } else if (std::strcmp(argv[i], "--no-read") == 0) {
      read_ring = false;
    } else if (std::strcmp(argv[i], "--ready") == 0 && i + 1 < argc) {
      ready = argv[++i];
    } else {
      return usage();
    }
  }
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  signal(SIGTERM, on_term);
  signal(SIGPIPE, SIG_IGN);

  // The far ends are made before the line and outlive it.
  int listener = -1, far_fd = -1;
  uint16_t port = 0;
  std::unique_ptr<machine::SerialLine> line;
  if (kind == "tcp") {
    // Without a far end the call is refused: the port is picked and given
    // back before the line calls it.
    listener = listen_loopback(port);
    if (!far) close(std::exchange(listener, -1));
    line = std::make_unique<host::TcpLine>("127.0.0.1", port);
  } else if (kind == "listen") {
    line = std::make_unique<host::ListenLine>("127.0.0.1", 0);
  } else if (kind == "pty") {
    line = std::make_unique<host::PtyLine>();
  } else {
    return usage();
  }

  OneLine ports(*line);
  PipeWaker waker;
  drivers::SerialDriver driver(ports, &waker);
  driver.comm_open(115200, 0x3F8, 4);
  driver.comm_set_dtr(-1);
  driver.comm_set_rts(-1);
  if (far && kind == "tcp") far_fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (far && kind == "listen")
    far_fd = connect_loopback(static_cast<host::ListenLine&>(*line).port());
  if (far && kind == "pty")
    far_fd = open(static_cast<host::PtyLine&>(*line).slave_path().c_str(),
                  O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (far && far_fd < 0) {
    std::fprintf(stderr, "korvex_line_idle: no far end: %s\n", std::strerror(errno));
    return 1;
  }
  // With a far end, on until the line reports it (its status change wakes
  // this thread, as it wakes the terminal).
  for (int i = 0; far && i < 50 && driver.comm_carrier() == 0; ++i) {
    pollfd p{g_wake[0], POLLIN, 0};
    poll(&p, 1, 100);
    char drain[64];
    while (read(g_wake[0], drain, sizeof drain) > 0) {
    }
  }
  std::printf("%s\n", driver.open_line()->describe().c_str());
  std::fflush(stdout);
  if (!ready.empty()) {
    if (FILE* f = std::fopen(ready.c_str(), "w")) {
      std::fputs("ready\n", f);
      std::fclose(f);
    }
  }

  long wakes = 0;
  while (!g_stop) {
    pollfd p{g_wake[0], POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
    char drain[64];
    while (read(g_wake[0], drain, sizeof drain) > 0) {
    }
    if (g_stop) break;
    ++wakes;
    while (read_ring && driver.comm_read_byte() < -1) {
    }
  }
  std::printf("main thread woken %ld times, %u bytes waiting in the ring, %u dropped\n", wakes,
              unsigned(driver.comm_bytes_waiting()), unsigned(driver.ring().dropped.load()));
  driver.comm_close();
  if (far_fd >= 0) close(far_fd);
  if (listener >= 0) close(listener);
  return 0;
}
