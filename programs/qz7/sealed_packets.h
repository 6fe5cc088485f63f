// Sealed packets: what the two sides say to each other once the key is
// agreed, each one encrypted and authenticated with XChaCha20-Poly1305.
//
// A sealed packet is a frame of kind `sealed` (line_frames.h) whose body is
//   0-7   counter, 64-bit little-endian: 1 for a direction's first packet,
//         one more for each after it
//   8..   ciphertext of (type byte, payload), then the 16-byte tag
// The nonce is the counter's 8 bytes followed by 16 zero bytes; the
// associated data is the frame's first 12 bytes (marker, kind, length,
// counter), so none of them can be changed unnoticed. Each direction has its
// own key, so a nonce never comes twice under one key.
//
// The receiver takes a packet only when it opens and its counter is above
// the last one taken: a replayed, reordered, altered or truncated packet is
// refused and never delivered.
#pragma once

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvex::qz7 {

constexpr size_t kSealKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kSealTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t kSealedHeaderBytes = 4 + 8;
// The longest payload a packet carries (its body is at most 255 bytes).
constexpr size_t kMaxPayloadBytes = 255 - 8 - 1 - kSealTagBytes;
// Bytes a packet takes on the line beyond its payload.
constexpr size_t kPacketOverheadBytes = kSealedHeaderBytes + 1 + kSealTagBytes;

enum class PacketType : uint8_t {
  voice = 1,       // codec frames, one after another
  turn = 2,        // the talker hands the turn over
  keep_alive = 3,  // nothing to say, still here
  end = 4,         // the call ends
  end_ack = 5,     // the end was heard: the sender sends nothing more
};

class PacketSealer {
 public:
  explicit PacketSealer(const uint8_t key[kSealKeyBytes]);
  ~PacketSealer();
  PacketSealer(const PacketSealer&) = delete;
  PacketSealer& operator=(const PacketSealer&) = delete;

  // The whole frame; payload at most kMaxPayloadBytes.
  std::vector<uint8_t> seal(PacketType type, std::span<const uint8_t> payload);
  uint64_t counter() const { return counter_; }

 private:
  uint8_t key_[kSealKeyBytes];
  uint64_t counter_ = 0;  // the last one used
};

class PacketOpener {
 public:
  explicit PacketOpener(const uint8_t key[kSealKeyBytes]);
  ~PacketOpener();
  PacketOpener(const PacketOpener&) = delete;
  PacketOpener& operator=(const PacketOpener&) = delete;

  enum class Result { opened, forged, replayed };
  // A whole sealed frame as FrameReader gives it. On `opened` the type and
  // payload are set and the counter is remembered.
  Result open(std::span<const uint8_t> frame, PacketType& type, std::vector<uint8_t>& payload);
  // Whether the frame opens under this key, without taking it.
  bool opens(std::span<const uint8_t> frame) const;

 private:
  bool decrypt(std::span<const uint8_t> frame, std::vector<uint8_t>& plain,
               uint64_t& counter) const;

  uint8_t key_[kSealKeyBytes];
  uint64_t last_ = 0;  // the last counter taken
};

}  // namespace korvex::qz7
