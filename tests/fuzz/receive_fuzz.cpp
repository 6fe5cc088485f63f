// The receive path: the input arrives from the line as the far side sent it,
// and receive_step takes it to the screen until the ring is drained. Whatever
// the bytes, nothing may crash, wait beyond the bounded waits, or leave the
// screen, the scroll region or the cursor in a state outside the 80 x 25 page.
//
// The fake machine (its temporary directory and DOS layer) is built once; the
// terminal, the screen and the clock start afresh for every input.
#include <cstddef>
#include <cstdint>

#include "fakes/fake_terminal.h"
#include "fuzz/fuzz_support.h"
#include "terminal/receive_step.h"

namespace {

using namespace korvex;

fakes::FakeMachine& machine_for_all_inputs() {
  static fakes::FakeMachine fm;
  return fm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::FakeMachine& fm = machine_for_all_inputs();
  fm.host.stall_limit_ms = int64_t(1) << 60;  // every wait here is bounded by the routine itself
  fm.clock = fakes::VirtualClock{};
  fm.machine.video = machine::Video{};
  fakes::TerminalOnMachine term(fm);
  ui::ScreenState& screen = term.screen;
  terminal::TerminalState& state = term.state;
  drivers::SerialDriver& serial = term.serial;

  // The first byte picks the options the user can set: the high bit mask,
  // output through the BIOS, and a chat-sized working area.
  const uint8_t options = size > 0 ? data[0] : 0;
  serial.comm_set_carrier_watch(-1);
  state.HighBitMask = (options & 1) ? 127 : 255;
  screen.CompatibleVideo = (options & 2) ? -1 : 0;
  if (options & 4) screen.TerminalRows = 20;

  if (size > 1) term.line.inject(data + 1, size - 1);
  // Each step takes at least one byte while any wait; the bound only guards
  // against a routine that stops taking them.
  for (size_t steps = 0; serial.comm_bytes_waiting() > 0 && steps <= size; ++steps) {
    terminal::receive_step(term.t);
  }
  term.line.msr = 0;  // the carrier drops at the end
  terminal::receive_step(term.t);

  FUZZ_CHECK(serial.comm_bytes_waiting() == 0);
  FUZZ_CHECK(drivers::cursor_word_row(screen.CursorPos) < 25);
  FUZZ_CHECK(drivers::cursor_word_column(screen.CursorPos) <= 80);
  FUZZ_CHECK(screen.TerminalRows >= 1 && screen.TerminalRows <= 24);
  FUZZ_CHECK(screen.ScrollTop >= 0 && screen.ScrollTop < screen.TerminalRows);
  FUZZ_CHECK(state.EscapeState == 0 || state.EscapeState == 1);
  FUZZ_CHECK(state.ReceiveHistory.ends_with("CARRIER LOST"));
  // Per input byte at most one paced answer character (200 ms) or one
  // sequence deadline (2.6 s), whichever is longer.
  FUZZ_CHECK(fm.clock.monotonic_ms() <= int64_t(size + 1) * 2600);
  // Status answers are short: the longest for its question is the 7 bytes
  // of the device attributes that a 2-byte sequence asks for.
  FUZZ_CHECK(term.line.sent.size() <= size * 4);
  return 0;
}
