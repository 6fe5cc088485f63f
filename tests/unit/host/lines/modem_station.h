// Helpers for the tests of the virtual modem: the program's side of a modem
// (a receiver that can also stop taking bytes, as a full receive ring does),
// and far sides run by the test (a one-call TCP server).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/lines/telnet_codec.h"
#include "host/lines/virtual_modem.h"
#include "unit/host/lines/line_test_support.h"

namespace korvex::host::modem_testing {

using namespace std::chrono_literals;

// Collects what a modem delivers to the program. While held it has no room,
// like a receive ring the program does not read; released, it tells the
// line so.
class Collector : public machine::LineReceiver {
 public:
  void receive(const uint8_t* bytes, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) overruns_ += count;  // given bytes it said it had no room for
    text_.append(reinterpret_cast<const char*>(bytes), count);
    changed_.notify_all();
  }
  size_t room() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ ? 0 : kUnlimitedRoom;
  }
  void status_changed() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++status_changes_;
    changed_.notify_all();
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release(machine::SerialLine& line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    line.receiver_ready();
  }
  // Waits until the text holds what; true if it came in time.
  bool wait_for(const std::string& what, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return text_.find(what) != std::string::npos; });
  }
  bool wait_size(size_t size, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return text_.size() >= size; });
  }
  bool wait_status_changes(int count, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return status_changes_ >= count; });
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  std::string take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string t;
    t.swap(text_);
    return t;
  }
  size_t overruns() {
    std::lock_guard<std::mutex> lock(mutex_);
    return overruns_;
  }
  int status_changes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_changes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool held_ = false;
  size_t overruns_ = 0;
  int status_changes_ = 0;
};

inline VirtualModemSettings test_settings() {
  VirtualModemSettings s;
  s.listen_address = "127.0.0.1";
  s.listen_port = 0;
  s.ring_interval_ms = 40;
  s.answer_grace_ms = 200;
  s.pacing = false;
  return s;
}

// A modem with its program side: the port opened and DTR/RTS raised, as the
// serial driver does.
struct Station {
  explicit Station(VirtualModemSettings s = test_settings(), uint32_t baud = 9600)
      : modem(std::move(s)) {
    modem.open(baud, &rx);
    modem.set_modem_control(machine::kMcrDtr | machine::kMcrRts);
  }
  void type(const std::string& text) {
    for (char c : text) {
      ASSERT_TRUE(modem.wait_transmitter(1'000'000));
      modem.send(uint8_t(c));
    }
  }
  // Types a command and waits for the answer.
  void command(const std::string& line, const std::string& answer = "OK\r\n") {
    rx.take();
    type(line + "\r");
    ASSERT_TRUE(rx.wait_for(answer)) << line << " gave " << rx.text();
  }
  bool carrier() { return modem.modem_status() & machine::kMsrDcd; }
  std::string address() { return "127.0.0.1:" + std::to_string(modem.listening_port()); }

  Collector rx;
  VirtualModem modem;
};

inline std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += char(i);
  s += "\r\n\r";
  s += '\0';
  s += "\xff\xff";
  return s;
}

// Calls from caller to callee (auto-answer on the first ring) and leaves
// both online with empty collectors.
inline void connect(Station& caller, Station& callee, const std::string& suffix = "") {
  callee.command("ATS0=1");
  caller.rx.take();
  caller.type("ATDT" + callee.address() + suffix + "\r");
  ASSERT_TRUE(caller.rx.wait_for("CONNECT 9600\r\n")) << caller.rx.text();
  ASSERT_TRUE(callee.rx.wait_for("CONNECT 9600\r\n")) << callee.rx.text();
  caller.rx.take();
  callee.rx.take();
}

inline void expect_clean_both_ways(Station& a, Station& b) {
  std::string data = all_bytes();
  a.type(data);
  ASSERT_TRUE(b.rx.wait_size(data.size()));
  EXPECT_EQ(b.rx.take(), data);
  b.type(data);
  ASSERT_TRUE(a.rx.wait_size(data.size()));
  EXPECT_EQ(a.rx.take(), data);
}

// A one-call TCP server on 127.0.0.1 run by the test.
class Board {
 public:
  ~Board() {
    stop_ = true;
    if (echo_.joinable()) echo_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(listener_.port); }
  bool accept_call() {
    pollfd p{listener_.fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    fd_ = listener_.accept_one();
    return fd_ >= 0;
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // Reads until the received bytes hold what.
  bool read_until(const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (received().find(what) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char buffer[512];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, size_t(n));
    }
    return true;
  }
  // From now on a thread sends back everything that comes, as a raw echo
  // server does (it never sends anything of its own).
  void echo() {
    echo_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
          ended_ = true;
          return;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.append(buffer, size_t(n));
        }
        ::send(fd_, buffer, size_t(n), MSG_NOSIGNAL);
      }
    });
  }
  // From now on a thread sends as fast as the connection takes (never
  // slowing down for anything), keeps what comes back, and notes the end.
  void flood() {
    echo_ = std::thread([this] {
      std::string chunk(4096, 'f');
      char buffer[4096];
      while (!stop_) {
        pollfd p{fd_, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 20) != 1) continue;
        if (p.revents & POLLIN) {
          ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
          if (n <= 0) {
            ended_ = true;
            return;
          }
          std::lock_guard<std::mutex> lock(mutex_);
          received_.append(buffer, size_t(n));
        } else if (p.revents & POLLOUT) {
          ssize_t n = ::send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) sent_ += size_t(n);
        } else if (p.revents & (POLLHUP | POLLERR)) {
          ended_ = true;
          return;
        }
      }
    });
  }
  // Waits until the flood no longer gets anything out: every buffer on the
  // way is full. False if it never stopped.
  bool wait_flood_stalled() {
    auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    size_t before = sent_;
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      size_t now = sent_;
      if (now != before) {
        before = now;
        quiet_since = std::chrono::steady_clock::now();
      } else if (now > 0 && std::chrono::steady_clock::now() - quiet_since > 300ms) {
        return true;
      }
    }
    return false;
  }
  size_t sent() const { return sent_; }
  // True once the modem hung up (seen by echo() or flood()).
  bool ended() const { return ended_; }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  void hang_up() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  testing::LoopbackListener listener_;
  int fd_ = -1;
  std::mutex mutex_;
  std::string received_;
  std::thread echo_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<size_t> sent_{0};
};

inline std::string iac(uint8_t verb, uint8_t option) {
  return std::string{char(telnet::kIac), char(verb), char(option)};
}

}  // namespace korvex::host::modem_testing
