// A terminal on the fake machine without any test framework: the screen
// state, a serial driver open on a fake line with the carrier up, the
// terminal state, no voice, and a transfer runner that counts its starts.
// For benchmarks and fuzz targets; unit tests have their richer rigs.
#pragma once

#include <cstdint>

#include "drivers/screen_toolbox.h"
#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "fakes/fake_machine.h"
#include "terminal/terminal_context.h"
#include "terminal/terminal_hooks.h"
#include "terminal/terminal_state.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"
#include "ui/ui_context.h"

namespace korvex::fakes {

// Counts the runs; each one fails, as a driver that received nothing.
class CountingTransferRunner : public terminal::TransferRunner {
 public:
  bool run_transfer_driver() override {
    ++runs;
    return false;
  }
  int runs = 0;
};

// The terminal wired to a fake machine the caller owns, so that a fuzz
// target can keep one machine (its temporary directory and DOS layer) for
// many runs and build only the terminal afresh.
struct TerminalOnMachine {
  static constexpr uint16_t kBase = 0x3F8;

  explicit TerminalOnMachine(FakeMachine& machine) : fm(machine) {
    line.msr = machine::kMsrDcd | machine::kMsrCts;
    serial.comm_open(115200, kBase, 4);
  }
  TerminalOnMachine(const TerminalOnMachine&) = delete;
  TerminalOnMachine& operator=(const TerminalOnMachine&) = delete;

  FakeMachine& fm;
  drivers::Toolbox tb{fm.machine};
  ui::ScreenState screen;
  int16_t port_open = -1;
  ui::SeedRecord seeds;
  ui::UiContext ui{tb, screen, port_open, seeds};
  FakeSerialPorts ports;
  FakeLine& line = ports.wire(kBase);
  drivers::SerialDriver serial{ports};
  terminal::TerminalState state;
  terminal::NoVoiceCommands voice;
  CountingTransferRunner transfer;
  terminal::TerminalContext t{ui, serial, state, voice, transfer};
};

// Holds the machine of a FakeTerminal; a base class so that it is built
// before the terminal that uses it.
struct OwnedFakeMachine {
  FakeMachine owned_machine;
};

// The terminal with a fake machine of its own.
struct FakeTerminal : OwnedFakeMachine, TerminalOnMachine {
  FakeTerminal() : TerminalOnMachine(owned_machine) {}
};

}  // namespace korvex::fakes
