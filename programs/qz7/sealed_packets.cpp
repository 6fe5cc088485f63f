/*
 * Seals typed payloads into authenticated frames and opens them again, each object keeping its own
 * copy of one direction's key and wiping it on destruction. The counter drives both halves: the
 * sealer raises it before each packet and writes it in clear, and the opener rebuilds the nonce
 * from it, then compares it with the last one taken. A sealer's counter must not go back under the
 * same key, since that would reuse a nonce.
 */
#include "sealed_packets.h"

#include <cstring>

#include "line_frames.h"

namespace korvex::qz7 {
namespace {

void nonce_of(uint64_t counter, uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES]) {
  std::memset(nonce, 0, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  for (int i = 0; i < 8; ++i) nonce[i] = uint8_t(counter >> (8 * i));
}

}  // namespace

PacketSealer::PacketSealer(const uint8_t key[kSealKeyBytes]) {
  std::memcpy(key_, key, kSealKeyBytes);
}

PacketSealer::~PacketSealer() {
  sodium_memzero(key_, sizeof key_);
}

std::vector<uint8_t> PacketSealer::seal(PacketType type, std::span<const uint8_t> payload) {
  // An overlong payload is cut, not refused. The limit is 255 - 8 - 1 - 16 = 230 bytes, so the
  // body length fits its single byte; a 28-byte payload gives a body of 53 and a frame of 57.
  if (payload.size() > kMaxPayloadBytes) payload = payload.first(kMaxPayloadBytes);
  ++counter_;
  const size_t body = 8 + 1 + payload.size() + kSealTagBytes;
  std::vector<uint8_t> frame{kMarker0, kMarker1, uint8_t(FrameKind::sealed), uint8_t(body)};
  for (int i = 0; i < 8; ++i) frame.push_back(uint8_t(counter_ >> (8 * i)));
  std::vector<uint8_t> plain;
  plain.reserve(1 + payload.size());
  plain.push_back(uint8_t(type));
  plain.insert(plain.end(), payload.begin(), payload.end());
  // The resize may move the buffer, so it comes before any pointer into the frame is taken.
  frame.resize(kSealedHeaderBytes + plain.size() + kSealTagBytes);
  uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  nonce_of(counter_, nonce);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(frame.data() + kSealedHeaderBytes, &written,
                                             plain.data(), plain.size(), frame.data(),
                                             kSealedHeaderBytes, nullptr, nonce, key_);
  sodium_memzero(plain.data(), plain.size());
  return frame;
}

PacketOpener::PacketOpener(const uint8_t key[kSealKeyBytes]) {
  std::memcpy(key_, key, kSealKeyBytes);
}

PacketOpener::~PacketOpener() {
  sodium_memzero(key_, sizeof key_);
}

bool PacketOpener::decrypt(std::span<const uint8_t> frame, std::vector<uint8_t>& plain,
                           uint64_t& counter) const {
  // The minimum size is tested first, so that frame[3] is read only when it exists.
  if (frame.size() < kFrameHeaderBytes + kMinSealedBodyBytes ||
      frame.size() != kFrameHeaderBytes + frame[3] || frame_kind(frame) != FrameKind::sealed) {
    return false;
  }
  counter = 0;
  for (int i = 0; i < 8; ++i) counter |= uint64_t(frame[4 + size_t(i)]) << (8 * i);
  uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  nonce_of(counter, nonce);
  const size_t sealed = frame.size() - kSealedHeaderBytes;
  plain.resize(sealed - kSealTagBytes);
  unsigned long long got = 0;
  // At least one plain byte must come out, because open() reads the type from plain[0].
  return crypto_aead_xchacha20poly1305_ietf_decrypt(
             plain.data(), &got, nullptr, frame.data() + kSealedHeaderBytes, sealed, frame.data(),
             kSealedHeaderBytes, nonce, key_) == 0 &&
         got >= 1;
}

PacketOpener::Result PacketOpener::open(std::span<const uint8_t> frame, PacketType& type,
                                        std::vector<uint8_t>& payload) {
  std::vector<uint8_t> plain;
  uint64_t counter = 0;
  if (!decrypt(frame, plain, counter)) return Result::forged;
  // Gaps are allowed, going back is not: after 2, counter 5 is taken and a late 3 is then refused.
  // last_ moves only once the tag holds, so a forged counter cannot push it ahead and shut out
  // real packets.
  if (counter <= last_) return Result::replayed;
  last_ = counter;
  type = PacketType(plain[0]);
  payload.assign(plain.begin() + 1, plain.end());
  sodium_memzero(plain.data(), plain.size());
  return Result::opened;
}

bool PacketOpener::opens(std::span<const uint8_t> frame) const {
  std::vector<uint8_t> plain;
  uint64_t counter = 0;
  const bool ok = decrypt(frame, plain, counter) && counter > last_;
  if (!plain.empty()) sodium_memzero(plain.data(), plain.size());
  return ok;
}

}  // namespace korvex::qz7
