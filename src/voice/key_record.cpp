/*
 * Decodes a key record into the fields and the line of text shown in the list. read_key_record
 * checks the record size and the limb count before it takes the name limbs, then passes them
 * through radix_convert to get characters. Digit vectors hold the least significant digit first
 * throughout, so leading zeros sit at the back and the name is read from the back.
 */
#include "voice/key_record.h"

#include <algorithm>
#include <cstdio>

#include "drivers/bignum.h"

namespace korvex::voice {

namespace {

constexpr size_t kMostDigits = 176;

void drop_leading_zeros(std::vector<uint32_t>& digits) {
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
}

// Three digits is a minimum, not a limit: 5 gives "005" but 0x1234 gives "1234". An identifier
// made of two such parts has 6 to 8 characters, which fits the 8-wide column in key_entry_text.
std::string hex3(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03X", unsigned(value & 0xFFFF));
  return text;
}

}  // namespace

std::vector<uint32_t> radix_convert(std::vector<uint32_t> digits, uint32_t from, uint32_t to) {
  drop_leading_zeros(digits);
  // A target base below 2 must return here, since dividing by 1 would never shrink the number and
  // the loop would not end.
  if (digits.empty() || (digits.size() == 1 && digits[0] < to) || to < 2) return digits;
  std::vector<uint32_t> out;
  while (!digits.empty()) {
    // The quotient replaces the digits and the remainder is the next output digit. For {5, 1} in
    // base 4096, which is 4101, base 128 gives 5 and then 32.
    const uint32_t remainder = drivers::bignum_div_small(digits, to, from);
    if (out.size() < kMostDigits) out.push_back(remainder);
    drop_leading_zeros(digits);
  }
  drop_leading_zeros(out);
  return out;
}

int session_key_length(int key_size) {
  if (key_size == 128) return 31;
  if (key_size == 96) return 23;
  return 15;
}

int key_size_of_limbs(int limbs) {
  if (limbs == 43) return 64;
  if (limbs == 86) return 128;
  return 96;
}

uint32_t record_word(std::span<const uint8_t> record, size_t index) {
  const size_t at = index * 4;
  if (at + 4 > record.size()) return 0;
  return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
         uint32_t(record[at + 3]) << 24;
}

KeyRecord read_key_record(std::span<const uint8_t> record) {
  KeyRecord key;
  if (record.size() < kKeyRecordBytes) {
    key.problem = "the record is short";
    return key;
  }
  key.limbs = int(record[kLimbCountOffset]) | int(record[kLimbCountOffset + 1]) << 8;
  // A count of 21 starts the name at word 0 and 177 ends it at word 176, so each index in the loop
  // below lies inside the record.
  if (key.limbs < kNameLimbs || size_t(key.limbs) > kKeyRecordWords) {
    key.problem = "its limb count " + std::to_string(key.limbs) + " points outside the record";
    return key;
  }
  key.key_size = key_size_of_limbs(key.limbs);
  std::vector<uint32_t> limbs;
  for (int i = key.limbs - kNameLimbs; i < key.limbs; ++i) {
    limbs.push_back(record_word(record, size_t(i)));
  }
  // The limbs are meant to be below 4096; a larger one would carry into the
  // next in the division, so only its 12 bits count.
  for (uint32_t& limb : limbs) limb &= kLimbBase - 1;
  const std::vector<uint32_t> digits = radix_convert(limbs, kLimbBase, kNameBase);
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == kNameEnd) break;
    key.name += char(digits[i]);
  }
  key.identifier = hex3(record_word(record, 2)) + hex3(record_word(record, 1));
  key.valid = true;
  return key;
}

std::string key_entry_text(const KeyRecord& key) {
  std::string text = key.name;
  if (text.size() < kNameDigits) text.resize(kNameDigits, ' ');
  std::string id = key.identifier;
  if (id.size() < 8) id.insert(0, 8 - id.size(), ' ');
  return text + id + " " + std::to_string(key.key_size);
}

}  // namespace korvex::voice
