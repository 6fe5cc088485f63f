#include "terminal/receive_parser.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "terminal/escape_interpreter.h"
#include "terminal/final_characters.h"
#include "ui/terminal_output.h"

namespace korvex::terminal {

namespace {

using Mode = Gathering::Mode;

constexpr uint8_t kTab = 9;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kShiftOut = 14;
constexpr uint8_t kShiftIn = 15;
constexpr uint8_t kCancel = 24;
constexpr uint8_t kEscape = 27;
// The start of the receive-init header of a peer that begins a ZMODEM upload.
constexpr char kZmodemStart[] = {char(kCancel), 'B', '0', '0'};

// The characters that go to the screen as glyphs and clear the escape
// state, nothing more: every code but NUL, those the terminal output
// interprets (7-13, 30, 31), ESC, "0" (which may end a ZMODEM header) and SO
// and SI (which keep the escape state). They are taken in runs.
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> plain{};
  for (int ch = 1; ch < 256; ++ch) plain[ch] = true;
  for (int ch = 7; ch <= 13; ++ch) plain[ch] = false;
  for (int ch : {30, 31, int(kEscape), int('0'), int(kShiftOut), int(kShiftIn)}) plain[ch] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = make_plain();

void show(ui::UiContext& ui, uint8_t ch) {
  ui::ScreenState& s = ui.screen;
  s.CursorPos = ui.tb.screen_put_char(s.ScrollTop, s.TerminalRows - 1, s.TextAttr, ch,
                                      s.VideoSegment, s.CursorPos, s.CompatibleVideo);
}

void print_as_text(ui::UiContext& ui, const std::string& text) {
  ui.tb.cursor_set(ui.screen.CursorPos);
  ui::terminal_print(ui, text);
}

// One feed: the bytes, the time, and where what they give goes.
class Feed {
 public:
  Feed(TerminalContext& t, int64_t now, ReceiveRequest& request, std::string* texts)
      : t_(t), st_(t.state), ui_(t.ui), now_(now), request_(request), texts_(texts) {}

  size_t run(std::span<const uint8_t> bytes) {
    const uint8_t mask = st_.HighBitMask;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
      if (st_.gathering.mode != Mode::None) {
        gather(uint8_t(bytes[i] & mask));
        ++i;
      } else if (kPlain[bytes[i] & mask]) {
        size_t end = i + 1;
        while (end < n && kPlain[bytes[end] & mask]) ++end;
        plain_run(bytes.subspan(i, end - i), mask);
        i = end;
      } else {
        one_character(uint8_t(bytes[i] & mask));
        ++i;
      }
      if (request_.kind != ReceiveRequest::Kind::None) break;
    }
    return i;
  }

  // Ends the awaited sequence as the time rule does.
  void give_up() {
    Gathering& g = st_.gathering;
    if (g.mode == Mode::Designation) {
      end_designation();
      return;
    }
    g.mode = Mode::None;
    if (g.buffer.empty()) return;
    print_as_text(ui_, g.buffer);
    st_.ReceiveHistory.append(g.buffer);
    if (texts_ != nullptr) texts_->append(g.buffer);
    g.buffer.clear();
  }

 private:
  void keep(std::string_view text) {
    st_.ReceiveHistory.append(text);
    if (texts_ != nullptr) texts_->append(text);
  }
  void keep(char ch) {
    st_.ReceiveHistory.append(ch);
    if (texts_ != nullptr) texts_->push_back(ch);
  }

  void plain_run(std::span<const uint8_t> run, uint8_t mask) {
    st_.EscapeState &= ~1;
    if (mask == 0xFF) {
      put_glyphs(run);
      return;
    }
    std::array<uint8_t, 256> masked;
    while (!run.empty()) {
      const size_t k = std::min(run.size(), masked.size());
      for (size_t j = 0; j < k; ++j) masked[j] = run[j] & mask;
      put_glyphs(std::span<const uint8_t>(masked.data(), k));
      run = run.subspan(k);
    }
  }
  void put_glyphs(std::span<const uint8_t> glyphs) {
    ui::ScreenState& s = ui_.screen;
    s.CursorPos = ui_.tb.screen_put_glyphs(s.ScrollTop, s.TerminalRows - 1, s.TextAttr, glyphs,
                                           s.VideoSegment, s.CursorPos, s.CompatibleVideo);
    keep(std::string_view(reinterpret_cast<const char*>(glyphs.data()), glyphs.size()));
  }

  void one_character(uint8_t ch) {
    switch (ch) {
      case 0:  // a NUL byte (or one that HighBitMask made NUL) is nothing
        return;
      case '0':
        st_.EscapeState &= ~1;
        show(ui_, ch);
        keep(char(ch));
        if (st_.ReceiveHistory.ends_with(std::string_view(kZmodemStart, sizeof kZmodemStart))) {
          request_.kind = ReceiveRequest::Kind::Download;
        }
        return;
      case kCarriageReturn:
      case kShiftOut:
      case kShiftIn:
        show(ui_, ch);
        keep(char(ch));
        return;
      case kTab: {
        const drivers::CursorWord before = ui_.screen.CursorPos;
        show(ui_, ch);
        const drivers::CursorWord after = ui_.screen.CursorPos;
        if (after > before) {
          keep(std::string(size_t(after - before), ' '));
        } else {
          keep(char(ch));
        }
        return;
      }
      case kEscape:
        st_.gathering.mode = Mode::Sequence;
        st_.gathering.buffer.assign(1, char(kEscape));
        st_.gathering.deadline_tenths = now_ + kSequenceTenths;
        return;
      default:
        st_.EscapeState &= ~1;
        show(ui_, ch);
        keep(char(ch));
        return;
    }
  }

  // A byte while a sequence is awaited: one pass of the gathering.
  void gather(uint8_t ch) {
    Gathering& g = st_.gathering;
    if (!gathering_takes_byte(st_, now_)) {
      give_up();
      one_or_run(ch);
      return;
    }
    if (g.mode == Mode::Designation) {
      end_designation();
      return;
    }
    std::string& buffer = g.buffer;
    const int k = escape_class(ch);
    if (k >= 1 && k <= kLastFinalClass) {
      buffer += char(ch);
      interpret(ch);
    } else if (k == kClassSeven || k == kClassEight || k == kClassEquals) {
      buffer += char(ch);
      if (buffer.size() == 2) interpret(ch);
    } else if (k == kClassOpenParen || k == kClassCloseParen) {
      g.mode = Mode::Designation;
      g.deadline_tenths = now_ + kDesignationTenths;
    } else if (k == kClassNone) {
      buffer += char(ch);
      give_up();
    } else if (k == kClassEscape) {
      // The sequence before it is shown, but neither kept nor returned.
      print_as_text(ui_, buffer);
      buffer.assign(1, char(kEscape));
    } else {
      buffer += char(ch);
    }
  }

  // A byte that ended an expired sequence, handled as text.
  void one_or_run(uint8_t ch) {
    if (kPlain[ch]) {
      st_.EscapeState &= ~1;
      put_glyphs(std::span<const uint8_t>(&ch, 1));
    } else {
      one_character(ch);
    }
  }

  void interpret(uint8_t final_char) {
    st_.gathering.mode = Mode::None;
    interpret_escape(t_, st_.gathering.buffer, final_char, st_.EscapeState, request_);
  }

  void end_designation() {
    st_.EscapeState |= 1;
    st_.gathering.buffer.clear();
    st_.gathering.mode = Mode::None;
  }

 private:
  TerminalContext& t_;
  TerminalState& st_;
  ui::UiContext& ui_;
  int64_t now_;
  ReceiveRequest& request_;
  std::string* texts_;
};

}  // namespace

size_t receive_feed(TerminalContext& t, std::span<const uint8_t> bytes, int64_t now,
                    ReceiveRequest& request, std::string* texts) {
  return Feed(t, now, request, texts).run(bytes);
}

bool gathering_takes_byte(const TerminalState& st, int64_t now) {
  const Gathering& g = st.gathering;
  switch (g.mode) {
    case Mode::Sequence:
      return now < g.deadline_tenths;
    case Mode::Designation:
      return now <= g.deadline_tenths;
    case Mode::None:
      break;
  }
  return false;
}

bool gathering_ran_out(const TerminalState& st, int64_t now) {
  return gathering(st) && now > st.gathering.deadline_tenths;
}

std::optional<int64_t> gathering_deadline_ms(const TerminalState& st) {
  if (!gathering(st)) return std::nullopt;
  return (st.gathering.deadline_tenths + 1) * 100;
}

bool give_up_if_due(TerminalContext& t, int64_t now, std::string* texts) {
  if (!gathering_ran_out(t.state, now)) return false;
  ReceiveRequest unused;
  Feed(t, now, unused, texts).give_up();
  return true;
}

std::string give_up(TerminalContext& t) {
  std::string text;
  ReceiveRequest unused;
  Feed(t, 0, unused, &text).give_up();
  return text;
}

}  // namespace korvex::terminal
