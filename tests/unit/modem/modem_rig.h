// The modem-control routines on the fake machine, wired to a scripted modem.
#pragma once

#include "drivers/serial_driver.h"
#include "terminal/terminal_context.h"
#include "unit/modem/scripted_modem.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::modem {

// Members are built in the order written, and the serial driver and the context refer to those
// above them, so the order must stay.
struct ModemRig : ui::UiRig {
  ScriptedModem modem{fm.clock};
  drivers::SerialDriver serial{modem};
  terminal::TerminalState state;
  terminal::NoVoiceCommands voice;
  terminal::NoTransferRunner transfer;
  terminal::TerminalContext t{ui, serial, state, voice, transfer};

  ModemRig() {
    serial.comm_open(2400, 0x3F8, 4);
    // The flag is separate from the driver's own state, so it is set by hand after the open.
    port_open = -1;
    screen.TextAttr = 7;
  }
  int64_t now_ms() { return fm.clock.monotonic_ms(); }
  // Takes a row and column counted from one, and moves both the stored cursor and the one on the
  // screen so that they agree.
  void at_cursor(int row, int column) {
    screen.CursorPos = drivers::make_cursor(row - 1, column - 1);
    tb.cursor_set(screen.CursorPos);
  }
};

}  // namespace korvex::modem
