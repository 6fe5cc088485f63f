// Runs a program with the serial line as its standard input and output, the
// way protocol drivers and the secure-voice program get the line handed over.
//
// The program is started without a shell from an argument vector (a name
// without a slash is looked up in PATH). While it runs, the line's received
// bytes go to its standard input instead of the terminal, what it writes to
// standard output goes out on the line, and what it writes to standard error
// goes to the caller's sink. When it ends the line goes back to the terminal:
// bytes it left unread and bytes that arrived after it ended reach the
// terminal's receiver, in the order they came. Nothing is lost on the way:
// a child that does not read holds the line back, and what it left is
// handed on only as fast as the terminal's receiver has room
// (child_relays.h).
//
// When the far side hangs up while the child runs (the line had DCD when
// the child started and loses it), the child is told at once, as a modem
// hang-up tells a program on a tty: its standard input ends (after what it
// had been given), its writes fail (EPIPE), and its process group gets
// SIGHUP. A child still there kHangUpGraceMs later is stopped as by stop().
// What the line received after the hang-up reaches the terminal.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/child_relays.h"
#include "machine/line.h"

namespace korvex::host {

struct ChildCommand {
  ChildCommand(std::vector<std::string> program = {}, std::string in = {},
               std::vector<std::string> more = {})
      : argv(std::move(program)), directory(std::move(in)), environment(std::move(more)) {}
  std::vector<std::string> argv;         // argv[0] is the program
  std::string directory;                 // where it runs; empty: the current directory
  std::vector<std::string> environment;  // NAME=value entries added to the program's
  int keys = -1;                         // given to the program as its descriptor 3, when set
};

struct ChildOutcome {
  bool started = false;  // false: it could not be run; error says why
  int exit_code = -1;    // when it exited
  int signal = 0;        // when a signal ended it
  std::string error;
};

class LineChild {
 public:
  using ErrorSink = std::function<void(std::string_view)>;

  // resume is the receiver that had the line before (the one given to the
  // line's open()); it gets what the child did not take. The line must
  // outlive this object, which may keep it diverted after a child ended.
  LineChild(machine::SerialLine& line, machine::LineReceiver& resume, ErrorSink errors);
  ~LineChild();
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  // Runs the command and returns when it has ended.
  ChildOutcome run(const ChildCommand& command);

  // From another thread: asks the running child to end (SIGTERM to its
  // process group, SIGKILL if it is still there after kStopGraceMs).
  void stop();

  // True from the moment the line is handed to the child until it is given
  // back.
  bool running() const { return running_; }

  static constexpr int kStopGraceMs = 2000;
  // How long a child may take to end after the far side hung up.
  static constexpr int kHangUpGraceMs = 2000;
  // How long output the child left behind may wait for the transmitter
  // after the child has ended.
  static constexpr int kDrainWaitMs = 2000;

 private:
  machine::SerialLine& line_;
  machine::LineReceiver& resume_;
  ErrorSink errors_;
  Leftovers leftovers_;
  std::atomic<pid_t> pid_{0};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> running_{false};
};

}  // namespace korvex::host
