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

// Characters that only add to a sequence: the digits but 7 and 8, and
// ; ? [ / { | }.
constexpr std::array<bool, 256> make_parameters() {
  std::array<bool, 256> parameters{};
  for (int ch = 0; ch < 256; ++ch) {
    const int k = detail::kClasses[size_t(ch)];
    parameters[size_t(ch)] = k > kLastFinalClass && k != kClassSeven && k != kClassEight &&
                             k != kClassEquals && k != kClassOpenParen && k != kClassCloseParen &&
                             k != kClassEscape;
  }
  return parameters;
}
constexpr std::array<bool, 256> kParameters = make_parameters();
static_assert(kParameters['1'] && kParameters[';'] && kParameters['['] && !kParameters['7']);

inline bool is_parameter(uint8_t ch) {
  return kParameters[ch];
}

void show(ui::UiContext& ui, uint8_t ch) {
  ui::ScreenState& s = ui.screen;
  s.CursorPos = ui.tb.screen_put_char(s.ScrollTop, s.TerminalRows - 1, s.TextAttr, ch,
                                      s.VideoSegment, s.CursorPos, s.CompatibleVideo);
}

void print_as_text(ui::UiContext& ui, std::string_view text) {
  ui.tb.cursor_set(ui.screen.CursorPos);
  ui::terminal_print(ui, std::string(text));
}

void begin_sequence(Gathering& g, int64_t now) {
  g.mode = Mode::Sequence;
  g.buffer.clear();
  g.buffer.add(char(kEscape));
  g.deadline_tenths = now + kSequenceTenths;
}

// The gathered sequence has its final character: interpreted and emptied.
// True when it asks for something.
bool interpret_gathered(TerminalContext& t, uint8_t final_char, ReceiveRequest& request) {
  Gathering& g = t.state.gathering;
  g.mode = Mode::None;
  interpret_escape(t, g.buffer.view(), final_char, t.state.EscapeState, request);
  g.buffer.clear();
  return request.kind != ReceiveRequest::Kind::None;
}

// One feed: the bytes, the time, and where what they give goes.
class Feed {
 public:
  Feed(TerminalContext& t, int64_t now, ReceiveRequest& request, std::string* texts)
      : t_(t), st_(t.state), ui_(t.ui), now_(now), request_(request), texts_(texts) {}

  size_t run(std::span<const uint8_t> bytes) {
    const uint8_t mask = st_.HighBitMask;
    const uint8_t* const begin = bytes.data();
    const uint8_t* const end = begin + bytes.size();
    const uint8_t* p = begin;
    while (p < end) {
      if (st_.gathering.mode != Mode::None) {
        // The parameter characters of a sequence in time go straight into
        // its buffer; anything else is one pass of the gathering.
        if (st_.gathering.mode == Mode::Sequence && now_ < st_.gathering.deadline_tenths) {
          SequenceText& buffer = st_.gathering.buffer;
          while (p < end && is_parameter(uint8_t(*p & mask))) buffer.add(char(*p++ & mask));
          if (p == end) break;
        }
        const bool asked = gather(uint8_t(*p++ & mask));
        if (asked) break;
      } else if (kPlain[*p & mask]) {
        const uint8_t* run_end = p + 1;
        while (run_end < end && kPlain[*run_end & mask]) ++run_end;
        plain_run(std::span<const uint8_t>(p, size_t(run_end - p)), mask);
        p = run_end;
      } else if (one_character(uint8_t(*p++ & mask))) {
        break;
      }
    }
    return size_t(p - begin);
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
    print_as_text(ui_, g.buffer.view());
    st_.ReceiveHistory.append(g.buffer.view());
    if (texts_ != nullptr) texts_->append(g.buffer.view());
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
    if (glyphs.size() == 1) {
      keep(char(glyphs[0]));
    } else {
      keep(std::string_view(reinterpret_cast<const char*>(glyphs.data()), glyphs.size()));
    }
  }

  // A character outside a sequence that is not plain. True when it asks for
  // something.
  bool one_character(uint8_t ch) {
    switch (ch) {
      case 0:  // a NUL byte (or one that HighBitMask made NUL) is nothing
        return false;
      case '0':
        st_.EscapeState &= ~1;
        show(ui_, ch);
        keep(char(ch));
        if (st_.ReceiveHistory.ends_with(std::string_view(kZmodemStart, sizeof kZmodemStart))) {
          request_.kind = ReceiveRequest::Kind::Download;
          return true;
        }
        return false;
      case kCarriageReturn:
      case kShiftOut:
      case kShiftIn:
        show(ui_, ch);
        keep(char(ch));
        return false;
      case kTab: {
        const drivers::CursorWord before = ui_.screen.CursorPos;
        show(ui_, ch);
        const drivers::CursorWord after = ui_.screen.CursorPos;
        if (after > before) {
          keep(std::string(size_t(after - before), ' '));
        } else {
          keep(char(ch));
        }
        return false;
      }
      case kEscape:
        begin_sequence(st_.gathering, now_);
        return false;
      default:
        st_.EscapeState &= ~1;
        show(ui_, ch);
        keep(char(ch));
        return false;
    }
  }

  // A byte while a sequence is awaited: one pass of the gathering. True when
  // what it completed asks for something.
  bool gather(uint8_t ch) {
    Gathering& g = st_.gathering;
    if (!gathering_takes_byte(st_, now_)) {
      give_up();
      if (kPlain[ch]) {
        st_.EscapeState &= ~1;
        put_glyphs(std::span<const uint8_t>(&ch, 1));
        return false;
      }
      return one_character(ch);
    }
    if (g.mode == Mode::Designation) {
      end_designation();
      return false;
    }
    SequenceText& buffer = g.buffer;
    const int k = escape_class(ch);
    if (k >= 1 && k <= kLastFinalClass) {
      buffer.add(char(ch));
      return interpret_gathered(t_, ch, request_);
    }
    if (k == kClassSeven || k == kClassEight || k == kClassEquals) {
      buffer.add(char(ch));
      return buffer.size() == 2 && interpret_gathered(t_, ch, request_);
    }
    if (k == kClassOpenParen || k == kClassCloseParen) {
      g.mode = Mode::Designation;
      g.deadline_tenths = now_ + kDesignationTenths;
    } else if (k == kClassNone) {
      buffer.add(char(ch));
      give_up();
    } else if (k == kClassEscape) {
      // The sequence before it is shown, but neither kept nor returned.
      print_as_text(ui_, buffer.view());
      buffer.clear();
      buffer.add(char(kEscape));
    } else {
      buffer.add(char(ch));
    }
    return false;
  }

  void end_designation() {
    st_.EscapeState |= 1;
    st_.gathering.buffer.clear();
    st_.gathering.mode = Mode::None;
  }

  TerminalContext& t_;
  TerminalState& st_;
  ui::UiContext& ui_;
  int64_t now_;
  ReceiveRequest& request_;
  std::string* texts_;
};

// The lone-byte paths of receive_feed, kept out of it so that its quick
// cases stay quick.
[[gnu::noinline]] size_t feed_bytes(TerminalContext& t, std::span<const uint8_t> bytes, int64_t now,
                                    ReceiveRequest& request, std::string* texts) {
  return Feed(t, now, request, texts).run(bytes);
}

// The final character of a sequence in time.
[[gnu::noinline]] size_t feed_final(TerminalContext& t, uint8_t final_char,
                                    ReceiveRequest& request) {
  t.state.gathering.buffer.add(char(final_char));
  interpret_gathered(t, final_char, request);
  return 1;
}

// A plain character, when it fits on its row.
[[gnu::noinline]] size_t feed_plain(TerminalContext& t, std::span<const uint8_t> bytes, int64_t now,
                                    ReceiveRequest& request) {
  TerminalState& st = t.state;
  ui::ScreenState& s = t.ui.screen;
  const uint8_t ch = bytes[0] & st.HighBitMask;
  if (!t.ui.tb.put_glyph_in_row(s.TextAttr, ch, s.VideoSegment, s.CursorPos, s.CompatibleVideo)) {
    return feed_bytes(t, bytes, now, request, nullptr);
  }
  st.EscapeState &= ~1;
  st.ReceiveHistory.append(char(ch));
  return 1;
}

}  // namespace

size_t receive_feed(TerminalContext& t, std::span<const uint8_t> bytes, int64_t now,
                    ReceiveRequest& request, std::string* texts) {
  // A lone byte of the commonest kinds is taken here, without a whole feed:
  // a parameter character of a sequence in time, the ESC that starts one,
  // and a plain character that fits on its row (when no texts are wanted).
  if (bytes.size() == 1) {
    TerminalState& st = t.state;
    const uint8_t ch = bytes[0] & st.HighBitMask;
    Gathering& g = st.gathering;
    if (g.mode == Gathering::Mode::Sequence) {
      if (now < g.deadline_tenths) {
        if (is_parameter(ch) && g.buffer.add_short(char(ch))) return 1;
        const int k = escape_class(ch);
        if (k >= 1 && k <= kLastFinalClass) return feed_final(t, ch, request);
      }
    } else if (g.mode == Gathering::Mode::None) {
      if (kPlain[ch] && texts == nullptr) return feed_plain(t, bytes, now, request);
      if (ch == kEscape) {
        begin_sequence(g, now);
        return 1;
      }
    }
  }
  return feed_bytes(t, bytes, now, request, texts);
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
