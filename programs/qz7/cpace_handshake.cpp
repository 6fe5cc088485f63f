/*
 * Runs one side's part of the key agreement: the constructor turns the key stream into a generator
 * and a fresh public point, and hello_frame sends that point. take_peer_hello then does the rest
 * in one go, from the shared point through the ISK to both tags and both sealing keys.
 * confirm_frame and peer_confirms only use what it left in the members, so they come after it.
 */
#include "cpace_handshake.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "line_frames.h"

namespace korvex::qz7 {
namespace {

constexpr uint8_t kVersion = 1;
// kHelloBodyBytes counts the frame check too; without it 1 + 1 + 4 + 32 = 38 bytes remain, just
// what hello_body builds.
constexpr size_t kHelloBytes = kHelloBodyBytes - kFrameCheckBytes;
constexpr char kGeneratorLabel[] = "KORVEX-QZ7 CPace";
constexpr char kChannelId[] = "serial line";
constexpr char kIskLabel[] = "KORVEX-QZ7 ISK";
// crypto_kdf reads exactly crypto_kdf_CONTEXTBYTES (8) characters and no terminator; the extra
// byte is only there for the literal's closing zero.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "qz7 keys";

// Numbered by role and direction, not by "own" and "peer", so that both sides derive the same four
// values. The numbers are part of the protocol.
enum Subkey : uint64_t { kTagO = 1, kTagA = 2, kSealOtoA = 3, kSealAtoO = 4 };

}  // namespace

CpaceHandshake::CpaceHandshake(std::span<const uint8_t> key_stream, bool originator,
                               uint32_t line_bps)
    : originator_(originator), line_bps_(line_bps) {
  // sodium_init gives 1 when the library was already set up, so only a negative result is a
  // failure. It has to come before the random scalar is drawn.
  if (sodium_init() < 0) std::abort();
  uint8_t hash[crypto_core_ristretto255_HASHBYTES];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof hash);
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(kGeneratorLabel),
                            sizeof kGeneratorLabel - 1);
  crypto_generichash_update(&state, key_stream.data(), key_stream.size());
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(kChannelId),
                            sizeof kChannelId - 1);
  crypto_generichash_final(&state, hash, sizeof hash);
  crypto_core_ristretto255_from_hash(generator_, hash);
  sodium_memzero(hash, sizeof hash);
  sodium_memzero(&state, sizeof state);
  // A random scalar is never 0, and G is never the identity (from_hash
  // gives it only for a hash no one can find), so y*G is a valid point.
  do {
    crypto_core_ristretto255_scalar_random(secret_);
  } while (crypto_scalarmult_ristretto255(point_, secret_, generator_) != 0);
}

// Wipes what is secret or derived from a secret. point_ and peer_body_ are left, as both cross the
// line in the clear.
CpaceHandshake::~CpaceHandshake() {
  sodium_memzero(generator_, sizeof generator_);
  sodium_memzero(secret_, sizeof secret_);
  sodium_memzero(isk_, sizeof isk_);
  sodium_memzero(own_tag_, sizeof own_tag_);
  sodium_memzero(peer_tag_, sizeof peer_tag_);
  sodium_memzero(send_key_, sizeof send_key_);
  sodium_memzero(receive_key_, sizeof receive_key_);
}

std::vector<uint8_t> CpaceHandshake::hello_body() const {
  std::vector<uint8_t> body{kVersion, uint8_t(originator_ ? 'O' : 'A')};
  // Lowest byte first: 9600 (0x2580) goes out as 80 25 00 00.
  for (int i = 0; i < 4; ++i) body.push_back(uint8_t(line_bps_ >> (8 * i)));
  body.insert(body.end(), point_, point_ + sizeof point_);
  return body;
}

std::vector<uint8_t> CpaceHandshake::hello_frame() const {
  return make_checked_frame(FrameKind::hello, hello_body());
}

CpaceHandshake::PeerHello CpaceHandshake::take_peer_hello(std::span<const uint8_t> frame,
                                                          std::string& why) {
  // The body must hold at least kHelloBytes, since first() is undefined on a shorter span. It also
  // cuts off the frame check, which must stay out of the ISK.
  const std::span<const uint8_t> body = frame_body(frame).first(kHelloBytes);
  if (body[0] != kVersion) {
    why = "it is of version " + std::to_string(body[0]) + ", not " + std::to_string(kVersion);
    return PeerHello::bad;
  }
  const uint8_t own_role = originator_ ? 'O' : 'A';
  if (body[1] == own_role) return PeerHello::own_role;
  if (body[1] != (originator_ ? 'A' : 'O')) {
    why = "it names no role";
    return PeerHello::bad;
  }
  const uint8_t* peer_point = body.data() + 6;
  uint8_t shared[crypto_core_ristretto255_BYTES];
  // The multiplication fails when the product is the identity, a result that would not depend on
  // this side's secret at all.
  if (crypto_core_ristretto255_is_valid_point(peer_point) != 1 ||
      crypto_scalarmult_ristretto255(shared, secret_, peer_point) != 0) {
    why = "its key share is not a valid point";
    return PeerHello::bad;
  }
  uint32_t peer_bps = 0;
  for (int i = 0; i < 4; ++i) peer_bps |= uint32_t(body[2 + size_t(i)]) << (8 * i);
  // No member has changed before this point, so a hello that was refused or passed over leaves the
  // state as it was. Both sides take the minimum, so 9600 against 2400 gives 2400 on each.
  agreed_bps_ = std::min(line_bps_, peer_bps);
  peer_body_.assign(body.begin(), body.end());

  const std::vector<uint8_t> own = hello_body();
  // O's body is hashed first on both sides: O puts its own first, A the peer's. Ordering by own
  // and peer would give each side a different ISK.
  const std::vector<uint8_t>& first = originator_ ? own : peer_body_;
  const std::vector<uint8_t>& second = originator_ ? peer_body_ : own;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof isk_);
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(kIskLabel),
                            sizeof kIskLabel - 1);
  crypto_generichash_update(&state, first.data(), first.size());
  crypto_generichash_update(&state, second.data(), second.size());
  crypto_generichash_update(&state, shared, sizeof shared);
  crypto_generichash_final(&state, isk_, sizeof isk_);
  sodium_memzero(shared, sizeof shared);
  sodium_memzero(&state, sizeof state);

  crypto_kdf_derive_from_key(own_tag_, sizeof own_tag_, originator_ ? kTagO : kTagA, kKdfContext,
                             isk_);
  crypto_kdf_derive_from_key(peer_tag_, sizeof peer_tag_, originator_ ? kTagA : kTagO, kKdfContext,
                             isk_);
  // The choices mirror each other: O sends with subkey 3 and A receives with subkey 3, while
  // subkey 4 serves the way back.
  crypto_kdf_derive_from_key(send_key_, sizeof send_key_, originator_ ? kSealOtoA : kSealAtoO,
                             kKdfContext, isk_);
  crypto_kdf_derive_from_key(receive_key_, sizeof receive_key_, originator_ ? kSealAtoO : kSealOtoA,
                             kKdfContext, isk_);
  have_peer_ = true;
  return PeerHello::taken;
}

std::vector<uint8_t> CpaceHandshake::confirm_frame() const {
  return make_checked_frame(FrameKind::confirm, {own_tag_, sizeof own_tag_});
}

bool CpaceHandshake::peer_confirms(std::span<const uint8_t> frame) const {
  // Without have_peer_, a frame would be compared with the initial contents of peer_tag_ instead
  // of a derived tag. The size test keeps the comparison inside the body, and sodium_memcmp takes
  // the same time wherever the tags differ.
  const std::span<const uint8_t> body = frame_body(frame);
  return have_peer_ && body.size() >= kConfirmTagBytes &&
         sodium_memcmp(body.data(), peer_tag_, kConfirmTagBytes) == 0;
}

}  // namespace korvex::qz7
