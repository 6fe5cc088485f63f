#include "host/terminal/input_decoder.h"

#include <algorithm>

#include "host/terminal/cp437.h"
#include "host/terminal/pc_keys.h"

namespace korvex::host {

namespace {

using pc_keys::Edit;
using pc_keys::Modifiers;

constexpr uint8_t kEscByte = 0x1B;
constexpr int kMaxParameter = 99999;
constexpr int kPasteStart = 200;
constexpr uint8_t kPasteEnd[InputDecoder::kPasteMarker] = {kEscByte, '[', '2', '0', '1', '~'};

bool is_final(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool is_parameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}

// Length of the UTF-8 sequence a lead byte opens; 0 for a byte that cannot
// open one.
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The parameters of a CSI or SS3 sequence: numbers separated by ';', an
// empty one being 0; sub-parameters after ':' are skipped.
struct Parameters {
  std::array<int, 8> values{};
  int count = 0;
  uint8_t marker = 0;  // private marker < = > ? before the numbers
  bool intermediates = false;

  int get(int i, int missing) const { return i < count && values[i] != 0 ? values[i] : missing; }
};

Parameters parse_parameters(const uint8_t* bytes, size_t n) {
  Parameters p;
  size_t i = 0;
  if (n > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.marker = bytes[i++];
  bool sub = false;
  bool open = false;
  for (; i < n; ++i) {
    uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (sub) continue;
      if (!open) {
        if (p.count == int(p.values.size())) continue;
        ++p.count;
        open = true;
      }
      int& v = p.values[p.count - 1];
      v = std::min(v * 10 + (b - '0'), kMaxParameter);
    } else if (b == ';') {
      if (!open && p.count < int(p.values.size())) ++p.count;  // an empty parameter
      open = false;
      sub = false;
    } else if (b == ':') {
      sub = true;
    } else if (is_intermediate(b)) {
      p.intermediates = true;
    }
  }
  return p;
}

// The key numbers of the VT220 form CSI n ~.
uint16_t tilde_key(int number, Modifiers mods) {
  switch (number) {
    case 1:
    case 7:
      return pc_keys::edit(Edit::Home, mods);
    case 2:
      return pc_keys::edit(Edit::Ins, mods);
    case 3:
      return pc_keys::edit(Edit::Del, mods);
    case 4:
    case 8:
      return pc_keys::edit(Edit::End, mods);
    case 5:
      return pc_keys::edit(Edit::PgUp, mods);
    case 6:
      return pc_keys::edit(Edit::PgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return pc_keys::function(number - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return pc_keys::function(number - 11, mods);
    case 23:
    case 24:
      return pc_keys::function(number - 12, mods);
    default:
      break;
  }
  // rxvt sends Shift-F3 to Shift-F10 as F13 to F20.
  Modifiers shifted = mods;
  shifted.shift = true;
  switch (number) {
    case 25:
    case 26:
      return pc_keys::function(number - 22, shifted);
    case 28:
    case 29:
      return pc_keys::function(number - 23, shifted);
    case 31:
    case 32:
    case 33:
    case 34:
      return pc_keys::function(number - 24, shifted);
    default:
      return 0;
  }
}

// Keys named by a final letter, in both CSI and SS3 form.
uint16_t letter_key(uint8_t final, Modifiers mods) {
  switch (final) {
    case 'A':
      return pc_keys::edit(Edit::Up, mods);
    case 'B':
      return pc_keys::edit(Edit::Down, mods);
    case 'C':
      return pc_keys::edit(Edit::Right, mods);
    case 'D':
      return pc_keys::edit(Edit::Left, mods);
    case 'E':
      return pc_keys::edit(Edit::Centre, mods);
    case 'H':
      return pc_keys::edit(Edit::Home, mods);
    case 'F':
      return pc_keys::edit(Edit::End, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return pc_keys::function(final - 'P' + 1, mods);
    default:
      return 0;
  }
}

// The keypad in application mode (SS3 p to y and friends), with NumLock on.
uint16_t keypad_key(uint8_t final) {
  switch (final) {
    case 'M':
      return pc_keys::kEnter;
    case 'j':
      return 0x372A;  // *
    case 'k':
      return 0x4E2B;  // +
    case 'l':
      return 0x332C;  // ,
    case 'm':
      return 0x4A2D;  // -
    case 'n':
      return 0x532E;  // .
    case 'o':
      return 0x352F;  // /
    case 'X':
      return 0x0D3D;  // =
    default:
      break;
  }
  if (final >= 'p' && final <= 'y') {
    static constexpr uint8_t kDigitScan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                             0x4C, 0x4D, 0x47, 0x48, 0x49};
    return uint16_t(kDigitScan[final - 'p'] << 8 | ('0' + final - 'p'));
  }
  return 0;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, int64_t now_ms) {
  for (char c : bytes) feed(uint8_t(c), now_ms);
}

void InputDecoder::feed(uint8_t byte, int64_t now_ms) {
  if (pasting_ && now_ms - last_byte_ms_ >= kPasteQuietMs) {
    // The terminal never ended its paste; what is held of it goes.
    pasting_ = false;
    pasted_cr_ = false;
    held_size_ = 0;
  }
  tick(now_ms);
  last_byte_ms_ = now_ms;
  if (discarding_) {
    if (is_parameter(byte) || is_intermediate(byte)) return;
    discarding_ = false;
    if (is_final(byte)) return;
  }
  if (held_size_ == 0) {
    start(byte);
    return;
  }
  held_[held_size_++] = byte;
  Step step = held_[0] != kEscByte ? step_utf8(byte)
              : pasting_           ? step_paste_escape(byte)
                                   : step_escape(byte);
  if (step == Step::More && held_size_ == kMaxSequence) {
    // Too long for any key or report: swallow the rest of it.
    discarding_ = held_[0] == kEscByte;
    step = Step::Done;
  }
  if (step == Step::More) return;
  held_size_ = 0;
  if (step == Step::Restart) start(byte);
}

void InputDecoder::start(uint8_t byte) {
  if (byte == kEscByte || utf8_length(byte) != 0) {
    held_[0] = byte;
    held_size_ = 1;
  } else if (byte < 0x80) {
    if (pasting_) {
      paste_byte(byte);
    } else {
      key(pc_keys::typed(byte));
    }
  }
  // Any other byte with the high bit set is a stray part of UTF-8.
}

void InputDecoder::paste_byte(uint8_t byte) {
  const bool after_cr = pasted_cr_;
  pasted_cr_ = byte == '\r';
  if (byte == '\r' || (byte == '\n' && !after_cr)) {
    key(pc_keys::kEnter);
  } else if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
    key(pc_keys::typed(byte));
  }
}

void InputDecoder::tick(int64_t now_ms) {
  if (held_size_ == 0 && !discarding_) return;
  // In a paste a held ESC waits for the rest of the end marker, however
  // long the terminal takes to send it.
  if (pasting_ && held_[0] == kEscByte) return;
  if (now_ms - last_byte_ms_ < kEscapeDelayMs) return;
  discarding_ = false;
  if (held_size_ > 0 && held_[0] == kEscByte) {
    if (held_size_ == 1) key(pc_keys::kEsc);
    // Esc typed quickly before [ or O looks like the start of a sequence.
    if (held_size_ == 2 && (held_[1] == '[' || held_[1] == 'O')) key(pc_keys::alt(held_[1]));
  }
  held_size_ = 0;
}

std::optional<int64_t> InputDecoder::deadline_ms() const {
  if (held_size_ == 0 && !discarding_) return std::nullopt;
  if (pasting_ && held_size_ > 0 && held_[0] == kEscByte) return std::nullopt;
  return last_byte_ms_ + kEscapeDelayMs;
}

std::vector<InputEvent> InputDecoder::take_events() {
  std::vector<InputEvent> out;
  out.swap(events_);
  return out;
}

void InputDecoder::key(uint16_t word) {
  if (word != 0) events_.push_back(InputEvent::key_word(word));
}

InputDecoder::Step InputDecoder::step_utf8(uint8_t byte) {
  uint8_t lead = held_[0];
  size_t n = held_size_;
  bool valid = byte >= 0x80 && byte <= 0xBF;
  if (n == 2) {  // no overlong forms, no surrogates, nothing above U+10FFFF
    if (lead == 0xE0) valid = valid && byte >= 0xA0;
    if (lead == 0xED) valid = valid && byte <= 0x9F;
    if (lead == 0xF0) valid = valid && byte >= 0x90;
    if (lead == 0xF4) valid = valid && byte <= 0x8F;
  }
  if (!valid) return Step::Restart;
  size_t length = utf8_length(lead);
  if (n < length) return Step::More;
  char32_t ch = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) ch = ch << 6 | (held_[i] & 0x3F);
  if (auto code = unicode_to_cp437(ch)) key(pc_keys::text(*code));
  pasted_cr_ = false;
  return Step::Done;
}

InputDecoder::Step InputDecoder::step_paste_escape(uint8_t byte) {
  const size_t n = held_size_;
  if (byte == kPasteEnd[n - 1]) {
    if (n < kPasteMarker) return Step::More;
    pasting_ = false;
    return Step::Done;
  }
  // Pasted text after all: the ESC is dropped, what followed it is typed,
  // and the byte that broke the marker starts afresh.
  for (size_t i = 1; i + 1 < n; ++i) paste_byte(held_[i]);
  return Step::Restart;
}

InputDecoder::Step InputDecoder::step_escape(uint8_t byte) {
  size_t n = held_size_;
  if (n == 2) {
    switch (byte) {
      case '[':
      case 'O':
        return Step::More;
      case '\r':
        key(pc_keys::kAltEnter);
        return Step::Done;
      case '\t':
        key(pc_keys::kAltTab);
        return Step::Done;
      case 8:
      case 127:
        key(pc_keys::kAltBackspace);
        return Step::Done;
      default:
        break;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      key(pc_keys::alt(byte));
      return Step::Done;
    }
    key(pc_keys::kEsc);  // Esc, then a key of its own
    return Step::Restart;
  }
  if (held_[1] == 'O') {
    // SS3: an optional modifier (ESC O 5 P) and a final byte.
    if (byte == ';' || (byte >= '0' && byte <= '9')) return Step::More;
    if (!is_final(byte)) return Step::Restart;
    finish_ss3();
    return Step::Done;
  }
  // CSI.
  if (n >= 3 && held_[2] == 'M' && (n > 3 || byte == 'M')) {
    // X10 mouse report: ESC [ M and three bytes, each value + 32.
    if (n < 6) return Step::More;
    mouse_report(held_[3] - 32, held_[4] - 32, held_[5] - 32, false, false);
    return Step::Done;
  }
  if (n == 3 && byte == '[') return Step::More;  // Linux console F1-F5: ESC [ [ A-E
  if (n == 4 && held_[2] == '[') {
    if (byte >= 'A' && byte <= 'E') key(pc_keys::function(byte - 'A' + 1, {}));
    return is_final(byte) ? Step::Done : Step::Restart;
  }
  if (is_parameter(byte) || is_intermediate(byte)) {
    // rxvt ends a shifted VT220 key with $ (ESC [ 2 3 $), which is otherwise
    // an intermediate byte.
    bool rxvt_shift = byte == '$' && held_[n - 2] >= '0' && held_[n - 2] <= '9' &&
                      held_[2] >= '0' && held_[2] <= '9';
    if (!rxvt_shift) return Step::More;
  } else if (!is_final(byte)) {
    return Step::Restart;
  }
  finish_csi();
  return Step::Done;
}

void InputDecoder::finish_ss3() {
  uint8_t final = held_[held_size_ - 1];
  Parameters p = parse_parameters(&held_[2], held_size_ - 3);
  Modifiers mods = pc_keys::from_xterm(p.count > 0 ? p.values[p.count - 1] : 0);
  if (uint16_t word = letter_key(final, mods)) return key(word);
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with the arrows
    mods.ctrl = true;
    return key(letter_key(uint8_t(final - 'a' + 'A'), mods));
  }
  key(keypad_key(final));
}

void InputDecoder::finish_csi() {
  uint8_t final = held_[held_size_ - 1];
  size_t body = held_size_ - 3;  // between ESC [ and the final byte
  Parameters p = parse_parameters(&held_[2], body);
  if (p.marker == '<') {
    if ((final == 'M' || final == 'm') && p.count >= 3 && !p.intermediates) {
      mouse_report(p.values[0], p.values[1], p.values[2], final == 'm', true);
    }
    return;
  }
  if (p.marker != 0 || (p.intermediates && final != '$')) return;  // answers, not keys
  Modifiers mods = pc_keys::from_xterm(p.get(1, 1));
  switch (final) {
    case '~':
      if (p.get(0, 0) == kPasteStart && p.count == 1) {
        pasting_ = true;
        pasted_cr_ = false;
        return;
      }
      if (p.get(0, 0) == 27) {  // xterm modifyOtherKeys: ESC [ 27 ; mods ; char ~
        return key(pc_keys::character(uint32_t(p.get(2, 0)), mods));
      }
      return key(tilde_key(p.get(0, 0), mods));
    case '^':  // rxvt: Ctrl, Shift, Ctrl+Shift
    case '$':
    case '@':
      mods.ctrl = final != '$';
      mods.shift = final != '^';
      return key(tilde_key(p.get(0, 0), mods));
    case 'u':  // ESC [ char ; mods u
      return key(pc_keys::character(uint32_t(p.get(0, 0)), mods));
    case 'Z':
      return key(pc_keys::kShiftTab);
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt: Shift with the arrows
      return key(letter_key(uint8_t(final - 'a' + 'A'), mods));
    case 'M':  // urxvt mouse report: ESC [ b ; x ; y M, b + 32
      if (p.count >= 3) mouse_report(p.values[0] - 32, p.values[1], p.values[2], false, false);
      return;
    default:
      return key(letter_key(final, mods));
  }
}

void InputDecoder::mouse_report(int code, int x, int y, bool release, bool sgr) {
  if (code < 0 || (code & (64 | 128)) != 0) return;        // wheel and extra buttons
  static constexpr uint16_t kButtonBits[] = {1, 4, 2, 0};  // left, middle, right, none
  uint16_t bit = kButtonBits[code & 3];
  bool motion = (code & 32) != 0;
  if (!sgr && bit == 0 && !motion) {
    buttons_ = 0;  // X10 reports a release without saying which button
  } else if (release) {
    buttons_ &= uint16_t(~bit);
  } else if (motion && bit == 0) {
    buttons_ = 0;  // moving with no button held
  } else {
    buttons_ |= bit;
  }
  events_.push_back(InputEvent::mouse(std::max(x - 1, 0), std::max(y - 1, 0), buttons_));
}

}  // namespace korvex::host
