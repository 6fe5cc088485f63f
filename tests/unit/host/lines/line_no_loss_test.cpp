// The descriptor lines lose nothing to a receiver without room: they read
// only what it can take and leave the rest to the kernel, and the end of a
// connection comes after the last byte sent before it.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "unit/host/lines/line_test_support.h"

namespace korvex::host {
namespace {

using namespace testing;

class LineNoLoss : public ::testing::TestWithParam<LineKind> {};

std::string kind_label(const ::testing::TestParamInfo<LineKind>& info) {
  return kind_name(info.param);
}

TEST_P(LineNoLoss, AFloodReachesAStallingReceiverWholeAndInOrder) {
  // Far above every buffer on the way (the loopback socket buffers grow to
  // a few megabytes).
  const uint64_t total = flood_bytes(50);
  StallingReceiver receiver;
  Wire wire(GetParam(), &receiver);
  ASSERT_GE(wire.far, 0);
  auto link = receiver.link(*wire.line);
  Flood flood(wire.release_far(), total);

  EXPECT_TRUE(receiver.wait_for(total, std::chrono::seconds(120))) << receiver.report();
  EXPECT_FALSE(receiver.bad()) << receiver.report();
  EXPECT_TRUE(flood.done());
  EXPECT_GE(receiver.stalls(), 8) << receiver.report();
  // A reader without room sleeps until it is told: it asks again only when
  // woken, not in a loop.
  EXPECT_LE(receiver.asked_while_stalled(), uint64_t(4 * receiver.stalls() + 16))
      << receiver.report();
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineNoLoss,
                         ::testing::Values(LineKind::tcp, LineKind::listen, LineKind::pty),
                         kind_label);

// Counts status_changed() calls and notes that none came on the test's
// thread.
class StatusWatcher : public machine::LineReceiver {
 public:
  void receive(const uint8_t*, size_t) override {}
  void status_changed() override {
    if (std::this_thread::get_id() == test_thread_) on_test_thread_ = true;
    ++changes_;
  }
  int changes() const { return changes_; }
  bool on_test_thread() const { return on_test_thread_; }

 private:
  std::thread::id test_thread_ = std::this_thread::get_id();
  std::atomic<int> changes_{0};
  std::atomic<bool> on_test_thread_{false};
};

// Waits for the next status change and the carrier it leaves.
::testing::AssertionResult changes_to(StatusWatcher& watcher, int& seen, machine::SerialLine& line,
                                      bool dcd) {
  if (!eventually([&] { return watcher.changes() > seen; }))
    return ::testing::AssertionFailure() << "no status change after " << seen;
  seen = watcher.changes();
  if (carrier(line) != dcd) return ::testing::AssertionFailure() << "DCD is " << !dcd;
  return ::testing::AssertionSuccess();
}

TEST(LineStatus, ConnectingAndHangingUpAreReported) {
  {
    LoopbackListener peer;
    StatusWatcher watcher;
    TcpLine line("127.0.0.1", peer.port);
    int seen = 0;
    line.open(9600, &watcher);
    int fd = peer.accept_one();
    EXPECT_TRUE(changes_to(watcher, seen, line, true));
    ::close(fd);
    EXPECT_TRUE(changes_to(watcher, seen, line, false));
    line.close();
    EXPECT_FALSE(watcher.on_test_thread());
  }
  {
    StatusWatcher watcher;
    ListenLine line("127.0.0.1", 0);
    int seen = 0;
    line.open(9600, &watcher);
    for (int call = 0; call < 2; ++call) {
      int fd = connect_loopback(line.port());
      EXPECT_TRUE(changes_to(watcher, seen, line, true)) << call;
      ::close(fd);
      EXPECT_TRUE(changes_to(watcher, seen, line, false)) << call;
    }
    line.close();
    EXPECT_FALSE(watcher.on_test_thread());
  }
  {
    StatusWatcher watcher;
    PtyLine line;
    int seen = 0;
    line.open(9600, &watcher);
    EXPECT_FALSE(carrier(line));
    for (int program = 0; program < 3; ++program) {
      int fd = ::open(line.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_TRUE(changes_to(watcher, seen, line, true)) << program;
      ::close(fd);
      EXPECT_TRUE(changes_to(watcher, seen, line, false)) << program;
    }
    line.close();
    EXPECT_FALSE(watcher.on_test_thread());
  }
}

// A line over one end of a socket pair whose modem lines a watcher says
// changed, as a serial device's watch does at an edge.
class WatchedLine : public FdLine {
 public:
  explicit WatchedLine(int fd) : fd_(fd) {}
  ~WatchedLine() override { close(); }
  using FdLine::notify_status;

 protected:
  void start(uint32_t) override { attach(::dup(fd_), true); }

 private:
  int fd_;
};

TEST(LineStatus, AnEdgeTheWatcherSawIsPassedOnThoughTheLinesLookTheSame) {
  // A ring indicator pulse may be over before the lines are read again.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  StatusWatcher watcher;
  WatchedLine line(pair[0]);
  int seen = 0;
  line.open(9600, &watcher);
  EXPECT_TRUE(changes_to(watcher, seen, line, true));
  for (int edge = 0; edge < 3; ++edge) {
    line.notify_status();
    EXPECT_TRUE(changes_to(watcher, seen, line, true)) << edge;
  }
  line.close();
  EXPECT_FALSE(watcher.on_test_thread());
  ::close(pair[0]);
  ::close(pair[1]);
}

struct HangUpCase {
  LineKind kind;
  bool reset;      // the far end resets the connection instead of closing it
  bool send_full;  // the line has bytes queued for a far end that reads none
};

class LineHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(LineHangUp, ComesAfterTheLastByteAndAHeldLineSleepsMeanwhile) {
  const HangUpCase c = GetParam();
  // Fits in every kernel buffer on the way (a pseudo-terminal holds some
  // 12 to 18 KiB, by how it is written).
  constexpr size_t kBytes = 8000;
  StallingReceiver receiver;
  receiver.hold();
  Wire wire(c.kind, &receiver);
  ASSERT_GE(wire.far, 0);
  auto link = receiver.link(*wire.line);
  ASSERT_TRUE(eventually([&] { return carrier(*wire.line); }));
  if (c.send_full) {
    // The far end reads nothing, so the transmitter fills up.
    int sent = 0;
    while (sent < (4 << 20) && wire.line->wait_transmitter(1000)) {
      wire.line->send('x');
      ++sent;
    }
    ASSERT_FALSE(wire.line->wait_transmitter(0)) << "the transmitter never filled";
  }
  uint8_t text[kBytes];
  NumberedLines().next(text, kBytes);
  write_fd(wire.far, std::string(reinterpret_cast<char*>(text), kBytes));
  if (c.reset) {
    linger hard{1, 0};
    setsockopt(wire.far, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  ::close(wire.release_far());
  // The far end has gone while the receiver takes nothing: the line keeps
  // the carrier (the bytes before the hang-up are still to come) and does
  // not spin on the hang-up the descriptor reports.
  const uint64_t asked = receiver.asked_while_stalled();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(receiver.asked_while_stalled(), asked + 4) << receiver.report();
  if (!c.reset) {
    EXPECT_TRUE(carrier(*wire.line));
  }

  receiver.release();
  if (!c.reset) {
    EXPECT_TRUE(receiver.wait_for(kBytes, kPatience)) << receiver.report();
    EXPECT_FALSE(receiver.bad()) << receiver.report();
  }
  EXPECT_TRUE(eventually([&] { return !carrier(*wire.line); }));
}

INSTANTIATE_TEST_SUITE_P(Ends, LineHangUp,
                         ::testing::Values(HangUpCase{LineKind::tcp, false, false},
                                           HangUpCase{LineKind::tcp, true, false},
                                           HangUpCase{LineKind::listen, false, false},
                                           HangUpCase{LineKind::listen, true, false},
                                           HangUpCase{LineKind::pty, false, false},
                                           HangUpCase{LineKind::pty, false, true}),
                         [](const ::testing::TestParamInfo<HangUpCase>& info) {
                           return std::string(kind_name(info.param.kind)) +
                                  (info.param.reset ? "_reset" : "") +
                                  (info.param.send_full ? "_sending" : "");
                         });

}  // namespace
}  // namespace korvex::host
