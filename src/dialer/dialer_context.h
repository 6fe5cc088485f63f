// Everything the phone directory screen and the dialler work on: the
// terminal (screen, line, receive history), the session flags they read and
// set, the settings they dial with, and the two things of the main program
// they call back into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dialer/dial_state.h"
#include "modem/hang_up.h"
#include "terminal/terminal_context.h"

namespace korvex::dialer {

struct DialerContext {
  terminal::TerminalContext& t;
  modem::KeyEvents& key_events;  // switched off by the hang-up while it works
  DialState& dial;

  int16_t& DialPending;
  int16_t& OnlineSession;
  int16_t& HungUp;
  int16_t& AutoAnswer;
  int16_t& ModemInitDone;
  int16_t& ActiveSampleRate;
  int16_t SampleRate;  // the configured rate, which the directory restores

  uint16_t PortBase;
  uint32_t BaudRate;
  int PortIrq;
  const std::string& ModemInit;
  const std::string& DialPrefix;  // "ATD" + the dial mode
  // telenum.dat as a DOS path.
  std::string DirectoryPath;

  // The main loop's command-key dispatcher, for an extended key typed while
  // the dialler waits (F4 and Alt-Q hang up, and so end the passes).
  std::function<void(uint8_t scan_code)> dispatch_key;
  // Ctrl-Enter on the directory: the secure-connect choice (a public key or
  // a pass phrase). True when a choice was made; false leaves the screen as
  // it is.
  std::function<bool()> choose_secure_connect;
};

}  // namespace korvex::dialer
