// Code page 437, the character set of the PC text screen, and its Unicode
// counterparts: for drawing the page in a UTF-8 terminal and for turning
// typed text back into PC characters.
#pragma once

#include <cstdint>
#include <optional>

namespace korvex::host {

// The glyph a PC shows for the code. 0 shows as a space; 1-31 and 127 are the
// pictures the video ROM draws for the control codes, not the controls.
char32_t cp437_to_unicode(uint8_t code);

// The code of a Unicode character, when code page 437 has it. ASCII maps to
// itself (controls included); the control-code pictures map to 1-31 and 127.
std::optional<uint8_t> unicode_to_cp437(char32_t ch);

// A printable ASCII stand-in for the code, for terminals without UTF-8:
// lines and corners become - | +, shades and blocks #, the rest of the
// upper half and the control pictures ?.
char cp437_to_ascii(uint8_t code);

}  // namespace korvex::host
