// The serial driver on the descriptor lines: a peer that ignores XOFF
// floods the line while the program keeps stopping reading. The ring fills,
// the line leaves the rest in the kernel, and not a byte is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "unit/host/lines/line_test_support.h"

namespace korvex {
namespace {

using namespace host::testing;

using fakes::OneLine;

// What the program's idle sleep does: waits until a line wakes it.
class Sleeper : public machine::Waker {
 public:
  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }
  void sleep() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(100), [&] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

class DriverNoLoss : public ::testing::TestWithParam<LineKind> {};

TEST_P(DriverNoLoss, APeerThatIgnoresXoffLosesNothingToAReaderThatStalls) {
  const uint64_t total = flood_bytes(16);
  Wire wire(GetParam());
  OneLine ports(*wire.line);
  Sleeper sleeper;
  drivers::SerialDriver driver(ports, &sleeper);
  driver.comm_open(115200, 0x3F8, 4);
  driver.comm_set_dtr(-1);
  driver.comm_set_rts(-1);
  ASSERT_GE(wire.connect(), 0);
  Flood flood(wire.release_far(), total);

  NumberedLinesCheck check;
  uint64_t next_stall = 1 << 20;
  int stalls = 0;
  uint16_t most_waiting = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (check.checked() < total && !check.bad() && std::chrono::steady_clock::now() < deadline) {
    most_waiting = std::max(most_waiting, driver.comm_bytes_waiting());
    const int16_t v = driver.comm_read_byte();
    if (v == drivers::kNothingWaiting) {
      sleeper.sleep();
      continue;
    }
    ASSERT_LT(v, -1);
    const uint8_t byte = uint8_t(v & 0xFF);
    check.feed(&byte, 1);
    if (check.checked() == next_stall) {
      // The program is busy elsewhere for a while: the ring fills up, the
      // peer is sent XOFF and sends on regardless.
      std::this_thread::sleep_for(std::chrono::milliseconds(stalls % 4 == 0 ? 100 : 10));
      ++stalls;
      next_stall += (1 << 20) + uint64_t(stalls) * 4099;
    }
  }
  EXPECT_EQ(check.checked(), total);
  EXPECT_FALSE(check.bad()) << "first wrong byte at " << check.first_bad();
  EXPECT_EQ(driver.ring().dropped.load(), 0u);
  EXPECT_EQ(most_waiting, drivers::kRingSize);
  EXPECT_GE(flood.xoffs(), 1);
  driver.comm_close();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DriverNoLoss,
                         ::testing::Values(LineKind::tcp, LineKind::listen, LineKind::pty),
                         [](const ::testing::TestParamInfo<LineKind>& info) {
                           return std::string(kind_name(info.param));
                         });

}  // namespace
}  // namespace korvex
