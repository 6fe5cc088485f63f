// A program with the serial line handed over (line_child.h), run while the
// terminal's own thread goes on serving the screen and the keyboard: what
// the program writes to standard error is shown as it comes, and a key the
// caller watches for ends the program.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/line_child.h"
#include "machine/host_port.h"
#include "machine/line.h"

namespace korvex::host {

struct LineProgramRun {
  machine::SerialLine& line;
  machine::LineReceiver& resume;  // the receiver that had the line before
  ChildCommand command;
  // Called on the calling thread with what the program wrote to standard
  // error, in the order written.
  std::function<void(std::string_view)> show;
  // Asked on the calling thread whenever something may have changed (a
  // key, output, the program's end): true ends the program.
  std::function<bool()> stop_wanted;
  // When set, the program gets the user's keys: a pipe as its descriptor 3,
  // named by KORVEX_KEYS=3 in its environment, into which what this returns
  // is written (asked like stop_wanted, which is then not asked). Keys the
  // program does not read in time are let go once the pipe is full.
  std::function<std::string()> keys;
};

// Runs the program and returns when it has ended; the calling thread sleeps
// in `host.idle()` between events.
ChildOutcome run_line_program(machine::HostPort& host, const LineProgramRun& run);

}  // namespace korvex::host
