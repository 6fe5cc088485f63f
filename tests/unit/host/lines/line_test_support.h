// Helpers for the tests of the host lines: a receiver that collects what a
// line delivers, bounded waits, loopback sockets.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "machine/line.h"

namespace korvex::host::testing {

// Every wait in these tests gives up after this long, so a fault fails the
// test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(10);

class Collector : public machine::LineReceiver {
 public:
  void receive(const uint8_t* bytes, size_t count) override {
    std::lock_guard lock(mutex_);
    bytes_.append(reinterpret_cast<const char*>(bytes), count);
    changed_.notify_all();
  }
  // Waits until at least count bytes came; returns what came.
  std::string wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return bytes_.size() >= count; });
    return bytes_;
  }
  std::string bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string bytes_;
};

inline bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline bool carrier(machine::SerialLine& line) {
  return (line.modem_status() & machine::kMsrDcd) != 0;
}

// All 256 byte values, twice, so 0x00 and 0xFF pass in both positions.
inline std::string every_byte() {
  std::string bytes;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(char(b));
  return bytes;
}

inline void send_all(machine::SerialLine& line, const std::string& bytes) {
  for (char c : bytes) {
    while (!line.wait_transmitter(100'000)) {
    }
    line.send(uint8_t(c));
  }
}

// Reads from fd until count bytes came or the patience ran out.
inline std::string read_fd(int fd, size_t count) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

inline void write_fd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// A listening loopback socket on a port the system picked.
struct LoopbackListener {
  int fd = -1;
  uint16_t port = 0;
  LoopbackListener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LoopbackListener() { ::close(fd); }
  int accept_one() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// A port nobody listens on (picked by the system, then given back).
inline uint16_t free_port() {
  LoopbackListener l;
  return l.port;
}

// Connects to 127.0.0.1:port; -1 when refused.
inline int connect_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace korvex::host::testing
