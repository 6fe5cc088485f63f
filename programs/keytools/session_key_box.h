// The wrapped session key that goes over the line: a block of 1 + KeySize
// bytes. Byte 0 is KeySize (64, 96 or 128); bytes 1 ... K + 48 hold
// crypto_box_seal of the K session-key bytes (K = 15, 23 or 31 for the
// three sizes) with the peer's X25519 public key; the rest up to KeySize are
// random padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "key_list_record.h"
#include "secret_bytes.h"

namespace korvex::keytools {

constexpr size_t kSealOverhead = 48;  // crypto_box_SEALBYTES
constexpr size_t kLargestBlock = 1 + 128;

// The block for `session_key` (exactly K bytes for `key_size`). Empty, with
// the reason in `problem`, when the key's length does not fit the size.
std::vector<uint8_t> seal_session_key(std::span<const uint8_t> session_key, const PublicKey& key,
                                      int key_size, std::string& problem);

// The session-key length K a block carries: 15, 23 or 31; 0, with the
// reason in `problem`, when the block does not have the shape of one.
int block_key_length(std::span<const uint8_t> block, std::string& problem);

// The K session-key bytes of a block sealed for the key pair. False, with
// the reason in `problem` and `session_key` empty, when the block was
// damaged or sealed for another key.
bool unseal_session_key(std::span<const uint8_t> block, const PublicKey& public_key,
                        const SecretBytes& secret_key, SecretBytes& session_key,
                        std::string& problem);

}  // namespace korvex::keytools
