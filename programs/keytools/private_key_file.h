// PRIVATE.KEY: the X25519 secret key sealed under a pass phrase. 164 bytes,
// integers little-endian:
//   0   7  magic "KVXPRIV"
//   7   1  version 1
//   8   4  key size (64, 96 or 128), as listed with the public key
//   12  8  Argon2id operations limit
//   20  8  Argon2id memory limit in bytes
//   28  16 salt
//   44  24 nonce
//   68  32 the public key
//   100 48 crypto_secretbox of the 32-byte secret key under the key that
//          crypto_pwhash (Argon2id 1.3, the limits and salt above) makes of
//          the pass phrase
//   148 16 check: BLAKE2b-128 of bytes 0-147, so a damaged file is told
//          apart from a wrong pass phrase
// The file is written owner-only (0600).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "key_list_record.h"
#include "secret_bytes.h"

namespace korvex::keytools {

constexpr size_t kPrivateKeyFileBytes = 164;
constexpr size_t kSecretKeyBytes = 32;
constexpr uint8_t kPrivateKeyVersion = 1;

// How hard the pass phrase is to guess: Argon2id's limits. The file keeps
// the limits it was sealed with, so a file sealed at any cost libsodium
// allows (keygen's earlier default, "interactive", included) still opens.
struct PassPhraseCost {
  uint64_t opslimit = 0;
  uint64_t memlimit = 0;
};
// A new key's cost: libsodium's MODERATE limits (256 MiB, 3 passes; about
// a second). The file lives long and is open to offline guessing.
PassPhraseCost default_pass_phrase_cost();
// "moderate" (the default), "sensitive" (1 GiB), or "minimal" (the least
// libsodium allows: for tests only, never offered to a user). False for
// any other name.
bool pass_phrase_cost(std::string_view name, PassPhraseCost& cost);
// Whether a cost is below the default (a key for tests).
bool below_default_cost(PassPhraseCost cost);

// The file for a key pair. Empty, with the reason in `problem`, when the
// key could not be made from the phrase (not enough memory).
std::vector<uint8_t> seal_private_key(std::span<const uint8_t> secret_key,
                                      const PublicKey& public_key, int key_size,
                                      std::string_view phrase, PassPhraseCost cost,
                                      std::string& problem);

// A private key file as read, before its pass phrase is known.
struct PrivateKeyFile {
  bool valid = false;
  std::string problem;  // why not, when not valid
  int key_size = 0;
  PassPhraseCost cost;
  PublicKey public_key{};
  std::array<uint8_t, kPrivateKeyFileBytes> bytes{};
};
PrivateKeyFile read_private_key_file(std::span<const uint8_t> bytes);

enum class OpenKey { kOpened, kWrongPhrase, kFailed };
// Opens the secret key with `phrase` into `secret_key` (32 bytes). kFailed,
// with the reason in `problem`, when the phrase could not be tried (not
// enough memory) or the secret key does not belong to the public key.
OpenKey open_private_key(const PrivateKeyFile& file, std::string_view phrase,
                         SecretBytes& secret_key, std::string& problem);

}  // namespace korvex::keytools
