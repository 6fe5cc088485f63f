/*
 * Wraps a session key for a peer's public key in a block whose size depends only on the key size,
 * and unwraps it with the matching pair. The first byte gives the key size, from which both
 * directions work out the session key's length, so the padding needs no marker. Unsealing runs
 * block_key_length first and relies on its shape check for the later reads.
 */
#include "session_key_box.h"

#include <sodium.h>

#include <utility>

#include "voice/key_record.h"

namespace korvex::keytools {

static_assert(crypto_box_SEALBYTES == kSealOverhead);

std::vector<uint8_t> seal_session_key(std::span<const uint8_t> session_key, const PublicKey& key,
                                      int key_size, std::string& problem) {
  if (limbs_of_key_size(key_size) == 0) {
    problem = "the key size " + std::to_string(key_size) + " is not 64, 96 or 128";
    return {};
  }
  const size_t length = size_t(voice::session_key_length(key_size));
  if (session_key.size() != length) {
    problem = "a " + std::to_string(key_size) + "-byte key takes a session key of " +
              std::to_string(length) + " bytes, not " + std::to_string(session_key.size());
    return {};
  }
  std::vector<uint8_t> block(1 + size_t(key_size));
  block[0] = uint8_t(key_size);
  if (crypto_box_seal(&block[1], session_key.data(), length, key.data()) != 0) {
    problem = "the public key cannot be used";
    return {};
  }
  // For size 64 this is 1 + 15 + 48 = 64 of 65 bytes, leaving 1 to fill; for size 128 it is 80 of
  // 129, leaving 49.
  const size_t sealed = 1 + length + kSealOverhead;
  randombytes_buf(&block[sealed], block.size() - sealed);
  return block;
}

int block_key_length(std::span<const uint8_t> block, std::string& problem) {
  if (block.empty()) {
    problem = "the sealed key is empty";
    return 0;
  }
  const int size = block[0];
  if (limbs_of_key_size(size) == 0) {
    problem = "it is not a sealed key (its length byte is " + std::to_string(size) + ")";
    return 0;
  }
  // This exact match is what lets unseal_session_key read the box from byte 1 without a bounds
  // check of its own.
  if (block.size() != 1 + size_t(size)) {
    problem = "the sealed key should have " + std::to_string(1 + size) + " bytes but has " +
              std::to_string(block.size());
    return 0;
  }
  return voice::session_key_length(size);
}

bool unseal_session_key(std::span<const uint8_t> block, const PublicKey& public_key,
                        const SecretBytes& secret_key, SecretBytes& session_key,
                        std::string& problem) {
  // Cleared before any check, so that no failure leaves an earlier key in place.
  session_key.clear();
  const int length = block_key_length(block, problem);
  if (length == 0) return false;
  if (secret_key.size() != crypto_box_SECRETKEYBYTES) {
    problem = "the secret key is not usable";
    return false;
  }
  // Decrypts into a local buffer, which wipes itself on failure; the caller's key is set only once
  // the box has opened.
  SecretBytes opened{size_t(length)};
  if (crypto_box_seal_open(opened.data(), &block[1], size_t(length) + kSealOverhead,
                           public_key.data(), secret_key.data()) != 0) {
    problem = "the session key was not sealed for this key, or it was damaged on the way";
    return false;
  }
  session_key = std::move(opened);
  return true;
}

}  // namespace korvex::keytools
