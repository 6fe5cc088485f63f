// Ending a call: the modem hangs up and the port is closed.
#pragma once

#include <cstdint>

#include "terminal/terminal_context.h"

namespace korvex::modem {

// The asynchronous F1 (help) and F10 (quit) key events of the main loop,
// which must not fire while the modem is being hung up.
class KeyEvents {
 public:
  virtual ~KeyEvents() = default;
  virtual void enable_help_and_quit(bool on) = 0;
};

class NoKeyEvents : public KeyEvents {
 public:
  void enable_help_and_quit(bool) override {}
};

// The flags hang_up reads and changes.
struct HangUpFlags {
  int16_t& AutoAnswer;  // -1 while the modem answers calls; cleared here
  int16_t& HungUp;      // set to -1 by every call
};

// Sets `HungUp`; with the port open, shows the hang-up message, sends "+++"
// and "ATH0" (and "ATS0=0" while auto-answer is armed), waiting for each
// echo and "OK" at most 4 seconds, then closes the port and resets the
// receive history. The carrier watch is off first, so the coming loss of
// carrier is not reported.
void hang_up(terminal::TerminalContext& t, KeyEvents& events, HangUpFlags flags);

}  // namespace korvex::modem
