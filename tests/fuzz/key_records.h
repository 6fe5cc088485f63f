// KEYLIST.PUB records for the key-list fuzz targets: made from the input as
// they come, or as the key tools write them, or passing kseal's checks
// whatever their name limbs hold; and the terminal's entry for a record as
// the format has it.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "key_list_record.h"
#include "voice/key_list.h"
#include "voice/key_record.h"

namespace korvex::fuzz {

inline void put_word(std::string& record, size_t index, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) record[index * 4 + i] = char(uint8_t(value >> (8 * i)));
}

inline uint32_t word_at(const std::string& record, size_t index) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  return voice::record_word({bytes, record.size()}, index);
}

inline int limb_count_of(const std::string& record) {
  return int(word_at(record, voice::kLimbCountOffset / 4) & 0xFFFF);
}

// A record kseal accepts, keeping the name limbs and public key it holds:
// the magic, the limb count, the identifier of the key and the check word
// over the key, the name limbs and W[88].
inline void make_acceptable(std::string& record, int limbs) {
  using namespace keytools;
  put_word(record, 0, kRecordMagic);
  put_word(record, kLimbCountWord, uint32_t(limbs));
  PublicKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(record[kPublicKeyWord * 4 + i]);
  const KeyIdentifier id = key_identifier(key);
  put_word(record, kIdentifierLowWord, id.low);
  put_word(record, kIdentifierHighWord, id.high);
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  crypto_generichash_update(&state, bytes + kPublicKeyWord * 4, kPublicKeyBytes);
  crypto_generichash_update(&state, bytes + size_t(limbs - voice::kNameLimbs) * 4,
                            size_t(voice::kNameLimbs) * 4);
  crypto_generichash_update(&state, bytes + kLimbCountWord * 4, 4);
  uint8_t hash[crypto_generichash_BYTES];
  crypto_generichash_final(&state, hash, sizeof hash);
  put_word(record, kCheckWord,
           uint32_t(hash[0]) | uint32_t(hash[1]) << 8 | uint32_t(hash[2]) << 16 |
               uint32_t(hash[3]) << 24);
}

// One record from the input: a byte that leaves the record's bytes as they
// come, makes it a record of the key tools for a name the input gives (when
// they take the name), or makes it pass kseal's checks; then the bytes (a
// record cut short at the input's end). `tool_name` is the name of a key
// tools' record, else empty.
inline std::string record_from(FuzzInput& in, std::string& tool_name) {
  const uint8_t how = in.byte();
  std::string record = in.take(voice::kKeyRecordBytes);
  tool_name.clear();
  if (record.size() < voice::kKeyRecordBytes) return record;
  const int sizes[] = {64, 96, 128};
  const int key_size = sizes[how / 4 % 3];
  if (how % 4 == 1) {
    const std::string name = in.take(1 + in.byte() % keytools::kMaxNameLength);
    if (keytools::name_problem(name).empty()) {
      keytools::PublicKey key{};
      for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(record[i]);
      const keytools::KeyListRecord made = keytools::make_key_list_record(name, key_size, key);
      record.assign(made.begin(), made.end());
      tool_name = name;
    }
  } else if (how % 4 == 2) {
    make_acceptable(record, keytools::limbs_of_key_size(key_size));
  }
  return record;
}

inline std::string hex_part(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03X", unsigned(value & 0xFFFF));
  return text;
}

// The entry the terminal lists for a record it can read: the name, blanks
// to 36 characters, the identifier right-aligned in 8, a blank, the size.
inline std::string entry_text(const std::string& name, const std::string& record) {
  const int limbs = limb_count_of(record);
  const int key_size = limbs == 43 ? 64 : limbs == 86 ? 128 : 96;
  const std::string id = hex_part(word_at(record, 2)) + hex_part(word_at(record, 1));
  std::string text = name;
  text.resize(voice::kNameDigits, ' ');
  return text + std::string(8 - id.size(), ' ') + id + " " + std::to_string(key_size);
}

}  // namespace korvex::fuzz
