/*
 * Trims and upper-cases text and converts numbers to and from it for the dialogs. Decimal output
 * rests on one routine that has the toolbox fill a fixed field, and the narrower forms widen or
 * pad around it.
 */
#include "ui/conversions.h"

#include <cctype>

namespace korvex::ui {

std::string trim_spaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of nothing but spaces ends here; `substr` would throw with `npos` as its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper_case(std::string text) {
  for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
  return text;
}

namespace {
std::string trim_left(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}
}  // namespace

std::string long_to_text(drivers::Toolbox& tb, uint32_t value) {
  // Ten places are enough for the largest 32-bit value, 4294967295.
  std::string field(10, ' ');
  tb.format_decimal(value, field);
  return trim_left(field);
}

std::string int_to_text(drivers::Toolbox& tb, int16_t value) {
  // The sign is extended but the text is unsigned, so -1 gives "4294967295".
  return long_to_text(tb, uint32_t(int32_t(value)));
}

std::string number_tag(drivers::Toolbox& tb, int16_t value) {
  std::string digits = int_to_text(tb, value);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits + "|";
}

int16_t hex_to_int(const std::string& text) {
  uint32_t value = 0;  // wraps like the 32-bit register it models
  for (char ch : trim_left(text)) {
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else {
      // In "0X3F8" the value is still 0 at the X, so it is skipped; in "3F8h" it is 1016 at the h,
      // which ends the number.
      if (value > 0) break;
      continue;
    }
    value = value * 16 + uint32_t(digit);
  }
  return int16_t(uint16_t(value & 0xFFFF));
}

void parse_number(drivers::Toolbox& tb, const std::string& text, uint32_t& value32,
                  int16_t& value16) {
  value32 = tb.parse_first_number(int(text.size()), text);
  value16 = value32 < 32767 ? int16_t(value32) : int16_t(0);
}

}  // namespace korvex::ui
