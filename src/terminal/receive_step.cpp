#include "terminal/receive_step.h"

#include "terminal/download_start.h"
#include "terminal/escape_interpreter.h"
#include "terminal/final_characters.h"
#include "ui/terminal_output.h"

namespace korvex::terminal {

namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kShiftOut = 14;
constexpr uint8_t kShiftIn = 15;
constexpr uint8_t kCancel = 24;
constexpr uint8_t kEscape = 27;
// Tenths of a second a sequence may take to arrive after its ESC, and the
// wait for the character set named after "(" or ")".
constexpr int64_t kSequenceTenths = 25;
constexpr int64_t kDesignationTenths = 10;
// The start of the receive-init header of a peer that begins a ZMODEM upload.
constexpr char kZmodemStart[] = {char(kCancel), 'B', '0', '0'};

void show(ui::UiContext& ui, uint8_t ch) {
  ui::ScreenState& s = ui.screen;
  s.CursorPos = ui.tb.screen_put_char(s.ScrollTop, s.TerminalRows - 1, s.TextAttr, ch,
                                      s.VideoSegment, s.CursorPos, s.CompatibleVideo);
}

void print_as_text(ui::UiContext& ui, const std::string& text) {
  ui.tb.cursor_set(ui.screen.CursorPos);
  ui::terminal_print(ui, text);
}

// Waits at most a second for the character after "(" or ")" and drops it.
void drop_designated_set(TerminalContext& t) {
  drivers::Toolbox& tb = t.ui.tb;
  const int64_t deadline = tb.monotonic_tenths() + kDesignationTenths;
  for (;;) {
    if (t.serial.comm_bytes_waiting() > 0) {
      t.serial.comm_read_byte();
      return;
    }
    if (tb.monotonic_tenths() > deadline) return;
    tb.idle_until_tenths(deadline + 1);
  }
}

// Gathers the sequence that follows an ESC and interprets it; what could not
// be interpreted is shown as text and returned.
std::string gather_sequence(TerminalContext& t) {
  drivers::Toolbox& tb = t.ui.tb;
  TerminalState& st = t.state;
  std::string buffer(1, char(kEscape));
  bool done = false;
  const int64_t deadline = tb.monotonic_tenths() + kSequenceTenths;
  for (;;) {
    const int64_t now = tb.monotonic_tenths();
    if (!done && now < deadline && t.serial.comm_bytes_waiting() > 0) {
      const int16_t v = t.serial.comm_read_byte();
      if (v == drivers::kNothingWaiting || v == drivers::kCarrierLost) continue;
      const uint8_t ch = uint8_t(v) & st.HighBitMask;
      const int k = escape_class(ch);
      if (k >= 1 && k <= kLastFinalClass) {
        buffer += char(ch);
        interpret_escape(t, buffer, ch, st.EscapeState);
        done = true;
      } else if (k == kClassSeven || k == kClassEight || k == kClassEquals) {
        buffer += char(ch);
        if (buffer.size() == 2) {
          interpret_escape(t, buffer, ch, st.EscapeState);
          done = true;
        }
      } else if (k == kClassOpenParen || k == kClassCloseParen) {
        drop_designated_set(t);
        st.EscapeState |= 1;
        buffer.clear();
        done = true;
      } else if (k == kClassNone) {
        buffer += char(ch);
        done = true;
      } else if (k == kClassEscape) {
        print_as_text(t.ui, buffer);
        buffer.assign(1, char(kEscape));
      } else {
        buffer += char(ch);
      }
      continue;
    }
    if (done || now > deadline) break;
    tb.idle_until_tenths(deadline + 1);
  }
  if (buffer.empty()) return {};
  print_as_text(t.ui, buffer);
  st.ReceiveHistory.append(buffer);
  return buffer;
}

}  // namespace

std::string receive_step(TerminalContext& t) {
  TerminalState& st = t.state;
  const bool behind_download = next_byte_behind_download(t);
  const int16_t v = t.serial.comm_read_byte();
  if (v == drivers::kCarrierLost) {
    st.ReceiveHistory.append(kCarrierLostText);
    return kCarrierLostText;
  }
  const uint8_t ch = uint8_t(v) & st.HighBitMask;
  if (v == drivers::kNothingWaiting || ch == 0) return {};

  switch (ch) {
    case '0': {
      st.EscapeState &= ~1;
      show(t.ui, ch);
      st.ReceiveHistory.append(char(ch));
      if (st.ReceiveHistory.ends_with(std::string_view(kZmodemStart, sizeof kZmodemStart)))
        start_download(t, behind_download);
      return std::string(1, char(ch));
    }
    case kCarriageReturn:
    case kShiftOut:
    case kShiftIn:
      show(t.ui, ch);
      st.ReceiveHistory.append(char(ch));
      return std::string(1, char(ch));
    case kTab: {
      const drivers::CursorWord before = t.ui.screen.CursorPos;
      show(t.ui, ch);
      const drivers::CursorWord after = t.ui.screen.CursorPos;
      std::string text =
          after > before ? std::string(size_t(after - before), ' ') : std::string(1, char(ch));
      st.ReceiveHistory.append(text);
      return text;
    }
    case kEscape:
      return gather_sequence(t);
    default:
      st.EscapeState &= ~1;
      show(t.ui, ch);
      st.ReceiveHistory.append(char(ch));
      return std::string(1, char(ch));
  }
}

}  // namespace korvex::terminal
