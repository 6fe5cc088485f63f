#include "host/fatal_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "fakes/fake_machine.h"
#include "host/line_child.h"
#include "host/running_programs.h"
#include "host/secret_files.h"
#include "unit/host/lines/line_test_support.h"
#include "unit/host/loopback_line.h"

namespace korvex::host {
namespace {

bool has_entry(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the process has ended: gone, or a zombie nobody reaps.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return !stat || field == "Z";
}

pid_t read_pid(const std::string& path) {
  pid_t pid = 0;
  std::ifstream(path) >> pid;
  return pid;
}

// In a process of its own: the handlers installed, S.KEY held and written,
// a program running on the line that writes its pid and sleeps; then `sig`
// reaches a thread other than the main one, which sleeps on.
[[noreturn]] void run_until_signal(const std::string& dir, int sig) {
  install_fatal_signal_handlers();
  const std::string key = dir + "/S.KEY";
  hold_secret_file(key, {2000, true});
  std::ofstream(key) << "session key";
  LoopbackLine wired;
  LineChild child(wired.line, wired.terminal, nullptr);
  auto running = std::async(std::launch::async, [&] {
    return child.run(ChildCommand({"/bin/sh", "-c", "echo $$ >" + dir + "/pid; exec sleep 600"}));
  });
  testing::eventually([&] { return read_pid(dir + "/pid") > 0; });
  std::thread([sig] { pthread_kill(pthread_self(), sig); }).join();
  // A signal that did not end the program is a failure, not a hang.
  alarm(unsigned(std::chrono::seconds(testing::kPatience).count()));
  for (;;) pause();
}

// However a signal ends the program, and whichever thread it reaches: the
// key file is wiped, the program on the line stopped, and the program dies
// of that signal.
TEST(FatalSignals, EndTheProgramWithTheKeyFileWipedAndTheProgramOnTheLineStopped) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    fakes::TempDir dir;
    EXPECT_EXIT(run_until_signal(dir.path(), sig), ::testing::KilledBySignal(sig), "");
    EXPECT_FALSE(has_entry(dir.path() + "/S.KEY"));
    const pid_t program = read_pid(dir.path() + "/pid");
    ASSERT_GT(program, 0);
    EXPECT_TRUE(testing::eventually([&] { return ended(program); }));
  }
}

// A program that ignores SIGTERM is killed after the grace time; once the
// stop has begun, no program may start.
TEST(RunningPrograms, TheStopKillsWhatDoesNotEndAndLetsNothingStart) {
  fakes::TempDir dir;
  const std::string ready = dir.path() + "/ready";
  EXPECT_EXIT(
      {
        LoopbackLine wired;
        LineChild child(wired.line, wired.terminal, nullptr);
        auto running = std::async(std::launch::async, [&] {
          return child.run(
              ChildCommand({"/bin/sh", "-c",
                            "trap '' TERM; echo $$ >" + ready + "; while :; do sleep 1; done"}));
        });
        testing::eventually([&] { return read_pid(ready) > 0; });
        stop_running_programs(200);
        const bool killed = ended(read_pid(ready));
        _exit(killed && announce_program_start() == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvex::host
