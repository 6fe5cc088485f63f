// Everything the receive routine and the escape interpreter work on: the
// screen (through the user interface context), the serial port, the
// terminal's own state and the actions it hands on.
#pragma once

#include "drivers/serial_driver.h"
#include "terminal/terminal_hooks.h"
#include "terminal/terminal_state.h"
#include "ui/ui_context.h"

namespace korvex::terminal {

struct TerminalContext {
  ui::UiContext& ui;
  drivers::SerialDriver& serial;
  TerminalState& state;
  VoiceCommands& voice;
  TransferRunner& transfer;
};

}  // namespace korvex::terminal
