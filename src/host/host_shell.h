// The user's own shell on the real terminal, for the terminal's shell key:
// the screen is handed back to the terminal's normal state, $SHELL runs in
// the directory until the user leaves it, and the screen is taken again.
// What the program wrote on its screen above the cursor just before (the
// cleared screen and a line on how to come back) is shown on the real
// terminal first, so the user sees the same thing there.
#pragma once

#include <string>

#include "host/terminal/terminal_host.h"
#include "machine/dos.h"
#include "machine/video.h"

namespace korvex::host {

class HostShell {
 public:
  HostShell(TerminalHost& terminal, machine::Dos& dos, const machine::Video& video)
      : terminal_(terminal), dos_(dos), video_(video) {}

  // Runs $SHELL (/bin/sh when unset) interactively in the host directory of
  // the DOS path, with EXIT in any case leaving it (shell_start.h), and
  // returns when it has ended. The shell gets the terminal as its standard
  // input, output and error and no other descriptor. False when no shell
  // could be started; the terminal is taken back either way.
  bool run(const std::string& dos_dir);

 private:
  TerminalHost& terminal_;
  machine::Dos& dos_;
  const machine::Video& video_;
};

// The text rows of the page from the top to the cursor row, each without its
// trailing blanks, in plain ASCII (the nearest letter for other glyphs),
// lines ending in CR LF; empty when all are blank.
std::string page_text_to_cursor(const machine::Video& video);

}  // namespace korvex::host
