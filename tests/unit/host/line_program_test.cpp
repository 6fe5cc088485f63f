/*
 * Runs real child programs through run_line_program over a loopback line and checks the outcome,
 * the files a script leaves in its temporary directory and the bytes that reach the far end. Each
 * test builds a Wired, which joins the line to a host that sleeps in idle(), and passes a
 * ChildCommand with the words to run, a directory and sometimes extra environment. Callbacks take
 * the error text, answer whether to stop and supply typed keys; a test passes nullptr for those it
 * does without.
 */
#include "host/line_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"
#include "unit/host/loopback_line.h"

namespace korvex::host {
namespace {

using namespace testing;

// Sleeps in idle() until woken, as the terminal's host does.
class WaitingHost : public machine::HostPort {
 public:
  void poll() override {}
  void idle(int64_t) override {
    std::unique_lock lock(mutex_);
    // The count keeps a wake() that came before this wait: wakes_ is then already 1 and the wait
    // returns at once.
    woken_.wait_for(lock, std::chrono::seconds(1), [&] { return wakes_ > 0; });
    // Several wakes before this point end just one sleep.
    wakes_ = 0;
  }
  void present() override {}
  void wake() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

void write_program(const std::string& path, const std::string& text, bool executable = true) {
  // The temporary stream closes at the end of this statement; Linux refuses to execute a file
  // still open for writing.
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), executable ? 0755 : 0644);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty string, so the comparison fails without an exception.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Wired : LoopbackLine {
  WaitingHost host;
};

TEST(LineProgram, RunsWithTheWordsAsArgumentsInItsDirectoryAndShowsItsErrors) {
  fakes::TempDir dir;
  write_program(dir.path() + "/dsz",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args\n"
                "echo 'sending 1 of 1' >&2\nprintf done\n");
  Wired w;
  std::string shown;
  // A shell would split or expand the last word; the script must get it as one argument.
  const ChildCommand command{{dir.path() + "/dsz", "sz", "c:/up/a b; $(id) | x.txt"}, dir.path()};
  const ChildOutcome outcome =
      run_line_program(w.host, {w.line, w.terminal, command,
                                [&](std::string_view t) { shown.append(t); }, nullptr, nullptr});
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(read_whole(dir.path() + "/args"), "sz\nc:/up/a b; $(id) | x.txt\n");
  EXPECT_EQ(shown, "sending 1 of 1\n");
  EXPECT_EQ(read_fd(w.peer, 4), "done");
}

TEST(LineProgram, StopWantedEndsTheProgram) {
  Wired w;
  int asked = 0;
  const ChildCommand command{{"sleep", "30"}, ""};
  const auto start = std::chrono::steady_clock::now();
  const ChildOutcome outcome = run_line_program(
      w.host, {w.line, w.terminal, command, nullptr, [&] { return ++asked >= 1; }, nullptr});
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.signal, SIGTERM);
  // Below the 30 seconds of the sleep, so a program left to finish by itself fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(LineProgram, GetsTheTypedKeysOnDescriptor3AndItsEnvironment) {
  fakes::TempDir dir;
  write_program(dir.path() + "/qz7",
                "#!/bin/sh\nprintf '%s %s' \"$KORVEX_KEYS\" \"$LINE_BPS\" > env\n"
                "head -c 3 <&3 > keys\n");
  Wired w;
  int asked = 0;
  const ChildCommand command{{dir.path() + "/qz7"}, dir.path(), {"LINE_BPS=9600"}};
  // One byte, then two, make up the three that head waits for; later calls return an empty string.
  const ChildOutcome outcome = run_line_program(
      w.host, {w.line, w.terminal, command, nullptr, nullptr, [&]() -> std::string {
                 // The keys come in two parts, the second once the first was asked for.
                 return ++asked == 1 ? "a" : asked == 2 ? std::string("b\x1b") : std::string();
               }});
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(read_whole(dir.path() + "/env"), "3 9600");
  EXPECT_EQ(read_whole(dir.path() + "/keys"), "ab\x1b");
}

TEST(LineProgram, AProgramThatCannotStartSaysWhy) {
  Wired w;
  const ChildOutcome outcome = run_line_program(
      w.host, {w.line, w.terminal, {{"/nonexistent/dsz"}, ""}, nullptr, nullptr, nullptr});
  EXPECT_FALSE(outcome.started);
  EXPECT_FALSE(outcome.error.empty());
}

}  // namespace
}  // namespace korvex::host
