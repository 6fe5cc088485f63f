/*
 * Builds and checks the fixed-size public key records of the key list. make_key_list_record fills
 * a zeroed record from a name, a key size and a key; check_key_list_record recomputes the derived
 * words from the stored bytes and compares them. Both use the same helpers for the check word, the
 * identifier and the limb count, so a change to one of these makes existing records fail the
 * check. The hashes carry no secret key: they show damage, not who made the record.
 */
#include "key_list_record.h"

#include <sodium.h>

#include <vector>

namespace korvex::keytools {

namespace {

void put_word(KeyListRecord& record, size_t index, uint32_t value) {
  // Lowest byte first on any machine: 0x3158564B is stored as 4B 56 58 31.
  for (size_t i = 0; i < 4; ++i) record[index * 4 + i] = uint8_t(value >> (8 * i));
}

std::array<uint8_t, crypto_generichash_BYTES> hash_of_key(const PublicKey& key) {
  std::array<uint8_t, crypto_generichash_BYTES> hash{};
  crypto_generichash(hash.data(), hash.size(), key.data(), key.size(), nullptr, 0);
  return hash;
}

// The check word over the public key, the name limbs and W[88], as stored
// in `record` with limb count `limbs`.
uint32_t check_word(std::span<const uint8_t> record, int limbs) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  crypto_generichash_update(&state, record.data() + kPublicKeyWord * 4, kPublicKeyBytes);
  crypto_generichash_update(&state, record.data() + size_t(limbs - voice::kNameLimbs) * 4,
                            size_t(voice::kNameLimbs) * 4);
  crypto_generichash_update(&state, record.data() + kLimbCountWord * 4, 4);
  std::array<uint8_t, crypto_generichash_BYTES> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return uint32_t(hash[0]) | uint32_t(hash[1]) << 8 | uint32_t(hash[2]) << 16 |
         uint32_t(hash[3]) << 24;
}

}  // namespace

std::string name_problem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxNameLength) {
    return "the name has " + std::to_string(name.size()) + " characters; at most " +
           std::to_string(kMaxNameLength) + " fit";
  }
  for (const char c : name) {
    // Where char is signed, bytes above 127 are negative and caught by the first test. 127 itself
    // must stay out because it marks the end of a name.
    if (c < 32 || c > 126) return "the name may hold printable ASCII characters only";
  }
  return "";
}

int limbs_of_key_size(int key_size) {
  if (key_size == 64) return 43;
  if (key_size == 96) return 64;
  if (key_size == 128) return 86;
  return 0;
}

std::array<uint32_t, voice::kNameLimbs> name_limbs(std::string_view name) {
  // Digits least significant first: the first character is the top digit.
  std::vector<uint32_t> digits(voice::kNameDigits, 0);
  // Filled from the top down: "AB" puts 65 in digit 35, 66 in digit 34 and the end mark 127 in
  // digit 33, and the rest stay 0. A name longer than the digits would run past the front, hence
  // the length rule in name_problem.
  size_t at = voice::kNameDigits;
  for (const char c : name) digits[--at] = uint32_t(uint8_t(c));
  if (at > 0) digits[--at] = voice::kNameEnd;
  const std::vector<uint32_t> converted =
      voice::radix_convert(digits, voice::kNameBase, voice::kLimbBase);
  std::array<uint32_t, voice::kNameLimbs> limbs{};
  // The 36 digits of 7 bits and the 21 limbs of 12 bits both make 252 bits, so the value fits;
  // limbs the conversion does not supply stay 0.
  for (size_t i = 0; i < converted.size() && i < limbs.size(); ++i) limbs[i] = converted[i];
  return limbs;
}

KeyIdentifier key_identifier(const PublicKey& key) {
  const auto hash = hash_of_key(key);
  // Hash bytes 34 12 make 0x1234, of which the mask keeps 0x234.
  return {(uint32_t(hash[0]) | uint32_t(hash[1]) << 8) & 0xFFF,
          (uint32_t(hash[2]) | uint32_t(hash[3]) << 8) & 0xFFF};
}

KeyListRecord make_key_list_record(std::string_view name, int key_size, const PublicKey& key) {
  KeyListRecord record{};
  // An unsupported size gives 0 here, and the name's word index below would then be negative;
  // callers must pass 64, 96 or 128.
  const int limbs = limbs_of_key_size(key_size);
  put_word(record, 0, kRecordMagic);
  const KeyIdentifier id = key_identifier(key);
  put_word(record, kIdentifierLowWord, id.low);
  put_word(record, kIdentifierHighWord, id.high);
  for (size_t i = 0; i < kPublicKeyBytes; ++i) record[kPublicKeyWord * 4 + i] = key[i];
  put_word(record, kLimbCountWord, uint32_t(limbs));
  const auto limb_values = name_limbs(name);
  for (int i = 0; i < voice::kNameLimbs; ++i) {
    put_word(record, size_t(limbs - voice::kNameLimbs + i), limb_values[size_t(i)]);
  }
  // Comes last because it hashes the key, name and limb count as they already stand in the record.
  put_word(record, kCheckWord, check_word(record, limbs));
  return record;
}

CheckedRecord check_key_list_record(std::span<const uint8_t> record) {
  CheckedRecord checked;
  // Checked first, since everything below reads at fixed offsets.
  if (record.size() != voice::kKeyRecordBytes) {
    checked.problem = "the record is not " + std::to_string(voice::kKeyRecordBytes) + " bytes";
    return checked;
  }
  if (voice::record_word(record, 0) != kRecordMagic) {
    checked.problem = "it is not a key of these key tools";
    return checked;
  }
  const uint32_t limb_word = voice::record_word(record, kLimbCountWord);
  const int limbs = int(limb_word);
  const int key_size = voice::key_size_of_limbs(limbs);
  // The count must survive conversion to a key size and back. This precedes check_word, which
  // turns the count into an offset.
  if (limb_word > 0xFFFF || limbs_of_key_size(key_size) != limbs) {
    checked.problem = "its limb count " + std::to_string(limb_word) + " is not 43, 64 or 86";
    return checked;
  }
  if (voice::record_word(record, kCheckWord) != check_word(record, limbs)) {
    checked.problem = "its check word does not match (the record is damaged)";
    return checked;
  }
  for (size_t i = 0; i < kPublicKeyBytes; ++i) {
    checked.public_key[i] = record[kPublicKeyWord * 4 + i];
  }
  const KeyIdentifier id = key_identifier(checked.public_key);
  // The check word does not cover the two identifier words, so they are compared with a fresh hash
  // of the key.
  if (voice::record_word(record, kIdentifierLowWord) != id.low ||
      voice::record_word(record, kIdentifierHighWord) != id.high) {
    checked.problem = "its identifier does not belong to its key (the record is damaged)";
    return checked;
  }
  checked.listed = voice::read_key_record(record);
  if (!checked.listed.valid) {
    checked.problem = checked.listed.problem;
    return checked;
  }
  checked.key_size = key_size;
  // Set only after all checks pass. A refused record may already have public_key or listed filled
  // in, so callers must look at `valid` first.
  checked.valid = true;
  return checked;
}

}  // namespace korvex::keytools
