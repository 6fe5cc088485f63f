/*
 * Seals a secret key under a pass phrase into one fixed-size block of bytes, and opens such a
 * block again. Sealing stores the salt, nonce and Argon2id cost beside the encrypted key, so
 * opening needs only the block and the phrase. Opening takes two steps: read_private_key_file
 * checks the form and limits without a phrase, then open_private_key can be tried on its result
 * with one phrase after another. Both directions share the offsets below, so a changed offset
 * makes existing files unreadable.
 */
#include "private_key_file.h"

#include <sodium.h>

#include <cstring>

namespace korvex::keytools {

namespace {

constexpr char kMagic[] = "KVXPRIV";
constexpr size_t kMagicBytes = 7;
constexpr size_t kVersionAt = 7;
constexpr size_t kKeySizeAt = 8;
constexpr size_t kOpsAt = 12;
constexpr size_t kMemAt = 20;
// From here each offset follows from the one before: salt at 28, nonce at 28 + 16 = 44, public key
// at 68, box at 100, check at 148, end at 164.
constexpr size_t kSaltAt = 28;
constexpr size_t kNonceAt = kSaltAt + crypto_pwhash_SALTBYTES;
constexpr size_t kPublicAt = kNonceAt + crypto_secretbox_NONCEBYTES;
constexpr size_t kBoxAt = kPublicAt + kPublicKeyBytes;
constexpr size_t kBoxBytes = crypto_secretbox_MACBYTES + kSecretKeyBytes;
constexpr size_t kCheckAt = kBoxAt + kBoxBytes;
constexpr size_t kCheckBytes = 16;
static_assert(kCheckAt + kCheckBytes == kPrivateKeyFileBytes);
static_assert(crypto_box_SECRETKEYBYTES == kSecretKeyBytes);
static_assert(crypto_box_PUBLICKEYBYTES == kPublicKeyBytes);
static_assert(crypto_secretbox_KEYBYTES == 32);

// Least significant byte first, whatever the machine's own order: 96 in 4 bytes becomes 60 00 00
// 00 in hex.
void put(uint8_t* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint64_t get(const uint8_t* at, size_t bytes) {
  uint64_t value = 0;
  // Starts at the last byte, the most significant; testing before the decrement lets the unsigned
  // index stop at 0 without wrapping.
  for (size_t i = bytes; i-- > 0;) value = value << 8 | at[i];
  return value;
}

// Hashes everything before the check itself, without a key, so damage shows before a phrase is
// asked for.
void file_check(const uint8_t* file, uint8_t* check) {
  crypto_generichash(check, kCheckBytes, file, kCheckAt, nullptr, 0);
}

// Applied to sealing and reading alike: the cost in a file decides how much memory and time
// opening it takes, so it is bounded before Argon2id runs.
bool cost_allowed(PassPhraseCost cost) {
  return cost.opslimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN &&
         cost.opslimit <= crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE &&
         cost.memlimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN &&
         cost.memlimit <= crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE;
}

// The secretbox key of a phrase; false when Argon2id could not run.
bool phrase_key(std::string_view phrase, const uint8_t* salt, PassPhraseCost cost,
                SecretBytes& key) {
  key = SecretBytes(crypto_secretbox_KEYBYTES);
  return crypto_pwhash(key.data(), key.size(), phrase.data(), phrase.size(), salt, cost.opslimit,
                       size_t(cost.memlimit), crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

PassPhraseCost default_pass_phrase_cost() {
  return {crypto_pwhash_argon2id_OPSLIMIT_MODERATE, crypto_pwhash_argon2id_MEMLIMIT_MODERATE};
}

bool pass_phrase_cost(std::string_view name, PassPhraseCost& cost) {
  if (name == "moderate") {
    cost = default_pass_phrase_cost();
  } else if (name == "sensitive") {
    cost = {crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE, crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE};
  } else if (name == "minimal") {
    cost = {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
  } else {
    return false;
  }
  return true;
}

// One lower limit is enough to count as below, even if the other is higher.
bool below_default_cost(PassPhraseCost cost) {
  const PassPhraseCost least = default_pass_phrase_cost();
  return cost.opslimit < least.opslimit || cost.memlimit < least.memlimit;
}

std::vector<uint8_t> seal_private_key(std::span<const uint8_t> secret_key,
                                      const PublicKey& public_key, int key_size,
                                      std::string_view phrase, PassPhraseCost cost,
                                      std::string& problem) {
  // An empty result means failure. The key size is stored as given, so the caller must pass 64, 96
  // or 128, or read_private_key_file will refuse the file.
  if (secret_key.size() != kSecretKeyBytes || !cost_allowed(cost)) {
    problem = "the key or the cost is out of range";
    return {};
  }
  std::vector<uint8_t> file(kPrivateKeyFileBytes, 0);
  std::memcpy(file.data(), kMagic, kMagicBytes);
  file[kVersionAt] = kPrivateKeyVersion;
  put(&file[kKeySizeAt], uint64_t(key_size), 4);
  put(&file[kOpsAt], cost.opslimit, 8);
  put(&file[kMemAt], cost.memlimit, 8);
  randombytes_buf(&file[kSaltAt], crypto_pwhash_SALTBYTES);
  randombytes_buf(&file[kNonceAt], crypto_secretbox_NONCEBYTES);
  std::memcpy(&file[kPublicAt], public_key.data(), kPublicKeyBytes);
  SecretBytes key;
  if (!phrase_key(phrase, &file[kSaltAt], cost, key)) {
    problem = "not enough memory to protect the key with the pass phrase";
    return {};
  }
  crypto_secretbox_easy(&file[kBoxAt], secret_key.data(), kSecretKeyBytes, &file[kNonceAt],
                        key.data());
  // Must come last, since it covers every field written above.
  file_check(file.data(), &file[kCheckAt]);
  return file;
}

PrivateKeyFile read_private_key_file(std::span<const uint8_t> bytes) {
  PrivateKeyFile file;
  // The size is compared first; every fixed offset used below relies on it.
  if (bytes.size() != kPrivateKeyFileBytes || std::memcmp(bytes.data(), kMagic, kMagicBytes) != 0) {
    file.problem = "it is not a private key file of these key tools";
    return file;
  }
  // Tested before the check, so a file of another version is reported as that and not as damaged.
  if (bytes[kVersionAt] != kPrivateKeyVersion) {
    file.problem = "it is of version " + std::to_string(bytes[kVersionAt]) +
                   "; this program reads " + std::to_string(kPrivateKeyVersion);
    return file;
  }
  uint8_t check[kCheckBytes];
  file_check(bytes.data(), check);
  if (sodium_memcmp(check, &bytes[kCheckAt], kCheckBytes) != 0) {
    file.problem = "it is damaged (its check does not match)";
    return file;
  }
  file.key_size = int(get(&bytes[kKeySizeAt], 4));
  file.cost = {get(&bytes[kOpsAt], 8), get(&bytes[kMemAt], 8)};
  if (limbs_of_key_size(file.key_size) == 0 || !cost_allowed(file.cost)) {
    file.problem = "its key size or pass phrase limits are out of range";
    return file;
  }
  std::memcpy(file.public_key.data(), &bytes[kPublicAt], kPublicKeyBytes);
  // The whole file is kept because open_private_key takes the salt, nonce and box from this copy.
  std::memcpy(file.bytes.data(), bytes.data(), kPrivateKeyFileBytes);
  file.valid = true;
  return file;
}

OpenKey open_private_key(const PrivateKeyFile& file, std::string_view phrase,
                         SecretBytes& secret_key, std::string& problem) {
  if (!file.valid) {
    problem = file.problem;
    return OpenKey::kFailed;
  }
  SecretBytes key;
  if (!phrase_key(phrase, &file.bytes[kSaltAt], file.cost, key)) {
    problem = "not enough memory to try the pass phrase";
    return OpenKey::kFailed;
  }
  secret_key = SecretBytes(kSecretKeyBytes);
  // A failed authentication tag is reported as a wrong phrase, with `problem` left alone, so the
  // caller may ask again.
  if (crypto_secretbox_open_easy(secret_key.data(), &file.bytes[kBoxAt], kBoxBytes,
                                 &file.bytes[kNonceAt], key.data()) != 0) {
    secret_key.clear();
    return OpenKey::kWrongPhrase;
  }
  // The stored public key lies outside the encrypted box, so it is compared with the one derived
  // from the opened secret key. A mismatch is kFailed, as another phrase would not help.
  PublicKey derived{};
  if (crypto_scalarmult_base(derived.data(), secret_key.data()) != 0 ||
      sodium_memcmp(derived.data(), file.public_key.data(), kPublicKeyBytes) != 0) {
    secret_key.clear();
    problem = "its secret key does not belong to its public key";
    return OpenKey::kFailed;
  }
  return OpenKey::kOpened;
}

}  // namespace korvex::keytools
