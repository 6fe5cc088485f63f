/*
 * Turns terminal key reports into PC key words. The functions keep no state and return 0 where
 * they have no code. Most character keys go through scan_of(), which looks up the physical key, so
 * shifted and unshifted characters share a scan code. character() settles modifiers first, then
 * hands what remains to alt() or typed(). When several modifiers are held, Alt wins over Ctrl and
 * Ctrl over Shift.
 */
#include "host/terminal/pc_keys.h"

#include <array>

namespace korvex::host::pc_keys {

namespace {

// Scan code of the key that types each printable ASCII character, shifted or
// not (index = character - 0x20).
constexpr std::array<uint8_t, 95> kScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

uint8_t scan_of(uint8_t ascii) {
  // The range test keeps the index within the 95 entries; control codes, 127 and above give 0.
  return ascii >= 0x20 && ascii < 0x7F ? kScan[ascii - 0x20] : 0;
}

bool is_letter(uint32_t ch) {
  return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z';
}

// Scan codes per modifier: plain, Ctrl, Alt (Shift gives the plain code).
struct EditCodes {
  uint8_t plain, ctrl, alt;
};
// Indexed by the Edit value, so the rows must stay in the order of that enum.
constexpr EditCodes kEdit[] = {
    {0x47, 0x77, 0x97},  // Home
    {0x48, 0x8D, 0x98},  // Up
    {0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x73, 0x9B},  // Left
    {0x4C, 0x8F, 0x00},  // Centre (keypad 5)
    {0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x75, 0x9F},  // End
    {0x50, 0x91, 0xA0},  // Down
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x93, 0xA3},  // Del
};

}  // namespace

Modifiers from_xterm(int parameter) {
  // The parameter is one more than the bit mask: 6 gives 5, which is Shift and Ctrl.
  int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

uint16_t typed(uint8_t ascii) {
  switch (ascii) {
    case 0:
      return 0x0300;  // Ctrl-2 / Ctrl-@
    case 8:
    case 127:
      return kBackspace;
    case 9:
      return 0x0F09;
    case 10:
      return kCtrlEnter;
    case 13:
      return kEnter;
    case 27:
      return kEsc;
    case 28:
      return 0x2B1C;  // Ctrl-Backslash
    case 29:
      return 0x1B1D;  // Ctrl-]
    case 30:
      return 0x071E;  // Ctrl-6
    case 31:
      return 0x0C1F;  // Ctrl-minus
    default:
      break;
  }
  // Ctrl+letter codes count from 1 for A, so 3 looks up 'c' and gives 0x2E03. The switch must come
  // first, as it takes out 8, 9, 10 and 13.
  if (ascii < 27) return uint16_t(scan_of(uint8_t('a' + ascii - 1)) << 8 | ascii);
  if (ascii < 0x7F) return uint16_t(scan_of(ascii) << 8 | ascii);
  return 0;
}

uint16_t alt(uint8_t ascii) {
  uint8_t scan = scan_of(ascii);
  if (scan == 0) return 0;
  if (scan == 0x39) return 0x3920;                                        // Alt-Space types a space
  // Alt-1 turns scan 0x02 into 0x7800; a shifted character such as ! gives the same word.
  if (scan >= 0x02 && scan <= 0x0D) return uint16_t((scan + 0x76) << 8);  // the digit row
  return uint16_t(scan << 8);
}

uint16_t function(int number, Modifiers mods) {
  if (number >= 1 && number <= 10) {
    // Each modifier has its own run of ten consecutive codes: Ctrl-F3 is 0x5E + 2, giving 0x6000.
    int base = mods.alt ? 0x68 : mods.ctrl ? 0x5E : mods.shift ? 0x54 : 0x3B;
    return uint16_t((base + number - 1) << 8);
  }
  if (number == 11 || number == 12) {
    int base = mods.alt ? 0x8B : mods.ctrl ? 0x89 : mods.shift ? 0x87 : 0x85;
    return uint16_t((base + number - 11) << 8);
  }
  return 0;
}

uint16_t edit(Edit key, Modifiers mods) {
  const EditCodes& codes = kEdit[int(key)];
  return uint16_t((mods.alt ? codes.alt : mods.ctrl ? codes.ctrl : codes.plain) << 8);
}

uint16_t character(uint32_t ch, Modifiers mods) {
  switch (ch) {
    case 13:
      return mods.alt ? kAltEnter : mods.ctrl ? kCtrlEnter : kEnter;
    case 9:
      return mods.alt ? kAltTab : mods.ctrl ? 0x9400 : mods.shift ? kShiftTab : typed(9);
    case 8:
    case 127:
      return mods.alt ? kAltBackspace : mods.ctrl ? 0x0E7F : kBackspace;
    case 27:
      return mods.alt ? 0x0100 : kEsc;
    default:
      break;
  }
  // Must precede the casts to uint8_t below, which would otherwise fold a large code point onto an
  // unrelated ASCII key.
  if (ch < 0x20 || ch >= 0x7F) return 0;
  if (mods.alt) return alt(uint8_t(ch));
  // Either case gives the same control code: c and C both become 3.
  if (mods.ctrl && is_letter(ch)) return typed(uint8_t((ch | 0x20) - 'a' + 1));
  if (mods.shift && ch >= 'a' && ch <= 'z') return typed(uint8_t(ch - 0x20));
  return typed(uint8_t(ch));
}

}  // namespace korvex::host::pc_keys
