#include "host/lines/modem_line_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

#include "unit/host/lines/line_test_support.h"

namespace korvex::host {
namespace {

using namespace testing;

// A device whose "wait for a modem line change" is a blocking read of a
// pipe: a byte written into it is an edge. Like TIOCMIWAIT, the read is
// restarted after a signal unless the handler was installed without
// SA_RESTART.
struct PipeDevice {
  int pipe_fds[2] = {-1, -1};
  std::atomic<bool> gone{false};
  std::atomic<int> lines{0};
  std::atomic<int> reads{0};
  PipeDevice() { EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0); }
  ~PipeDevice() {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
  ModemLineWatch::Device device() {
    ModemLineWatch::Device d;
    d.wait_for_change = [this] {
      if (gone) {
        errno = EIO;
        return -1;
      }
      char edge;
      ssize_t n = ::read(pipe_fds[0], &edge, 1);
      return n == 1 ? 0 : -1;
    };
    d.read_lines = [this] {
      ++reads;
      return lines.load();
    };
    return d;
  }
  void edge() { ASSERT_EQ(::write(pipe_fds[1], "e", 1), 1); }
};

// Blocks the watch's interrupt on the test's thread for the test, as a
// program may have done on the thread that opens the line.
struct InterruptBlocked {
  sigset_t old;
  InterruptBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, ModemLineWatch::interrupt_signal());
    pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~InterruptBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

class StopsTheWait : public ::testing::TestWithParam<bool> {};

TEST_P(StopsTheWait, EveryEdgeIsReportedAndStopEndsTheWaitTheWatchSleepsIn) {
  PipeDevice pipe;
  std::atomic<int> changes{0};
  ModemLineWatch watch([&] { ++changes; });
  {
    std::optional<InterruptBlocked> blocked;
    if (GetParam()) blocked.emplace();
    watch.start(pipe.device());
  }
  for (int i = 1; i <= 3; ++i) {
    pipe.edge();
    EXPECT_TRUE(eventually([&] { return changes == i; })) << i;
  }
  // The thread is in the blocking read now; stop() has to get it out.
  auto stopped = std::async(std::launch::async, [&] { watch.stop(); });
  const bool in_time = stopped.wait_for(kPatience) == std::future_status::ready;
  EXPECT_TRUE(in_time) << "stop() did not end the wait";
  if (!in_time) {
    pipe.gone = true;
    pipe.edge();
  }
  stopped.get();
  EXPECT_EQ(changes, 3);
}

INSTANTIATE_TEST_SUITE_P(ModemLineWatch, StopsTheWait, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "StartedWithTheInterruptBlocked" : "Started";
                         });

TEST(ModemLineWatch, WithoutTheWaitTheLinesAreLookedAtNowAndThen) {
  PipeDevice pipe;
  std::atomic<int> changes{0};
  ModemLineWatch watch([&] { ++changes; }, 5);
  ModemLineWatch::Device device = pipe.device();
  device.wait_for_change = [] {
    errno = ENOTTY;
    return -1;
  };
  watch.start(device);
  // A change counts from the lines found when the watch began.
  ASSERT_TRUE(eventually([&] { return pipe.reads > 0; }));
  pipe.lines = 0x40;
  EXPECT_TRUE(eventually([&] { return changes == 1; }));
  pipe.lines = 0;
  EXPECT_TRUE(eventually([&] { return changes == 2; }));
  watch.stop();
}

TEST(ModemLineWatch, ADeviceThatIsGoneEndsTheWatch) {
  PipeDevice pipe;
  pipe.gone = true;
  std::atomic<int> changes{0};
  ModemLineWatch watch([&] { ++changes; });
  watch.start(pipe.device());
  watch.stop();
  EXPECT_EQ(changes, 0);
}

TEST(ModemLineWatch, ThePseudoTerminalHasNoModemLinesToWatch) {
  // What device_of() makes of a descriptor without modem lines: the wait
  // says the driver cannot, and the lines cannot be read.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ModemLineWatch::Device device = ModemLineWatch::device_of(master);
  ::close(master);  // the device has its own descriptor
  errno = 0;
  EXPECT_EQ(device.wait_for_change(), -1);
  EXPECT_TRUE(errno == ENOTTY || errno == EINVAL) << errno;
  EXPECT_EQ(device.read_lines(), -1);
}

}  // namespace
}  // namespace korvex::host
