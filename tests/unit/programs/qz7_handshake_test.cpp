/*
 * Runs two CpaceHandshake objects against each other in memory, one as originator and one as
 * answerer, and checks what they agree on. exchange() swaps the hellos first; the isk, the send
 * and receive keys, the line speed and the confirm frames are compared after it. A differing key
 * stream shows up in the confirm frames, while a malformed hello is refused at once and leaves the
 * handshake able to take a good one.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cpace_handshake.h"
#include "line_frames.h"
#include "read_aloud_words.h"

namespace korvex::qz7 {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7 * i modulo 256, so one seed gives both sides the same stream: seed 3 starts
// 3, 10, 17.
std::array<uint8_t, kKeyStreamBytes> key_stream(uint8_t seed) {
  std::array<uint8_t, kKeyStreamBytes> k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(seed + 7 * i);
  return k;
}

Bytes span_bytes(std::span<const uint8_t> s) {
  return Bytes(s.begin(), s.end());
}

// Both hellos exchanged; true when both were taken.
bool exchange(CpaceHandshake& o, CpaceHandshake& a) {
  std::string why;
  // O's hello goes first, and && stops there if A refuses it, so O is then given no hello.
  return a.take_peer_hello(o.hello_frame(), why) == CpaceHandshake::PeerHello::taken &&
         o.take_peer_hello(a.hello_frame(), why) == CpaceHandshake::PeerHello::taken;
}

TEST(qz7Handshake, SameKeyStreamAgreesAndConfirmsBothWays) {
  CpaceHandshake o(key_stream(3), true, 57600);
  CpaceHandshake a(key_stream(3), false, 4800);
  ASSERT_TRUE(exchange(o, a));
  EXPECT_EQ(span_bytes(o.isk()), span_bytes(a.isk()));
  EXPECT_EQ(read_aloud_words(o.isk()), read_aloud_words(a.isk()));
  EXPECT_TRUE(a.peer_confirms(o.confirm_frame()));
  EXPECT_TRUE(o.peer_confirms(a.confirm_frame()));
  // A tag is bound to its side: O's own tag reflected back does not pass.
  EXPECT_FALSE(o.peer_confirms(o.confirm_frame()));
  // The lower of the two speeds, 57600 and 4800, wins on both sides.
  EXPECT_EQ(o.agreed_line_bps(), 4800u);
  EXPECT_EQ(a.agreed_line_bps(), 4800u);
  const Bytes o_send(o.send_key(), o.send_key() + kSealKeyBytes);
  const Bytes a_send(a.send_key(), a.send_key() + kSealKeyBytes);
  // The keys are crossed: what one side seals with, the other opens with.
  EXPECT_EQ(o_send, Bytes(a.receive_key(), a.receive_key() + kSealKeyBytes));
  EXPECT_EQ(a_send, Bytes(o.receive_key(), o.receive_key() + kSealKeyBytes));
  EXPECT_NE(o_send, a_send);
}

TEST(qz7Handshake, DifferentKeyStreamsFailConfirmationOnBothSides) {
  auto other = key_stream(3);
  other[97] ^= 1;
  CpaceHandshake o(key_stream(3), true, 9600);
  CpaceHandshake a(other, false, 9600);
  // The hellos are still taken although the streams differ in one bit: a wrong key comes to light
  // only in what follows.
  ASSERT_TRUE(exchange(o, a));
  EXPECT_NE(span_bytes(o.isk()), span_bytes(a.isk()));
  EXPECT_NE(read_aloud_words(o.isk()), read_aloud_words(a.isk()));
  EXPECT_FALSE(a.peer_confirms(o.confirm_frame()));
  EXPECT_FALSE(o.peer_confirms(a.confirm_frame()));
}

TEST(qz7Handshake, FreshSecretsEveryCall) {
  CpaceHandshake o1(key_stream(9), true, 9600);
  CpaceHandshake a1(key_stream(9), false, 9600);
  CpaceHandshake o2(key_stream(9), true, 9600);
  CpaceHandshake a2(key_stream(9), false, 9600);
  ASSERT_TRUE(exchange(o1, a1));
  ASSERT_TRUE(exchange(o2, a2));
  EXPECT_NE(o1.hello_frame(), o2.hello_frame());
  EXPECT_NE(span_bytes(o1.isk()), span_bytes(o2.isk()));
  // Each call reads its own words (equal by chance once in 2^32 calls).
  EXPECT_EQ(read_aloud_words(o1.isk()), read_aloud_words(a1.isk()));
  EXPECT_EQ(read_aloud_words(o2.isk()), read_aloud_words(a2.isk()));
  EXPECT_NE(read_aloud_words(o1.isk()), read_aloud_words(o2.isk()));
  // The hello carries nothing of the key stream itself: no run of 8 of its
  // bytes appears in it.
  const auto stream = key_stream(9);
  const Bytes hello = o1.hello_frame();
  for (size_t at = 0; at + 8 <= stream.size(); ++at) {
    EXPECT_EQ(std::search(hello.begin(), hello.end(), stream.begin() + long(at),
                          stream.begin() + long(at) + 8),
              hello.end())
        << "key stream bytes " << at << "..." << at + 7 << " appear in the hello";
  }
}

// A's hello with its point (bytes 6..37 of the body) or another byte
// replaced.
Bytes forged_hello(const CpaceHandshake& a, size_t at, const Bytes& with) {
  const Bytes frame = a.hello_frame();
  // Only the body between header and check is changed, and a new check is made over it, so a
  // refusal comes from the changed field and not from a broken frame.
  Bytes body(frame.begin() + kFrameHeaderBytes, frame.end() - kFrameCheckBytes);
  std::copy(with.begin(), with.end(), body.begin() + long(at));
  return make_checked_frame(FrameKind::hello, body);
}

TEST(qz7Handshake, RefusesBadHellos) {
  if (sodium_init() < 0) GTEST_SKIP();
  CpaceHandshake a(key_stream(5), false, 9600);
  // A canonical encoding that is not on the group (non-square), found by
  // search: ristretto255 refuses most random strings.
  Bytes off_group(32, 0);
  // A canonical encoding is even when read low byte first, so only even values are tried: an odd
  // one would be refused for its sign, not for being off the group.
  for (uint8_t b = 2;; b += 2) {
    off_group[0] = b;
    if (crypto_core_ristretto255_is_valid_point(off_group.data()) == 0) break;
  }
  Bytes non_canonical(32, 0xFF);
  // Read low byte first this is 2^255 - 1, above the field prime 2^255 - 19, so it is no canonical
  // encoding.
  non_canonical[31] = 0x7F;
  const struct {
    const char* name;
    size_t at;
    Bytes with;
    CpaceHandshake::PeerHello expect;
  } cases[] = {
      {"identity point", 6, Bytes(32, 0), CpaceHandshake::PeerHello::bad},
      {"non-canonical point", 6, non_canonical, CpaceHandshake::PeerHello::bad},
      {"point off the group", 6, off_group, CpaceHandshake::PeerHello::bad},
      {"another version", 0, {2}, CpaceHandshake::PeerHello::bad},
      {"no role", 1, {'X'}, CpaceHandshake::PeerHello::bad},
      {"our own role echoed", 1, {'O'}, CpaceHandshake::PeerHello::own_role},
  };
  for (const auto& c : cases) {
    CpaceHandshake o(key_stream(5), true, 9600);
    std::string why;
    EXPECT_EQ(o.take_peer_hello(forged_hello(a, c.at, c.with), why), c.expect) << c.name;
    EXPECT_FALSE(o.has_peer()) << c.name;
    // own_role is a result apart from bad, and only bad has to give a reason here.
    if (c.expect == CpaceHandshake::PeerHello::bad) {
      EXPECT_FALSE(why.empty()) << c.name;
    }
    // The real hello is still taken afterwards.
    EXPECT_EQ(o.take_peer_hello(a.hello_frame(), why), CpaceHandshake::PeerHello::taken) << c.name;
  }
}

}  // namespace
}  // namespace korvex::qz7
