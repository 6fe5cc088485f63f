// The BIOS key words of a PC keyboard (US layout), scan code << 8 |
// character, for the keys a terminal can report. An extended key (function
// and cursor keys, Alt combinations) has character 0. Zero means the PC has
// no such key.
#pragma once

#include <cstdint>

namespace korvex::host::pc_keys {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta); meta
// counts as Alt. Missing or 0 means none.
Modifiers from_xterm(int parameter);

constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kCtrlEnter = 0x1C0A;
constexpr uint16_t kAltEnter = 0x1C00;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kAltBackspace = 0x0E00;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kAltTab = 0xA500;

// A byte typed without Alt: ASCII characters and the control codes, which
// are Ctrl+letter except for Backspace (8 and 127), Tab, Ctrl-J (the
// Ctrl-Enter of a PC) and Enter.
uint16_t typed(uint8_t ascii);
// Alt held with the key that types this ASCII character (Alt-X for x or X,
// 0x78-0x81 for the digit row, 0x82 for -, 0x83 for =).
uint16_t alt(uint8_t ascii);
// A character of another code page 437 code, typed as text.
inline uint16_t text(uint8_t code) {
  return code < 0x80 ? typed(code) : code;
}

// F1 to F12.
uint16_t function(int number, Modifiers mods);

enum class Edit { Home, Up, PgUp, Left, Centre, Right, End, Down, PgDn, Ins, Del };
uint16_t edit(Edit key, Modifiers mods);

// A character key reported with its modifiers (xterm's modifyOtherKeys and
// the CSI u form): Enter, Tab, Backspace, Esc and ASCII characters.
uint16_t character(uint32_t ch, Modifiers mods);

}  // namespace korvex::host::pc_keys
