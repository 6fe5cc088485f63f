/*
 * Feeds queued bytes to a fake serial line and checks when each goes out: paced bytes 100 ms
 * apart, unpaced ones together once the pause after the last paced byte is over. send_due takes
 * the time from the caller, while finish runs on the fake machine's clock until the queue is
 * empty.
 */
#include "modem/paced_sender.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_line.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::modem {
namespace {

struct PacedRig : ui::UiRig {
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(0x3F8);
  drivers::SerialDriver serial{ports};
  PacedSender sender;
  PacedRig() { serial.comm_open(115200, 0x3F8, 4); }
  std::string sent() const { return std::string(line.sent.begin(), line.sent.end()); }
};

TEST(PacedSender, PacedBytesGoATenthApartAndUnpacedOnesFollowThePause) {
  PacedRig rig;
  EXPECT_EQ(rig.sender.due_ms(), std::nullopt);
  rig.sender.add_paced("ab");
  rig.sender.add_unpaced("xy");
  // (time, what has gone out by then)
  const std::vector<std::pair<int64_t, std::string>> steps = {
      {1000, "a"}, {1050, "a"}, {1100, "ab"}, {1199, "ab"}, {1200, "abxy"},
  };
  for (const auto& [at, expected] : steps) {
    rig.sender.send_due(rig.serial, at);
    EXPECT_EQ(rig.sent(), expected) << at;
  }
  EXPECT_TRUE(rig.sender.empty());
  // The next answer still keeps a tenth after the last paced byte.
  rig.sender.add_paced("c");
  // Counted from 'b', sent at 1100; the unpaced bytes at 1200 do not push it back. 'c' then leaves
  // late, at 1250, so 'd' is due at 1350.
  EXPECT_EQ(rig.sender.due_ms(), 1200);
  rig.sender.send_due(rig.serial, 1250);
  EXPECT_EQ(rig.sender.due_ms(), std::nullopt);
  rig.sender.add_paced("d");
  EXPECT_EQ(rig.sender.due_ms(), 1350);
}

TEST(PacedSender, FinishWaitsOutThePausesOnTheClock) {
  PacedRig rig;
  // Seven paced bytes: the first goes at once, six pauses take 600 ms, and 'k' waits another 100,
  // making 700.
  rig.sender.add_paced("\x1b[?1;2c");
  rig.sender.add_unpaced("k");
  const int64_t start = rig.fm.clock.monotonic_ms();
  rig.sender.finish(rig.ui, rig.serial);
  EXPECT_EQ(rig.sent(), "\x1b[?1;2ck");
  EXPECT_EQ(rig.fm.clock.monotonic_ms() - start, 700);
}

TEST(PacedSender, AClosedPortTakesTheBytesAndSendsNothing) {
  PacedRig rig;
  rig.serial.comm_close();
  rig.sender.add_paced("ab");
  rig.sender.finish(rig.ui, rig.serial);
  EXPECT_TRUE(rig.sender.empty());
  EXPECT_EQ(rig.sent(), "");
}

}  // namespace
}  // namespace korvex::modem
