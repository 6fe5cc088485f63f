// Conversions between numbers and text used by the dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/screen_toolbox.h"

namespace korvex::ui {

// Without the spaces at both ends (other blanks are kept).
std::string trim_spaces(const std::string& text);
// In upper case (ASCII letters).
std::string upper_case(std::string text);

// Decimal text of the value taken as unsigned, without spaces.
std::string long_to_text(drivers::Toolbox& tb, uint32_t value);
// The value sign-extended to 32 bits, then as long_to_text.
std::string int_to_text(drivers::Toolbox& tb, int16_t value);
// At least three digits, zero-padded on the left, then "|": 7 gives "007|".
std::string number_tag(drivers::Toolbox& tb, int16_t value);

// The hexadecimal number in the text. Before the first non-zero digit any
// other character is skipped ("0X3F8" is 0x3F8); after it one ends the
// number. The result is the low 16 bits as a signed value (FFFF gives -1).
int16_t hex_to_int(const std::string& text);

// The first run of decimal digits: value32 as read (modulo 2^32), value16 the
// same when it is below 32767 and 0 otherwise. No digits give 0 and 0.
void parse_number(drivers::Toolbox& tb, const std::string& text, uint32_t& value32,
                  int16_t& value16);

}  // namespace korvex::ui
