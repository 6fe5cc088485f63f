// Number routines of the toolbox.
#include <algorithm>
#include <cstring>

#include "drivers/bignum.h"
#include "drivers/screen_toolbox.h"

namespace korvex::drivers {

namespace {
constexpr int kFieldWidth = 10;

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Writes digits from index 9 leftwards, so 255 in base 16 puts "FF" at 8 and 9. Characters left of
// the number are not cleared: the caller passes a blank field. Ten places hold the largest 32-bit
// value in base 10.
void format_in_field(uint32_t value, uint32_t base, std::string& field) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (field.size() < size_t(kFieldWidth)) field.resize(kFieldWidth, ' ');
  int pos = kFieldWidth - 1;
  // The body runs once even for 0, which therefore prints as "0".
  do {
    field[pos--] = kDigits[value % base];
    value /= base;
  } while (value != 0 && pos >= 0);
}
}  // namespace

int Toolbox::parse_number_list(std::span<int16_t> destination, std::string_view text, int length) {
  length = std::clamp(length, 0, int(text.size()));
  int count = 0;
  uint8_t value = 0;  // accumulated in 8 bits
  auto store = [&] {
    if (size_t(count) < destination.size()) destination[count++] = value;
    value = 0;
  };
  for (int i = 0; i < length; ++i) {
    const char ch = text[i];
    if (is_digit(ch)) {
      value = uint8_t(value * 10 + (ch - '0'));
    } else if (ch == ';') {
      store();
    }
  }
  if (value != 0) store();
  return count;
}

// Returns 0 when there is no digit; larger numbers wrap at 32 bits.
uint32_t Toolbox::parse_first_number(int length, const std::string& text) {
  length = std::clamp(length, 0, int(text.size()));
  int i = 0;
  while (i < length && !is_digit(text[i])) ++i;
  uint32_t value = 0;
  for (; i < length && is_digit(text[i]); ++i) value = value * 10 + uint32_t(text[i] - '0');
  return value;
}

void Toolbox::format_hex(uint32_t value, std::string& field) {
  format_in_field(value, 16, field);
}

void Toolbox::format_decimal(uint32_t value, std::string& field) {
  format_in_field(value, 10, field);
}

// Long division in place, with the least significant limb first. With limb base 10000, {5, 1}
// (10005) divided by 2 becomes {5002, 0}, remainder 1. The caller keeps remainder * limb_base +
// limb within 32 bits.
uint32_t bignum_div_small(std::span<uint32_t> limbs, uint32_t divisor, uint32_t limb_base) {
  if (divisor == 0) return 0;  // nothing sensible to divide by; the number is left alone
  uint32_t remainder = 0;
  for (size_t i = limbs.size(); i-- > 0;) {
    const uint32_t v = remainder * limb_base + limbs[i];
    limbs[i] = v / divisor;
    remainder = v % divisor;
  }
  return remainder & 0xFFFF;
}

uint32_t Toolbox::bignum_div_small(std::span<uint32_t> limbs, uint32_t divisor,
                                   uint32_t limb_base) {
  return drivers::bignum_div_small(limbs, divisor, limb_base);
}

void Toolbox::copy_longs(const uint32_t* source, uint32_t* destination, int count) {
  if (count <= 0) return;
  // The ranges may overlap.
  std::memmove(destination, source, size_t(count) * sizeof(uint32_t));
}

std::string Toolbox::hex_text(uint16_t value) {
  std::string field(kFieldWidth, ' ');
  format_hex(value, field);
  // A digit is always found, since 0 is written as "0".
  return field.substr(field.find_first_not_of(' '));
}

}  // namespace korvex::drivers
