// The receive path: the input arrives from the line as the far side sent it,
// and receive_step takes it to the screen until the ring is drained. Whatever
// the bytes, nothing may crash, wait beyond the bounded waits, or leave the
// screen, the scroll region or the cursor in a state outside the 80 x 25 page.
// The same bytes then arrive again in blocks cut where the input says, taken
// by receive_waiting as the main loop takes them: the screen, the history and
// the answers must come out as the steps left them.
//
// The fake machine (its temporary directory and DOS layer) is built once; the
// terminal, the screen and the clock start afresh for every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fakes/fake_terminal.h"
#include "fuzz/fuzz_support.h"
#include "terminal/receive_parser.h"
#include "terminal/receive_step.h"

namespace {

using namespace korvex;

fakes::FakeMachine& machine_for_all_inputs() {
  static fakes::FakeMachine fm;
  return fm;
}

struct Outcome {
  std::string page;
  uint16_t bios_cursor;
  uint16_t cursor;
  uint8_t attr;
  int top;
  int rows;
  int16_t escape_state;
  std::string history;
  std::string answers;
  int transfers;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome_of(fakes::TerminalOnMachine& term, std::string answers) {
  const machine::Video& v = term.fm.machine.video;
  return {std::string(reinterpret_cast<const char*>(v.page()), machine::kPageBytes),
          v.cursor(),
          term.screen.CursorPos,
          term.screen.TextAttr,
          term.screen.ScrollTop,
          term.screen.TerminalRows,
          term.state.EscapeState,
          term.state.ReceiveHistory.text(),
          std::move(answers),
          term.transfer.runs};
}

void set_options(fakes::TerminalOnMachine& term, uint8_t options) {
  term.serial.comm_set_carrier_watch(-1);
  term.state.HighBitMask = (options & 1) ? 127 : 255;
  term.screen.CompatibleVideo = (options & 2) ? -1 : 0;
  if (options & 4) term.screen.TerminalRows = 20;
}

// The input's bytes again, in blocks of 1 to 16 bytes whose lengths come
// from the options byte and the bytes themselves, each fed as the main loop
// feeds what it finds in the ring.
Outcome fed_in_blocks(fakes::FakeMachine& fm, const uint8_t* data, size_t size) {
  fm.machine.video = machine::Video{};
  fakes::TerminalOnMachine term(fm);
  set_options(term, size > 0 ? data[0] : 0);
  std::string answers;
  const int64_t until = fm.clock.monotonic_ms();
  auto take_all = [&] {
    for (;;) {
      terminal::ReceivedBatch batch = terminal::receive_waiting(term.t, until);
      if (batch.request.kind == terminal::ReceiveRequest::Kind::Answer) {
        answers += batch.request.answer;
      } else {
        terminal::carry_out(term.t, batch.request);
      }
      if (!batch.took) return;
    }
  };
  size_t at = 1;
  uint32_t cut = size > 0 ? data[0] : 0;
  while (at < size) {
    cut = cut * 1103515245u + 12345u + data[at];
    const size_t n = std::min<size_t>(size - at, 1 + (cut >> 16) % 16);
    term.line.inject(data + at, n);
    take_all();
    at += n;
  }
  terminal::give_up(term.t);  // what the deadline does to a sequence cut off at the end
  term.line.msr = 0;
  take_all();
  return outcome_of(term, answers);
}

std::string without_flow_control(const std::vector<uint8_t>& sent) {
  std::string text;
  for (uint8_t byte : sent) {
    if (byte != drivers::kXon && byte != drivers::kXoff) text += char(byte);
  }
  return text;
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
  set_options(term, size > 0 ? data[0] : 0);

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

  const Outcome stepped = outcome_of(term, without_flow_control(term.line.sent));
  FUZZ_CHECK(fed_in_blocks(fm, data, size) == stepped);
  return 0;
}
