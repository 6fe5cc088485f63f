// The serial driver's flow control on a real line: a peer bursting 1 MiB over
// TCP into a reader that keeps stalling.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "host/lines/tcp_line.h"
#include "unit/host/lines/line_test_support.h"

namespace korvex {
namespace {

constexpr size_t kBurst = 1 << 20;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

uint8_t pattern(size_t i) {
  return uint8_t(i % 251);
}

using fakes::OneLine;

// A peer on loopback that sends the burst in chunks of 256 bytes, stopping
// between chunks while it has been sent XOFF, if it honours it. `pace_us`
// between chunks stands for the wire: XOFF takes effect only as fast as the
// far side hears it, so a peer faster than any wire (0) overruns even a
// reader that keeps up with the flow control.
class BurstPeer {
 public:
  BurstPeer(bool honours, int pace_us) : honours_(honours), pace_us_(pace_us) {
    thread_ = std::thread([this] { run(); });
  }
  ~BurstPeer() {
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.port; }
  bool done() const { return sent_ == kBurst; }
  int xoffs() const { return xoffs_; }

 private:
  void run() {
    pollfd p{listener_.fd, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 50) <= 0) {
    }
    if (stop_) return;
    const int fd = listener_.accept_one();
    std::vector<uint8_t> chunk(256);
    bool held = false;
    while (!stop_) {
      uint8_t in[64];
      ssize_t got;
      while ((got = recv(fd, in, sizeof in, MSG_DONTWAIT)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
          if (in[i] == kXoff) {
            held = honours_;
            ++xoffs_;
          }
          if (in[i] == kXon) held = false;
        }
      }
      if (held || sent_ == kBurst) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const size_t n = std::min(chunk.size(), kBurst - sent_);
      for (size_t i = 0; i < n; ++i) chunk[i] = pattern(sent_ + i);
      const ssize_t put = send(fd, chunk.data(), n, MSG_NOSIGNAL);
      if (put > 0) sent_ += size_t(put);
      if (pace_us_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(pace_us_));
    }
    close(fd);
  }

  bool honours_;
  int pace_us_;
  host::testing::LoopbackListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> sent_{0};
  std::atomic<int> xoffs_{0};
};

TEST(FlowControlOverTcp, APeerThatHonoursXoffLosesNothing) {
  // About 200 kB/s: some 17 times a 115200 bit/s line. Once XOFF is out the
  // other half of the ring lasts it 40 ms, ample for the host's scheduling.
  BurstPeer peer(true, 1000);
  host::TcpLine line("127.0.0.1", peer.port());
  OneLine ports(line);
  drivers::SerialDriver driver(ports);
  driver.comm_open(115200, 0x3F8, 4);
  driver.comm_set_dtr(-1);
  driver.comm_set_rts(-1);

  size_t received = 0;
  uint16_t most_waiting = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (received < kBurst && std::chrono::steady_clock::now() < deadline) {
    most_waiting = std::max(most_waiting, driver.comm_bytes_waiting());
    const int16_t v = driver.comm_read_byte();
    if (v == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    ASSERT_LT(v, -1);
    ASSERT_EQ(uint8_t(v & 0xFF), pattern(received))
        << "at byte " << received << " dropped " << driver.ring().dropped.load() << " most "
        << most_waiting << " xoffs " << peer.xoffs();
    // Every other 64 KiB the reader stalls for a moment after every 128
    // bytes: slower than the peer, so the ring fills until flow control
    // holds the peer off.
    ++received;
    const bool slow = received / 65536 % 2 == 1;
    if (slow && received % 128 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(received, kBurst);
  EXPECT_GE(peer.xoffs(), 1);
  EXPECT_GE(most_waiting, 8192);
  EXPECT_EQ(driver.ring().dropped.load(), 0u);
  driver.comm_close();
}

}  // namespace
}  // namespace korvex
