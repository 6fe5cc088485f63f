// Helpers for the tests of the host lines: a receiver that collects what a
// line delivers, bounded waits, loopback sockets, a peer that floods a line
// with numbered lines.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "host/lines/pty_line.h"
#include "host/lines/tcp_line.h"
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

// The text "000000000\n000000001\n..." from its start, in pieces of any
// length: what a flooding peer sends and what the receiving end expects.
class NumberedLines {
 public:
  static constexpr size_t kLineLength = 10;

  void next(uint8_t* out, size_t count) {
    while (count > 0) {
      const size_t take = std::min(count, kLineLength - column_);
      std::memcpy(out, line_ + column_, take);
      out += take;
      count -= take;
      column_ += take;
      if (column_ == kLineLength) {
        column_ = 0;
        advance();
      }
    }
  }

 private:
  void advance() {
    for (int i = int(kLineLength) - 2; i >= 0 && ++line_[i] > '9'; --i) line_[i] = '0';
  }

  char line_[kLineLength + 1] = "000000000\n";
  size_t column_ = 0;
};

// Checks a stream against the numbered lines: every byte once, in order.
class NumberedLinesCheck {
 public:
  // The stream starts that far into the numbered lines.
  void start_at(uint64_t offset) {
    uint8_t skipped[4096];
    for (; offset > 0; offset -= std::min<uint64_t>(offset, sizeof skipped))
      expected_.next(skipped, size_t(std::min<uint64_t>(offset, sizeof skipped)));
  }
  void feed(const uint8_t* bytes, size_t count) {
    while (count > 0) {
      uint8_t expected[4096];
      const size_t n = std::min(count, sizeof expected);
      expected_.next(expected, n);
      if (!bad_ && std::memcmp(bytes, expected, n) != 0) {
        bad_ = true;
        for (size_t i = 0; i < n; ++i) {
          if (bytes[i] != expected[i]) {
            first_bad_ = checked_ + i;
            break;
          }
        }
      }
      checked_ += n;
      bytes += n;
      count -= n;
    }
  }
  uint64_t checked() const { return checked_; }
  bool bad() const { return bad_; }
  // The offset of the first byte that was not the expected one.
  uint64_t first_bad() const { return first_bad_; }

 private:
  NumberedLines expected_;
  uint64_t checked_ = 0;
  bool bad_ = false;
  uint64_t first_bad_ = 0;
};

// A receiver that keeps stalling, as the terminal does when it stops taking
// bytes from its ring. It stores only what its last room() answer promised
// (like the ring, which drops the rest, counted as overrun), and after every
// so many bytes it has no room at all for a while; then, if it answered 0
// meanwhile, it calls the line's receiver_ready(). Room answers, stall
// spacing and lengths follow a fixed pseudo-random schedule: some stalls
// end at once, most last a few milliseconds, every eighth 100 ms (long
// enough for every kernel buffer on the way to fill).
class StallingReceiver : public machine::LineReceiver {
 public:
  // `skip`: the stream is checked from that offset of the numbered lines.
  explicit StallingReceiver(uint64_t skip = 0) {
    check_.start_at(skip);
    next_stall_ = schedule(1 << 20);
    releaser_ = std::thread([this] { release_stalls(); });
  }
  ~StallingReceiver() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    releaser_.join();
  }
  // Ties the receiver to the line it tells receiver_ready(), for as long
  // as the link lives. Declared after the line, the link ends first, so a
  // stall that ends late never reaches a line that is gone.
  class Link {
   public:
    explicit Link(StallingReceiver& receiver) : receiver_(receiver) {}
    ~Link() {
      std::lock_guard lock(receiver_.link_mutex_);
      receiver_.line_ = nullptr;
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

   private:
    StallingReceiver& receiver_;
  };
  [[nodiscard]] std::unique_ptr<Link> link(machine::SerialLine& line) {
    std::lock_guard lock(link_mutex_);
    line_ = &line;
    return std::make_unique<Link>(*this);
  }

  size_t room() override {
    std::lock_guard lock(mutex_);
    if (stalled_) {
      told_full_ = true;
      ++asked_while_stalled_;
      return 0;
    }
    promised_ = 1 + schedule(16384);
    return promised_;
  }
  void receive(const uint8_t* bytes, size_t count) override {
    std::lock_guard lock(mutex_);
    const size_t kept = std::min(count, promised_);
    overrun_ += count - kept;
    promised_ -= kept;
    check_.feed(bytes, kept);
    if (check_.checked() >= next_stall_ && !stalled_) {
      stalled_ = true;
      ++stalls_;
      next_stall_ = check_.checked() + 65536 + schedule(1 << 20);
      changed_.notify_all();
    }
    changed_.notify_all();
  }

  // Waits until `total` bytes came, one was wrong, or the patience ran out.
  bool wait_for(uint64_t total, std::chrono::seconds patience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] {
      return check_.checked() >= total || check_.bad() || overrun_ > 0;
    }) && check_.checked() >= total;
  }
  // Holds the receiver (room 0) until release().
  void hold() {
    std::lock_guard lock(mutex_);
    stalled_ = held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  std::string report() {
    std::lock_guard lock(mutex_);
    return "checked " + std::to_string(check_.checked()) +
           (check_.bad() ? " first wrong byte at " + std::to_string(check_.first_bad()) : "") +
           ", overrun " + std::to_string(overrun_) + ", stalls " + std::to_string(stalls_) +
           ", room asked while stalled " + std::to_string(asked_while_stalled_);
  }
  uint64_t checked() {
    std::lock_guard lock(mutex_);
    return check_.checked();
  }
  bool bad() {
    std::lock_guard lock(mutex_);
    return check_.bad() || overrun_ > 0;
  }
  int stalls() {
    std::lock_guard lock(mutex_);
    return stalls_;
  }
  uint64_t asked_while_stalled() {
    std::lock_guard lock(mutex_);
    return asked_while_stalled_;
  }

 private:
  // The next number of the schedule, below `bound`.
  size_t schedule(size_t bound) {
    seed_ = seed_ * 6364136223846793005u + 1442695040888963407u;
    return size_t((seed_ >> 33) % bound);
  }

  void release_stalls() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || (stalled_ && !held_); });
      if (stop_) return;
      const int pick = int(schedule(8));
      const auto length = stalls_ % 8 == 0 ? std::chrono::milliseconds(100)
                                           : std::chrono::milliseconds(pick == 0 ? 0 : pick);
      // The stall itself: the receiver takes nothing for this long.
      changed_.wait_for(lock, length, [&] { return stop_.load(); });
      stalled_ = false;
      const bool tell = std::exchange(told_full_, false);
      lock.unlock();
      {
        std::lock_guard link_lock(link_mutex_);
        if (tell && line_) line_->receiver_ready();
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  NumberedLinesCheck check_;
  std::mutex link_mutex_;
  machine::SerialLine* line_ = nullptr;
  uint64_t seed_ = 0x2545F4914F6CDD1Du;
  size_t promised_ = 0;
  uint64_t overrun_ = 0;
  uint64_t next_stall_ = 0;
  bool stalled_ = false;
  bool held_ = false;
  bool told_full_ = false;
  int stalls_ = 0;
  uint64_t asked_while_stalled_ = 0;
  std::atomic<bool> stop_{false};
  std::thread releaser_;
};

// How much a flooding test sends: KORVEX_FLOOD_MB megabytes when set (for a
// longer run by hand), else the given default.
inline uint64_t flood_bytes(uint64_t default_mb) {
  const char* mb = std::getenv("KORVEX_FLOOD_MB");
  const uint64_t count = mb && std::atoll(mb) > 0 ? uint64_t(std::atoll(mb)) : default_mb;
  return count * 1000 * 1000;
}

// A peer that writes `total` bytes of numbered lines into fd as fast as the
// descriptor takes them, on a thread of its own. What comes back it reads
// and ignores, counting the XOFFs it was sent. It owns fd.
class Flood {
 public:
  Flood(int fd, uint64_t total) : fd_(fd), total_(total) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { run(); });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint64_t sent() const { return sent_; }
  bool done() const { return sent_ == total_; }
  int xoffs() const { return xoffs_; }

 private:
  void run() {
    NumberedLines text;
    uint8_t chunk[65536];
    size_t have = 0, off = 0;
    while (!stop_ && sent_ < total_) {
      uint8_t heard[256];
      for (ssize_t got; (got = ::read(fd_, heard, sizeof heard)) > 0;)
        xoffs_ += int(std::count(heard, heard + got, uint8_t(19)));
      if (off == have) {
        have = size_t(std::min<uint64_t>(sizeof chunk, total_ - sent_));
        text.next(chunk, have);
        off = 0;
      }
      const ssize_t n = ::write(fd_, chunk + off, have - off);
      if (n > 0) {
        off += size_t(n);
        sent_ += uint64_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      poll(&p, 1, 50);
    }
  }

  int fd_;
  uint64_t total_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::atomic<int> xoffs_{0};
};

// The descriptor lines and their far ends, for tests run over each kind.
enum class LineKind { tcp, listen, pty };

inline const char* kind_name(LineKind kind) {
  switch (kind) {
    case LineKind::tcp:
      return "tcp";
    case LineKind::listen:
      return "listen";
    case LineKind::pty:
      return "pty";
  }
  return "?";
}

// A line of the kind, and its far end once connected: a caller accepted by
// the test, a caller of the test's listening line, a program holding the
// pseudo-terminal's slave.
struct Wire {
  LineKind kind;
  LoopbackListener listener;
  std::unique_ptr<machine::SerialLine> line;
  int far = -1;  // -1 until connected, or when connecting failed

  explicit Wire(LineKind k) : kind(k) {
    switch (kind) {
      case LineKind::tcp:
        line = std::make_unique<TcpLine>("127.0.0.1", listener.port);
        break;
      case LineKind::listen:
        line = std::make_unique<ListenLine>("127.0.0.1", 0);
        break;
      case LineKind::pty:
        line = std::make_unique<PtyLine>();
        break;
    }
  }
  // Opens the line and connects the far end.
  Wire(LineKind k, machine::LineReceiver* receiver, uint32_t baud = 115200) : Wire(k) {
    line->open(baud, receiver);
    connect();
  }
  ~Wire() {
    line->close();
    if (far >= 0) ::close(far);
  }
  // Connects the far end to the open line.
  int connect() {
    switch (kind) {
      case LineKind::tcp:
        far = listener.accept_one();
        break;
      case LineKind::listen:
        far = connect_loopback(static_cast<ListenLine&>(*line).port());
        break;
      case LineKind::pty:
        far = ::open(static_cast<PtyLine&>(*line).slave_path().c_str(),
                     O_RDWR | O_NOCTTY | O_CLOEXEC);
        break;
    }
    return far;
  }
  // Hands the far end to the caller (a Flood, say), which closes it.
  int release_far() { return std::exchange(far, -1); }
};

}  // namespace korvex::host::testing
