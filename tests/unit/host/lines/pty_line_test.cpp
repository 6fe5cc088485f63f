#include "host/lines/pty_line.h"

#include <fcntl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <thread>

#include "unit/host/lines/line_test_support.h"

namespace korvex::host {
namespace {

using namespace testing;

int open_slave(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd;
}

TEST(PtyLine, CarrierFollowsTheProgramHoldingTheSlave) {
  PtyLine line;
  Collector got;
  line.open(9600, &got);
  std::string slave = line.slave_path();
  ASSERT_FALSE(slave.empty());
  EXPECT_EQ(line.describe(), "pty " + slave);
  EXPECT_FALSE(carrier(line));

  int fd = open_slave(slave);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(eventually([&] { return carrier(line); }));

  // Raw: no echo, no line editing, no newline translation, all 8 bits.
  const std::string bytes = every_byte();
  write_fd(fd, bytes);
  EXPECT_EQ(got.wait_for(bytes.size()), bytes);
  send_all(line, bytes);
  EXPECT_EQ(read_fd(fd, bytes.size()), bytes);

  ::close(fd);
  EXPECT_TRUE(eventually([&] { return !carrier(line); }));
  // A program may come back to the same slave.
  fd = open_slave(slave);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(eventually([&] { return carrier(line); }));
  write_fd(fd, "again");
  EXPECT_EQ(got.wait_for(bytes.size() + 5), bytes + "again");
  ::close(fd);
  line.close();
  EXPECT_EQ(line.slave_path(), "");
}

// The name is known before the port opens (the start screen tells it), a
// program may open the slave early, and what it wrote comes once the port
// opens. Closing ends that pseudo-terminal and names the next one.
TEST(PtyLine, ItsNameIsToldBeforeThePortOpens) {
  PtyLine line;
  const std::string told = line.describe();
  ASSERT_EQ(told.rfind("pty /dev/", 0), 0u) << told;
  const std::string slave = told.substr(4);
  int early = open_slave(slave);
  ASSERT_GE(early, 0);
  write_fd(early, "early");
  Collector got;
  line.open(9600, &got);
  EXPECT_EQ(line.slave_path(), slave);
  EXPECT_EQ(line.describe(), told);
  EXPECT_TRUE(eventually([&] { return carrier(line); }));
  EXPECT_EQ(got.wait_for(5), "early");
  line.close();
  const std::string next = line.describe();
  EXPECT_EQ(next.rfind("pty /dev/", 0), 0u) << next;
  ::close(early);
  line.open(9600, &got);
  EXPECT_EQ("pty " + line.slave_path(), next);
  line.close();
}

TEST(PtyLine, AProgramArrivingWhileTheReceiverHasNoRoomRaisesTheCarrier) {
  StallingReceiver receiver;
  receiver.hold();
  PtyLine line;
  line.open(9600, &receiver);
  auto link = receiver.link(line);
  // A program comes and goes; the line looks at the master again, which
  // it cannot read now. (Nothing outside shows when the line has looked:
  // the pause gives it the time. Were it too short on a busy machine, the
  // test would only miss the case, not fail.)
  int brief = open_slave(line.slave_path());
  ASSERT_GE(brief, 0);
  ::close(brief);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(carrier(line));
  // The next one stays.
  int fd = open_slave(line.slave_path());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(eventually([&] { return carrier(line); }));
  receiver.release();
  ::close(fd);
  EXPECT_TRUE(eventually([&] { return !carrier(line); }));
  line.close();
}

TEST(PtyLine, FullTransmitterSaysNoInTimeAndLosesNothing) {
  PtyLine line;
  line.open(115200, nullptr);
  int fd = open_slave(line.slave_path());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(eventually([&] { return carrier(line); }));
  // The program on the slave reads nothing until the transmitter is full.
  std::string sent;
  while (sent.size() < (1u << 20) && line.wait_transmitter(20'000)) {
    char c = char(sent.size() % 251);
    line.send(uint8_t(c));
    sent.push_back(c);
  }
  ASSERT_LT(sent.size(), 1u << 20) << "the transmitter never filled";
  EXPECT_GE(sent.size(), PtyLine::kSendQueue);
  EXPECT_EQ(read_fd(fd, sent.size()), sent);
  EXPECT_TRUE(line.wait_transmitter(0));
  ::close(fd);
  line.close();
}

}  // namespace
}  // namespace korvex::host
