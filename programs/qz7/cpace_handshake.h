// Key agreement between the two sides of a secure call: CPace on
// ristretto255, keyed by the 98 key-stream values both sides hold.
//
// Generator G = ristretto255 point from BLAKE2b-512("KORVEX-QZ7 CPace" ||
// the 98 key-stream bytes || "serial line"). Each side draws a fresh secret
// scalar y for every call and sends Y = y*G in its hello; both compute
// K = y*Y(peer), refusing a peer point that is not a valid encoding or that
// gives the identity. Nothing a listener sees tells it the key stream, and a
// side that guesses it wrongly learns only that its one guess failed.
//
// Hello body (38 bytes, then the frame check): version 1, role 'O' or 'A',
// the sender's line speed proposal in bits per second (32-bit
// little-endian), Y (32 bytes).
//
// ISK = BLAKE2b-256("KORVEX-QZ7 ISK" || O's hello body || A's hello body ||
// K), the bodies without their checks. From the ISK (crypto_kdf, context
// "qz7 keys"): subkey 1 = O's confirmation tag, 2 = A's, 3 = the sealing key
// from O to A, 4 = from A to O. A side sends its tag (a `confirm` frame) as
// soon as it has the ISK and takes the call up when the peer's tag equals
// the one it computes; a different tag means that the two sides did not
// reach the same ISK: different key streams, or a hello changed on the way.
// The words the users read aloud are made from the ISK too
// (read_aloud_words.h).
#pragma once

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sealed_packets.h"

namespace korvex::qz7 {

constexpr size_t kKeyStreamBytes = 98;
constexpr size_t kConfirmTagBytes = 32;
constexpr size_t kIskBytes = crypto_kdf_KEYBYTES;

class CpaceHandshake {
 public:
  // Draws the ephemeral secret; `key_stream` holds kKeyStreamBytes values.
  CpaceHandshake(std::span<const uint8_t> key_stream, bool originator, uint32_t line_bps);
  ~CpaceHandshake();
  CpaceHandshake(const CpaceHandshake&) = delete;
  CpaceHandshake& operator=(const CpaceHandshake&) = delete;

  // Our hello, framed.
  std::vector<uint8_t> hello_frame() const;

  enum class PeerHello { taken, own_role, bad };
  // The peer's hello frame (check already held). `own_role`: a hello with
  // our own role (our own bytes echoed back), to be passed over. `bad`, with
  // the reason: an unknown version or a point refused.
  PeerHello take_peer_hello(std::span<const uint8_t> frame, std::string& why);
  bool has_peer() const { return have_peer_; }
  // The hello body taken from the peer (for telling a repeat of it).
  const std::vector<uint8_t>& peer_hello_body() const { return peer_body_; }

  // After take_peer_hello: our confirmation tag, framed, and whether a
  // peer's `confirm` frame carries the tag its side must send.
  std::vector<uint8_t> confirm_frame() const;
  bool peer_confirms(std::span<const uint8_t> frame) const;

  // The lower of the two line speed proposals.
  uint32_t agreed_line_bps() const { return agreed_bps_; }
  const uint8_t* send_key() const { return send_key_; }
  const uint8_t* receive_key() const { return receive_key_; }
  // The shared secret: the call key the read-aloud words are made of.
  std::span<const uint8_t, kIskBytes> isk() const {
    return std::span<const uint8_t, kIskBytes>(isk_);
  }

 private:
  std::vector<uint8_t> hello_body() const;

  bool originator_;
  uint32_t line_bps_;
  uint8_t generator_[crypto_core_ristretto255_BYTES];
  uint8_t secret_[crypto_core_ristretto255_SCALARBYTES];
  uint8_t point_[crypto_core_ristretto255_BYTES];
  bool have_peer_ = false;
  std::vector<uint8_t> peer_body_;
  uint32_t agreed_bps_ = 0;
  uint8_t isk_[kIskBytes] = {};
  uint8_t own_tag_[kConfirmTagBytes] = {};
  uint8_t peer_tag_[kConfirmTagBytes] = {};
  uint8_t send_key_[kSealKeyBytes] = {};
  uint8_t receive_key_[kSealKeyBytes] = {};
};

}  // namespace korvex::qz7
