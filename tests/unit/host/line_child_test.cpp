#include "host/line_child.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"
#include "host/lines/fd_line.h"
#include "host/lines/tcp_line.h"
#include "machine/null_line.h"
#include "unit/host/lines/line_test_support.h"
#include "unit/host/lines/modem_station.h"
#include "unit/host/loopback_line.h"

namespace korvex::host {
namespace {

using namespace testing;

// The terminal's line for the child, with a loopback peer playing the
// other end.
struct Wired : LoopbackLine {
  // Guards errors, because the sink may be called on another thread than the test's. Both are
  // declared before child and so are destroyed after it, which keeps what the sink writes to alive
  // as long as child.
  std::mutex errors_mutex;
  std::string errors;
  LineChild child{line, terminal, [this](std::string_view text) {
                    std::lock_guard lock(errors_mutex);
                    errors.append(text);
                  }};
  // Runs the command on its own thread; stops it if it outlives the patience.
  std::future<ChildOutcome> start(ChildCommand command) {
    // The command is copied into the lambda because the parameter is gone once start() returns.
    // The lambda also uses this object, so the Wired must outlive the future.
    auto running = std::async(std::launch::async, [this, command] { return child.run(command); });
    // A quick command can end before running() is ever seen true, so a finished future counts as
    // well; otherwise the wait would fail for a child that did its job.
    EXPECT_TRUE(eventually([&] {
      return child.running() ||
             running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    return running;
  }
  ChildOutcome finish(std::future<ChildOutcome>& running) {
    if (running.wait_for(kPatience) != std::future_status::ready) child.stop();
    return running.get();
  }
};

TEST(LineChild, ReceivedBytesGoThroughTheChildAndTheLineComesBack) {
  Wired w;
  write_fd(w.peer, "before");
  EXPECT_EQ(w.terminal.wait_for(6), "before");

  auto running = w.start({{"cat"}, ""});
  const std::string bytes = every_byte();
  write_fd(w.peer, bytes);
  EXPECT_EQ(read_fd(w.peer, bytes.size()), bytes);
  w.child.stop();
  ChildOutcome outcome = w.finish(running);
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.signal, SIGTERM);

  write_fd(w.peer, "after");
  // The terminal's count runs on from the first part: 6 + 5 = 11 bytes, with nothing of what cat
  // echoed in between.
  EXPECT_EQ(w.terminal.wait_for(11), "beforeafter");
}

TEST(LineChild, ChildEndingByItselfEndsTheHandOff) {
  Wired w;
  auto running = w.start({{"head", "-c", "5"}, ""});
  write_fd(w.peer, "12345");
  EXPECT_EQ(read_fd(w.peer, 5), "12345");
  ChildOutcome outcome = w.finish(running);
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.signal, 0);
  write_fd(w.peer, "x");
  EXPECT_EQ(w.terminal.wait_for(1), "x");
}

// Segments the far end of a TCP line has received carrying data.
uint32_t data_segments_in(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
  return info.tcpi_data_segs_in;
}

TEST(LineChild, WhatTheChildWritesGoesOnATcpLineInBlocksNotAByteASegment) {
  Wired w;
  constexpr size_t kBytes = 256 * 1024;
  auto running = w.start({{"head", "-c", std::to_string(kBytes), "/dev/zero"}, ""});
  EXPECT_EQ(read_fd(w.peer, kBytes), std::string(kBytes, '\0'));
  ChildOutcome outcome = w.finish(running);
  EXPECT_EQ(outcome.exit_code, 0);
  // Up to 4 KiB a read from the child, each sent at once: well under a
  // segment for every 100 bytes (a byte a segment before).
  EXPECT_LT(data_segments_in(w.peer), kBytes / 100);
}

TEST(LineChild, WhatTheChildLeftUnreadReachesTheTerminalInOrder) {
  Wired w;
  // sleep never reads its standard input.
  auto running = w.start({{"sleep", "0.3"}, ""});
  write_fd(w.peer, "unread ");
  ChildOutcome outcome = w.finish(running);
  EXPECT_EQ(outcome.exit_code, 0);
  write_fd(w.peer, "later");
  EXPECT_EQ(w.terminal.wait_for(12), "unread later");
}

TEST(LineChild, AChildThatReadsLittleHoldsTheLineBackAndTheRestReachesTheTerminalWhole) {
  // The child reads nothing for a while, then takes the first bytes and
  // ends; all the rest - what it left in its socket, what its feed and the
  // line held back meanwhile, what comes after - reaches a terminal that
  // keeps stalling, in order.
  constexpr uint64_t kTotal = 4'000'000;
  constexpr size_t kChildTakes = 20000;
  LoopbackListener listener;
  TcpLine line("127.0.0.1", listener.port);
  // head takes bytes 0 to 19999 of the flood, so the terminal's part starts at 20000 and is
  // 4,000,000 - 20,000 = 3,980,000 bytes long.
  StallingReceiver terminal(kChildTakes);
  line.open(115200, &terminal);
  auto link = terminal.link(line);
  int peer = listener.accept_one();
  ASSERT_GE(peer, 0);
  LineChild child(line, terminal, nullptr);
  auto running = std::async(std::launch::async, [&] {
    return child.run({{"sh", "-c", "sleep 0.3; exec head -c " + std::to_string(kChildTakes)}, ""});
  });
  // The flood must not start earlier: its first bytes would reach the terminal instead of head.
  // The sleep leaves time to see the child running.
  ASSERT_TRUE(eventually([&] { return child.running(); }));
  Flood flood(peer, kTotal);
  if (running.wait_for(kPatience) != std::future_status::ready) child.stop();
  EXPECT_EQ(running.get().exit_code, 0);
  EXPECT_TRUE(terminal.wait_for(kTotal - kChildTakes, std::chrono::seconds(60)))
      << terminal.report();
  EXPECT_FALSE(terminal.bad()) << terminal.report();
  // The terminal is declared after the line and is destroyed before it, so the line is closed
  // while its receiver still exists.
  line.close();
}

TEST(LineChild, StandardErrorGoesToTheSink) {
  fakes::TempDir dir;
  Wired w;
  auto running = w.start({{"ls", "no-such-file-here"}, dir.path()});
  ChildOutcome outcome = w.finish(running);
  EXPECT_TRUE(outcome.started);
  EXPECT_NE(outcome.exit_code, 0);
  std::lock_guard lock(w.errors_mutex);
  EXPECT_NE(w.errors.find("no-such-file-here"), std::string::npos) << w.errors;
}

TEST(LineChild, MissingProgramLeavesTheLineAlone) {
  Wired w;
  for (const ChildCommand& command :
       {ChildCommand{{"no-such-program-anywhere"}, ""}, ChildCommand{{"/no/such/program"}, ""},
        ChildCommand{{}, ""}, ChildCommand{{"cat"}, "/no/such/dir"}}) {
    ChildOutcome outcome = w.child.run(command);
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.error.empty());
    if (!command.directory.empty()) {
      // cat exists, so the message has to blame the directory and not the program.
      EXPECT_EQ(outcome.error, "/no/such/dir: not a directory");
    } else if (!command.argv.empty()) {
      // rfind with position 0 matches only at the start, so the message must begin with the
      // program as it was given, such as "/no/such/program: ".
      EXPECT_EQ(outcome.error.rfind(command.argv[0] + ": ", 0), 0u) << outcome.error;
    }
  }
  write_fd(w.peer, "still here");
  EXPECT_EQ(w.terminal.wait_for(10), "still here");
}

TEST(LineChild, TheChildHasItsStandardInputOutputAndErrorAndNothingElse) {
  fakes::TempDir dir;
  Wired w;
  // A descriptor without close-on-exec, as one inherited from whoever started
  // the terminal would be.
  const int stray = ::open("/dev/null", O_RDONLY);
  // A stray numbered 0 to 2 would be lost among the standard descriptors and prove nothing.
  ASSERT_GT(stray, 2);
  const std::string report = dir.path() + "/fds";
  auto running = w.start({{KORVEX_FD_PROBE, report}, ""});
  ChildOutcome outcome = w.finish(running);
  ::close(stray);
  EXPECT_EQ(outcome.exit_code, 0);
  const std::string fds = dir.read_file("fds");
  EXPECT_EQ(fds.substr(0, fds.find('\n')), "0 1 2") << fds;
}

TEST(LineChild, NoShellInterpretsTheArguments) {
  Wired w;
  auto running = w.start({{"echo", "$HOME; ls `id` | x"}, ""});
  EXPECT_EQ(read_fd(w.peer, 19), "$HOME; ls `id` | x\n");
  EXPECT_EQ(w.finish(running).exit_code, 0);
}

// The far side hanging up tells the child at once: a child that waits for
// nothing from its input gets SIGHUP, one that ignores SIGHUP reads what it
// was given and then the end of its input.
TEST(LineChild, AHangUpSendsTheChildSighup) {
  Wired w;
  auto running = w.start({{"sleep", "600"}, ""});
  ::close(w.peer);
  w.peer = -1;
  const ChildOutcome outcome = w.finish(running);
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.signal, SIGHUP);
}

TEST(LineChild, AHangUpEndsTheChildsInputAfterWhatCameBefore) {
  Wired w;
  // Once SIGHUP is ignored the child says so on the line; wc then reports
  // to standard error, which stays open (the line fails after the hang-up).
  auto running = w.start({{"sh", "-c", "trap '' HUP PIPE; echo ready; exec wc -c >&2"}, ""});
  EXPECT_EQ(read_fd(w.peer, 6), "ready\n");
  write_fd(w.peer, "twelve bytes");
  ::close(w.peer);
  w.peer = -1;
  const ChildOutcome outcome = w.finish(running);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, 0);
  std::lock_guard lock(w.errors_mutex);
  EXPECT_EQ(w.errors, "12\n");
}

// Through the virtual modem: the far modem hanging up tells the child just
// the same.
TEST(LineChild, AHangUpOnTheVirtualModemSendsTheChildSighup) {
  modem_testing::Station a;
  auto b = std::make_unique<modem_testing::Station>();
  modem_testing::connect(*b, a);
  LineChild child(a.modem, a.rx, nullptr);
  auto running = std::async(std::launch::async, [&] { return child.run({{"sleep", "600"}, ""}); });
  ASSERT_TRUE(eventually([&] { return child.running(); }));
  b.reset();  // the far side hangs up
  if (running.wait_for(kPatience) != std::future_status::ready) child.stop();
  EXPECT_EQ(running.get().signal, SIGHUP);
}

// A line that had no carrier when the child started has none to lose: the
// child runs its course.
TEST(LineChild, ALineWithoutCarrierIsNotHungUp) {
  machine::NullLine line;
  Collector terminal;
  line.open(115200, &terminal);
  LineChild child(line, terminal, nullptr);
  const ChildOutcome outcome = child.run({{"sh", "-c", "sleep 0.2; exit 3"}, ""});
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, 3);
}

// A line over one end of a socket pair, as a null-modem cable between two
// machines in one process.
class SocketLine : public FdLine {
 public:
  explicit SocketLine(int fd) : fd_(fd) {}
  ~SocketLine() override { close(); }

 protected:
  void start(uint32_t) override {
    // attach() gets a duplicate, so the two descriptors of the pair stay the test's own to close.
    attach(dup(fd_), true);
    set_status("socket");
  }

 private:
  int fd_;
};

TEST(LineChild, ZmodemTransferBetweenTwoHandedOverLines) {
  if (access("/usr/bin/sz", X_OK) != 0 || access("/usr/bin/rz", X_OK) != 0)
    GTEST_SKIP() << "lrzsz is not installed";
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // dup() shares the file status flags, so setting O_NONBLOCK here also covers the duplicates the
  // lines attach.
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  fcntl(pair[1], F_SETFL, O_NONBLOCK);
  // The terminals outlive the lines that deliver to them.
  Collector sender_terminal, receiver_terminal;
  SocketLine sender_line(pair[0]), receiver_line(pair[1]);
  sender_line.open(115200, &sender_terminal);
  receiver_line.open(115200, &receiver_terminal);
  LineChild sender(sender_line, sender_terminal, nullptr);
  LineChild receiver(receiver_line, receiver_terminal, nullptr);

  fakes::TempDir from, to;
  std::string content;
  // 7919 is odd, so 2048 successive values of i give every remainder modulo 2048 and, after the
  // shift, every byte value eight times, control bytes included. For i = 1 it is 7919 >> 3 = 989,
  // whose low eight bits are 221.
  for (int i = 0; i < 40000; ++i) content.push_back(char((i * 7919) >> 3));
  from.write_file("DATA.BIN", content);

  auto received = std::async(std::launch::async, [&] {
    return receiver.run({{"rz", "-q"}, to.path()});
  });
  auto sent = std::async(std::launch::async, [&] {
    return sender.run({{"sz", "-q", "DATA.BIN"}, from.path()});
  });
  if (sent.wait_for(kPatience) != std::future_status::ready) sender.stop();
  if (received.wait_for(kPatience) != std::future_status::ready) receiver.stop();
  ChildOutcome sent_outcome = sent.get(), received_outcome = received.get();
  EXPECT_EQ(sent_outcome.exit_code, 0) << sent_outcome.error;
  EXPECT_EQ(received_outcome.exit_code, 0) << received_outcome.error;
  ASSERT_TRUE(to.exists("DATA.BIN"));
  EXPECT_TRUE(to.read_file("DATA.BIN") == content);
  sender_line.close();
  receiver_line.close();
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace korvex::host
