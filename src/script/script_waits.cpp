/*
 * Turns a script argument into texts and a time-out, then keeps reception going until a text ends
 * the history, the deadline passes or the carrier is gone. The plain delay runs the same kind of
 * loop without texts.
 */
#include "script/script_waits.h"

#include "terminal/receive_step.h"
#include "ui/conversions.h"
#include "ui/key_input.h"

namespace korvex::script {

namespace {

constexpr std::string_view kOr = "-OR-";

// Up to three parts split at "-OR-" found in any case; the last part is the
// rest of the argument.
std::vector<std::string> split_at_or(const std::string& argument) {
  constexpr size_t kParts = 3;
  const std::string upper = ui::upper_case(argument);
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = upper.find(kOr); at != std::string::npos && parts.size() + 1 < kParts;
       at = upper.find(kOr, from)) {
    // Offsets found in the upper-cased copy cut the original, so the texts keep their case for the
    // comparison with the history.
    parts.push_back(argument.substr(from, at - from));
    from = at + kOr.size();
  }
  parts.push_back(argument.substr(from));
  return parts;
}

// What the filter of a SAVE keeps: printable characters, CR and LF.
std::string recorded(const std::string& received) {
  std::string kept;
  for (char ch : received) {
    if (uint8_t(ch) > 31 || ch == '\r' || ch == '\n') kept += ch;
  }
  return kept;
}

}  // namespace

WaitTexts parse_wait_texts(drivers::Toolbox& tb, const std::string& argument) {
  WaitTexts wait;
  const std::vector<std::string> parts = split_at_or(argument);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // The first part is a text even with "#": "#300-OR-a" waits for "#300" or "a" with the default
    // time-out.
    if (i > 0 && !part.empty() && part[0] == '#') {
      uint32_t tenths = 0;
      int16_t small = 0;
      ui::parse_number(tb, part, tenths, small);
      wait.timeout_tenths = tenths;
    } else {
      wait.texts.push_back(part);
    }
  }
  return wait;
}

bool wait_for_texts(terminal::TerminalContext& t, const WaitTexts& wait,
                    machine::FileHandle& record) {
  drivers::Toolbox& tb = t.ui.tb;
  machine::Dos& dos = t.ui.machine().dos;
  const int64_t deadline = tb.monotonic_tenths() + wait.timeout_tenths;
  for (;;) {
    // Looked at before the step, which may take the bytes; if there were some, the loop goes round
    // again without idling.
    const bool waiting = t.serial.comm_bytes_waiting() > 0;
    const std::string received = terminal::receive_step(t);
    if (record != 0 && !received.empty()) {
      const std::string kept = recorded(received);
      if (!kept.empty() && !dos.write(record, kept)) {
        // Reported once; a full disk is not asked about again for every byte.
        dos.close(record);
        // `record` is the caller's own handle, so zeroing it also tells the caller that the file
        // is closed. A handle still nonzero on return is left open for the caller.
        record = 0;
      }
    }
    if (tb.monotonic_tenths() > deadline || t.serial.comm_carrier() == 0) return true;
    for (const std::string& text : wait.texts) {
      if (t.state.ReceiveHistory.ends_with(text)) return false;
    }
    ui::serve_waiting_key_events(t.ui);
    if (!waiting) tb.idle_until_tenths(deadline + 1);
  }
}

void delay_tenths(terminal::TerminalContext& t, uint32_t tenths) {
  drivers::Toolbox& tb = t.ui.tb;
  const int64_t end = tb.monotonic_tenths() + tenths;
  // The end itself is included: a delay of 5 begun at tenth 100 lasts until the clock shows 106,
  // and a delay of 0 still runs out the current tenth.
  while (tb.monotonic_tenths() <= end && t.serial.comm_carrier() != 0) {
    const bool waiting = t.serial.comm_bytes_waiting() > 0;
    terminal::receive_step(t);
    ui::serve_waiting_key_events(t.ui);
    if (!waiting) tb.idle_until_tenths(end + 1);
  }
}

}  // namespace korvex::script
