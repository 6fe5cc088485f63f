// One public key of KEYLIST.PUB: a record of 708 bytes read as 177 unsigned
// 32-bit little-endian words W[0] ... W[176]. The terminal reads only three
// things from it:
//   - the limb count L, the 16-bit value at byte 352 (low half of W[88]):
//     43 means a 64-byte key, 86 a 128-byte key, anything else 96;
//   - W[L-21] ... W[L-1], 21 limbs of 12 bits (base 4096, most significant
//     last) that, rewritten in base 128, spell the owner's name from the most
//     significant digit down (a digit 127 ends it);
//   - the low 16 bits of W[2] and W[1], the key's identifier.
// The key tools write the rest of the record (the key itself).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex::voice {

constexpr size_t kKeyRecordBytes = 708;
constexpr size_t kKeyRecordWords = kKeyRecordBytes / 4;
constexpr size_t kLimbCountOffset = 352;
constexpr int kNameLimbs = 21;
constexpr uint32_t kLimbBase = 4096;
constexpr uint32_t kNameBase = 128;
constexpr uint32_t kNameEnd = 127;
// The most characters a name can hold: 21 limbs of 12 bits are 36 digits of
// 7 bits, one of which ends a shorter name.
constexpr size_t kNameDigits = 36;

// Rewrites a number given as digits in base `from` (least significant
// first) in base `to`: leading zero digits dropped, then repeated division
// by `to` from the most significant digit down, each remainder the next
// output digit. Nothing left, or a single digit already below `to`: the
// digits as they are (without the leading zeros). At most 176 digits come
// out; a longer result keeps its 176 least significant digits.
std::vector<uint32_t> radix_convert(std::vector<uint32_t> digits, uint32_t from, uint32_t to);

// 128 -> 31, 96 -> 23, anything else -> 15.
int session_key_length(int key_size);
// 43 -> 64, 86 -> 128, anything else 96.
int key_size_of_limbs(int limbs);

struct KeyRecord {
  bool valid = false;
  std::string problem;     // why not, when not valid
  int limbs = 0;           // L
  int key_size = 0;        // 64, 96 or 128
  std::string name;        // the owner's name as the digits spell it
  std::string identifier;  // 6 characters, W[2]'s part first
};

// Reads a record of kKeyRecordBytes bytes. A limb count whose name limbs lie
// outside the record (L below 21 or above 177) makes it invalid.
KeyRecord read_key_record(std::span<const uint8_t> record);

// The list entry of a key: the name, spaces up to 36 characters, the
// identifier right-aligned in 8 characters, a space and the key size.
std::string key_entry_text(const KeyRecord& key);

// The 16-bit value at byte 352 and the words of a record (little-endian).
uint32_t record_word(std::span<const uint8_t> record, size_t index);

}  // namespace korvex::voice
