// The KEYLIST.PUB record the key tools write for a public key: 708 bytes,
// 177 unsigned 32-bit little-endian words W[0] ... W[176]:
//   W[0]         magic 0x3158564B ("KVX1" as bytes);
//   W[1], W[2]   the identifier, 12 bits each: W[1] from bytes 0-1 and W[2]
//                from bytes 2-3 (little-endian) of the BLAKE2b-256 hash of
//                the public key, each masked to 0xFFF;
//   W[3..10]     the X25519 public key, 32 bytes as they are;
//   W[11]        check: the first 4 bytes of the BLAKE2b-256 hash of the
//                public key (32 bytes), the 21 name limbs (84 bytes, as
//                stored) and W[88] (4 bytes);
//   W[88]        the limb count L in its low half: 43, 64 or 86 for a key
//                size of 64, 96 or 128;
//   W[L-21..L-1] the name limbs: the name's character codes as digits in
//                base 128 from the first character down, then 127, zeros up
//                to 36 digits, rewritten in base 4096 (most significant
//                limb last);
// every other byte is 0. The terminal reads the limb count, the name limbs
// and the identifier (voice/key_record.h); the rest is the key tools' own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "voice/key_record.h"

namespace korvex::keytools {

constexpr uint32_t kRecordMagic = 0x3158564B;
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kMaxNameLength = voice::kNameDigits - 1;
constexpr size_t kIdentifierLowWord = 1;
constexpr size_t kIdentifierHighWord = 2;
constexpr size_t kPublicKeyWord = 3;
constexpr size_t kCheckWord = 11;
constexpr size_t kLimbCountWord = voice::kLimbCountOffset / 4;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;
using KeyListRecord = std::array<uint8_t, voice::kKeyRecordBytes>;

// Empty when `name` can be a key's name (1 to 35 printable ASCII
// characters), else why not.
std::string name_problem(std::string_view name);

// 64 -> 43, 96 -> 64, 128 -> 86; 0 for any other size.
int limbs_of_key_size(int key_size);

// The 21 name limbs, least significant first (name_problem must be empty).
std::array<uint32_t, voice::kNameLimbs> name_limbs(std::string_view name);

// W[1] and W[2] of a public key's record.
struct KeyIdentifier {
  uint32_t low = 0;   // W[1]
  uint32_t high = 0;  // W[2]
};
KeyIdentifier key_identifier(const PublicKey& key);

// The record of a key (name_problem empty, key size 64, 96 or 128).
KeyListRecord make_key_list_record(std::string_view name, int key_size, const PublicKey& key);

// A record checked before a key is sealed for it: the magic, a limb count of
// the three sizes, the identifier and the check word must all hold.
struct CheckedRecord {
  bool valid = false;
  std::string problem;  // why not, when not valid
  int key_size = 0;
  PublicKey public_key{};
  voice::KeyRecord listed;  // as the terminal lists it
};
CheckedRecord check_key_list_record(std::span<const uint8_t> record);

}  // namespace korvex::keytools
