/*
 * Checks a line that runs on a serial device, with a pseudo-terminal in place of real hardware.
 * Bytes written to the master arrive at the line's receiver, and bytes the line sends are read
 * back from the master. Opens that fail must leave a description with the reason and a modem
 * status of 0.
 */
#include "host/lines/tty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "unit/host/lines/line_test_support.h"

namespace korvex::host {
namespace {

using namespace testing;

// A pseudo-terminal pair stands in for the device: the line opens the slave,
// the test plays the far end on the master.
struct FakeDevice {
  int master = -1;
  std::string path;
  FakeDevice() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave cannot be opened until grantpt() and unlockpt() have been called on the master.
    grantpt(master);
    unlockpt(master);
    char name[128];
    ptsname_r(master, name, sizeof name);
    path = name;
  }
  ~FakeDevice() {
    if (master >= 0) ::close(master);
  }
};

TEST(TtyLine, RunsRawAtTheAskedSpeedAndCarriesEveryByte) {
  FakeDevice device;
  TtyLine line(device.path);
  Collector got;
  // 115200 / 12 is 9600, the rate that describe() and the speed check below expect.
  line.open(115200 / 12, &got);
  EXPECT_EQ(line.describe(), device.path + " at 9600 (no modem lines)");

  // What the line set on the device.
  int probe = ::open(device.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  // Terminal settings belong to the device, not to a descriptor, so this second open of the slave
  // sees what the line has set.
  termios tio{};
  ASSERT_EQ(tcgetattr(probe, &tio), 0);
  ::close(probe);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  // Any of these would spoil the all-bytes check: IXON swallows the XON and XOFF characters, ICRNL
  // turns CR into LF and ISTRIP clears the top bit.
  EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP));
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(tio.c_oflag & OPOST);

  // A device without modem lines counts as a cable that is always there.
  EXPECT_TRUE(carrier(line));
  const std::string bytes = every_byte();
  write_fd(device.master, bytes);
  EXPECT_EQ(got.wait_for(bytes.size()), bytes);
  send_all(line, bytes);
  EXPECT_EQ(read_fd(device.master, bytes.size()), bytes);
  line.set_modem_control(machine::kMcrDtr | machine::kMcrRts | machine::kMcrOut2);
  EXPECT_EQ(line.modem_control(), machine::kMcrDtr | machine::kMcrRts | machine::kMcrOut2);
  line.set_break(true);
  line.set_break(false);
  line.close();
}

TEST(TtyLine, VanishingDeviceStopsTheLine) {
  // Held by pointer so that the test can close the master while the line is still open.
  auto device = std::make_unique<FakeDevice>();
  TtyLine line(device->path);
  Collector got;
  line.open(9600, &got);
  write_fd(device->master, "hi");
  EXPECT_EQ(got.wait_for(2), "hi");
  // Copied because the reset below destroys the device and its path.
  const std::string path = device->path;
  device.reset();  // the far end goes away: reads on the slave fail
  EXPECT_TRUE(eventually([&] { return !carrier(line); }));
  EXPECT_NE(line.describe().find(path + ": "), std::string::npos) << line.describe();
  EXPECT_TRUE(line.wait_transmitter(0));
  line.send('x');
  line.close();
}

TEST(TtyLine, MissingDeviceIsDescribed) {
  TtyLine line("/dev/no-such-serial-device");
  Collector got;
  line.open(9600, &got);
  EXPECT_EQ(line.describe(), "/dev/no-such-serial-device: No such file or directory");
  EXPECT_EQ(line.modem_status(), 0);
  line.close();
}

TEST(TtyLine, NotASerialDeviceIsDescribed) {
  TtyLine line("/dev/null");
  line.open(9600, nullptr);
  EXPECT_NE(line.describe().find("/dev/null: not a serial device"), std::string::npos)
      << line.describe();
  EXPECT_EQ(line.modem_status(), 0);
}

TEST(TtyLine, SpeedIsTheNearestStandardRate) {
  struct Case {
    uint32_t asked, rate;
  };
  // 115200 / 7 is 16457, which is 2743 away from 19200 but 6857 from 9600, so 19200 wins. Requests
  // beyond the ends of the range get the end rate: 10 gives 50 and 1,000,000 gives 460800.
  for (Case c : {Case{115200, 115200},
                 {57600, 57600},
                 {38400, 38400},
                 {115200 / 5, 19200},
                 {115200 / 7, 19200},
                 {115200 / 12, 9600},
                 {300, 300},
                 {10, 50},
                 {1'000'000, 460800}})
    EXPECT_EQ(tty_standard_rate(c.asked), c.rate) << c.asked;
}

}  // namespace
}  // namespace korvex::host
