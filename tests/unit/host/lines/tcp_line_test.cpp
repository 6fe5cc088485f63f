/*
 * Runs a calling and a listening TCP line against loopback sockets that the test holds as the far
 * end. A test opens the line, gets a connected descriptor, then passes bytes and watches the
 * carrier and describe(). Changes the line can notice only after the far end acts are polled with
 * eventually(), and received bytes are awaited, since they arrive some time later. Where no
 * connection comes about, the description must tell why.
 */
#include "host/lines/tcp_line.h"

#include <gtest/gtest.h>

#include "unit/host/lines/line_test_support.h"

namespace korvex::host {
namespace {

using namespace testing;

TEST(TcpLine, CarriesEveryByteBothWaysWhileConnected) {
  LoopbackListener peer;
  TcpLine line("127.0.0.1", peer.port);
  Collector got;
  line.open(9600, &got);
  int fd = peer.accept_one();
  ASSERT_GE(fd, 0);
  // Checked at once, without eventually(): the carrier must already be up when the call has been
  // accepted.
  EXPECT_TRUE(carrier(line));
  EXPECT_NE(line.describe().find("connected"), std::string::npos) << line.describe();

  const std::string bytes = every_byte();
  write_fd(fd, bytes);
  EXPECT_EQ(got.wait_for(bytes.size()), bytes);
  send_all(line, bytes);
  EXPECT_EQ(read_fd(fd, bytes.size()), bytes);

  ::close(fd);
  EXPECT_TRUE(eventually([&] { return !carrier(line); }));
  EXPECT_NE(line.describe().find("closed"), std::string::npos) << line.describe();
  // Sending into a lost connection neither blocks nor fails.
  EXPECT_TRUE(line.wait_transmitter(0));
  line.send('x');
  line.close();
}

TEST(TcpLine, RefusedCallLeavesALineThatNeverReceives) {
  // Nothing is expected to listen on the port from free_port(), so the call is refused.
  TcpLine line("127.0.0.1", free_port());
  Collector got;
  line.open(9600, &got);
  EXPECT_FALSE(carrier(line));
  EXPECT_NE(line.describe().find("refused"), std::string::npos) << line.describe();
  EXPECT_TRUE(line.wait_transmitter(0));
  line.send('x');
  line.close();
}

TEST(TcpLine, UnknownHostIsDescribed) {
  TcpLine line("no-such-host.invalid", 23);
  line.open(9600, nullptr);
  EXPECT_FALSE(carrier(line));
  EXPECT_NE(line.describe().find("no-such-host.invalid"), std::string::npos);
  // Longer than the bare prefix, so some reason must follow the host and port.
  EXPECT_GT(line.describe().size(), std::string("tcp no-such-host.invalid:23: ").size());
}

TEST(TcpLine, DivertedBytesGoToTheOtherReceiverAndBack) {
  LoopbackListener peer;
  TcpLine line("127.0.0.1", peer.port);
  Collector first, second;
  line.open(9600, &first);
  int fd = peer.accept_one();
  ASSERT_GE(fd, 0);
  write_fd(fd, "a");
  // Waits for "a" before switching; otherwise it could still be on its way and reach the second
  // receiver.
  first.wait_for(1);
  line.divert(&second);
  write_fd(fd, "b");
  second.wait_for(1);
  line.divert(nullptr);
  write_fd(fd, "c");
  EXPECT_EQ(first.wait_for(2), "ac");
  EXPECT_EQ(second.bytes(), "b");
  ::close(fd);
  line.close();
}

TEST(TcpLine, ReopenCallsAgain) {
  LoopbackListener peer;
  TcpLine line("127.0.0.1", peer.port);
  line.open(9600, nullptr);
  int fd1 = peer.accept_one();
  ::close(fd1);
  EXPECT_TRUE(eventually([&] { return !carrier(line); }));
  Collector got;
  // Opened again without a close() in between; the line must place a new call and raise the
  // carrier after the earlier loss.
  line.open(9600, &got);
  int fd2 = peer.accept_one();
  ASSERT_GE(fd2, 0);
  EXPECT_TRUE(carrier(line));
  write_fd(fd2, "z");
  EXPECT_EQ(got.wait_for(1), "z");
  ::close(fd2);
  line.close();
}

TEST(ListenLine, TakesOneCallerAtATimeAndWaitsForTheNext) {
  uint16_t port = free_port();
  ListenLine line("127.0.0.1", port);
  Collector got;
  line.open(9600, &got);
  EXPECT_FALSE(carrier(line));
  EXPECT_NE(line.describe().find("waiting"), std::string::npos) << line.describe();

  int caller = connect_loopback(port);
  ASSERT_GE(caller, 0);
  EXPECT_TRUE(eventually([&] { return carrier(line); }));
  const std::string bytes = every_byte();
  write_fd(caller, bytes);
  EXPECT_EQ(got.wait_for(bytes.size()), bytes);
  send_all(line, bytes);
  EXPECT_EQ(read_fd(caller, bytes.size()), bytes);

  // A second caller is turned away: its connection ends without a byte.
  int intruder = connect_loopback(port);
  ASSERT_GE(intruder, 0);
  write_fd(intruder, "intruder");
  EXPECT_EQ(read_fd(intruder, 1), "");
  ::close(intruder);
  EXPECT_TRUE(carrier(line));

  ::close(caller);
  EXPECT_TRUE(eventually([&] { return !carrier(line); }));
  int next = connect_loopback(port);
  ASSERT_GE(next, 0);
  EXPECT_TRUE(eventually([&] { return carrier(line); }));
  write_fd(next, "!");
  // The text is everything received since open(), so this also shows that no byte of "intruder"
  // reached the receiver.
  EXPECT_EQ(got.wait_for(bytes.size() + 1), bytes + "!");
  ::close(next);
  line.close();
}

TEST(ListenLine, PortInUseIsDescribed) {
  // Holds the port for the whole test, so the line cannot listen on it.
  LoopbackListener taken;
  ListenLine line("127.0.0.1", taken.port);
  Collector got;
  line.open(9600, &got);
  EXPECT_FALSE(carrier(line));
  EXPECT_NE(line.describe().find("in use"), std::string::npos) << line.describe();
  line.close();
}

}  // namespace
}  // namespace korvex::host
