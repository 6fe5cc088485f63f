// libFuzzer target of the receive path: the input arrives from the line as
// the far side sent it, and receive_step takes it to the screen until the
// ring is drained. Whatever the bytes, nothing may crash, wait beyond the
// bounded waits, or leave the screen, the scroll region or the cursor in a
// state outside the 80 x 25 page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fakes/fake_terminal.h"
#include "terminal/receive_step.h"

namespace {

using namespace korvex;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the options the user can set: the high bit mask,
  // output through the BIOS, and a chat-sized working area.
  const uint8_t options = size > 0 ? data[0] : 0;
  fakes::FakeTerminal term;
  fakes::FakeMachine& fm = term.fm;
  fm.host.stall_limit_ms = int64_t(1) << 60;  // every wait here is bounded by the routine itself
  ui::ScreenState& screen = term.screen;
  terminal::TerminalState& state = term.state;
  fakes::FakeLine& line = term.line;
  drivers::SerialDriver& serial = term.serial;
  terminal::TerminalContext& t = term.t;
  serial.comm_set_carrier_watch(-1);
  state.HighBitMask = (options & 1) ? 127 : 255;
  screen.CompatibleVideo = (options & 2) ? -1 : 0;
  if (options & 4) screen.TerminalRows = 20;

  if (size > 1) line.inject(data + 1, size - 1);
  const int64_t start = fm.clock.monotonic_ms();
  // Each step takes at least one byte while any wait; the bound only guards
  // against a routine that stops taking them.
  for (size_t steps = 0; serial.comm_bytes_waiting() > 0 && steps <= size; ++steps) {
    receive_step(t);
  }
  line.msr = 0;  // the carrier drops at the end
  receive_step(t);

  check(serial.comm_bytes_waiting() == 0);
  check(drivers::cursor_word_row(screen.CursorPos) < 25);
  check(drivers::cursor_word_column(screen.CursorPos) <= 80);
  check(screen.TerminalRows >= 1 && screen.TerminalRows <= 24);
  check(screen.ScrollTop >= 0 && screen.ScrollTop < screen.TerminalRows);
  check(state.EscapeState == 0 || state.EscapeState == 1);
  check(state.ReceiveHistory.ends_with("CARRIER LOST"));
  // Per input byte at most one paced answer character (200 ms) or one
  // sequence deadline (2.6 s), whichever is longer.
  check(fm.clock.monotonic_ms() - start <= int64_t(size + 1) * 2600);
  return 0;
}
