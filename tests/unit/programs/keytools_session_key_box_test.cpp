/*
 * Seals short session keys to libsodium public keys, opens them again, and checks the round trip,
 * the random padding and the refusals. Each test generates its own key pair, and most walk the
 * size table, make a patterned key of the matching length and hand the sealed block, intact or
 * altered, to the unsealing call. The fixture initialises libsodium before a test body runs, so
 * key pairs have to be created inside the bodies, not as globals.
 */
#include "session_key_box.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace korvex::keytools {
namespace {

struct KeyPair {
  // The buffer gets its full size here because crypto_box_keypair writes through a bare pointer
  // and cannot grow it.
  KeyPair() : secret(crypto_box_SECRETKEYBYTES) {
    crypto_box_keypair(public_key.data(), secret.data());
  }
  PublicKey public_key{};
  SecretBytes secret;
};

class KeytoolsSessionKeyBox : public ::testing::Test {
 protected:
  // sodium_init returns 1 when the library is already initialised, as it is for later tests in the
  // same process, so only a negative result is a failure.
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
  static std::vector<uint8_t> key_of(size_t length) {
    std::vector<uint8_t> key(length);
    // The subtraction wraps modulo 256: i = 19 gives 4 and i = 20 gives 247. As 13 is odd, no
    // value repeats within the lengths used here.
    for (size_t i = 0; i < length; ++i) key[i] = uint8_t(251 - 13 * i);
    return key;
  }
};

// Each length is a quarter of the key size less one: 64 / 4 - 1 = 15, 96 / 4 - 1 = 23, 128 / 4 - 1
// = 31.
const struct {
  int key_size;
  size_t length;
} kSizes[] = {{64, 15}, {96, 23}, {128, 31}};

TEST_F(KeytoolsSessionKeyBox, SealsAndOpensTheKeyForEverySize) {
  const KeyPair pair;
  for (const auto& s : kSizes) {
    SCOPED_TRACE(s.key_size);
    const std::vector<uint8_t> key = key_of(s.length);
    std::string problem;
    const std::vector<uint8_t> block = seal_session_key(key, pair.public_key, s.key_size, problem);
    // One size byte comes before key_size bytes, so size 64 makes a block of 65. An empty block
    // must stop the test before block[0] is read.
    ASSERT_EQ(block.size(), 1 + size_t(s.key_size)) << problem;
    EXPECT_EQ(block[0], s.key_size);
    EXPECT_EQ(size_t(block_key_length(block, problem)), s.length);
    const std::string text(block.begin(), block.end());
    // Both strings are built from iterator ranges, so a zero byte in the block does not cut the
    // search short.
    EXPECT_EQ(text.find(std::string(key.begin(), key.end())), std::string::npos);

    SecretBytes opened;
    ASSERT_TRUE(unseal_session_key(block, pair.public_key, pair.secret, opened, problem))
        << problem;
    EXPECT_EQ(std::vector<uint8_t>(opened.data(), opened.data() + opened.size()), key);

    // Each sealing is fresh.
    EXPECT_NE(seal_session_key(key, pair.public_key, s.key_size, problem), block);
  }
}

// The bytes after the sealed key carry nothing: random, so that nothing in
// the block stands out (zeros would show where the sealed key ends).
TEST_F(KeytoolsSessionKeyBox, ThePaddingAfterTheSealedKeyIsRandom) {
  const KeyPair pair;
  for (const auto& s : kSizes) {
    SCOPED_TRACE(s.key_size);
    // Offset of the first padding byte, past the size byte, the key and the sealing overhead.
    const size_t sealed = 1 + s.length + kSealOverhead;
    // Without at least one padding byte, the loop below would add nothing to its total and never
    // end.
    ASSERT_LT(sealed, 1 + size_t(s.key_size));
    // The padding of as many sealings as make 128 bytes (a 64-byte key has
    // one byte of it).
    std::vector<std::vector<uint8_t>> pads;
    size_t bytes = 0;
    std::string problem;
    while (bytes < 128) {
      const std::vector<uint8_t> block =
          seal_session_key(key_of(s.length), pair.public_key, s.key_size, problem);
      ASSERT_EQ(block.size(), 1 + size_t(s.key_size)) << problem;
      pads.emplace_back(block.begin() + long(sealed), block.end());
      bytes += pads.back().size();
    }
    // 128 random bytes take about 100 different values; fewer than 32 is as
    // good as impossible.
    std::vector<bool> seen(256);
    for (const std::vector<uint8_t>& pad : pads) {
      for (uint8_t b : pad) seen[b] = true;
    }
    EXPECT_GE(std::count(seen.begin(), seen.end(), true), 32);
    // One-byte pads coincide once in 256 pairs, so only long pads are compared. Even the longest,
    // 49 bytes, needs three sealings to reach 128, so pads[1] exists.
    if (pads[0].size() >= 16) {
      EXPECT_NE(pads[0], pads[1]);  // each sealing its own
    }
  }
}

TEST_F(KeytoolsSessionKeyBox, AnyChangeToTheSealedBytesIsRefused) {
  const KeyPair pair;
  for (const auto& s : kSizes) {
    std::string problem;
    const std::vector<uint8_t> block =
        seal_session_key(key_of(s.length), pair.public_key, s.key_size, problem);
    // Covers the sealed bytes only: the size byte at 0 and the padding are left out. For size 64
    // that is bytes 1 to 63.
    for (size_t at = 1; at <= s.length + kSealOverhead; ++at) {
      std::vector<uint8_t> bad = block;
      bad[at] ^= 0x80;
      SecretBytes opened;
      EXPECT_FALSE(unseal_session_key(bad, pair.public_key, pair.secret, opened, problem))
          << s.key_size << " byte " << at;
      EXPECT_TRUE(opened.empty());
    }
  }
}

TEST_F(KeytoolsSessionKeyBox, ABlockForAnotherKeyIsRefused) {
  const KeyPair mine;
  const KeyPair theirs;
  for (const auto& s : kSizes) {
    std::string problem;
    const std::vector<uint8_t> block =
        seal_session_key(key_of(s.length), theirs.public_key, s.key_size, problem);
    SecretBytes opened;
    // The block is well formed, so only the key pair can be the reason for refusal, and the
    // message has to say so.
    EXPECT_FALSE(unseal_session_key(block, mine.public_key, mine.secret, opened, problem));
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(problem.find("not sealed for this key"), std::string::npos) << problem;
  }
}

TEST_F(KeytoolsSessionKeyBox, RefusesWhatDoesNotHaveTheShapeOfABlock) {
  const KeyPair pair;
  std::string problem;
  const std::vector<uint8_t> good = seal_session_key(key_of(23), pair.public_key, 96, problem);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> other_size = good;
  // The size byte now calls for 65 bytes while the block still has 97.
  other_size[0] = 64;
  std::vector<uint8_t> no_size = good;
  no_size[0] = 97;
  const std::vector<uint8_t> letter_p = {'P'};
  const std::vector<std::vector<uint8_t>> bad = {
      {}, letter_p, std::vector(good.begin(), good.end() - 1), longer, other_size, no_size};
  for (const auto& block : bad) {
    EXPECT_EQ(block_key_length(block, problem), 0) << block.size();
    SecretBytes opened;
    EXPECT_FALSE(unseal_session_key(block, pair.public_key, pair.secret, opened, problem));
  }
}

TEST_F(KeytoolsSessionKeyBox, RefusesASessionKeyOfTheWrongLength) {
  const KeyPair pair;
  std::string problem;
  // Refusal shows as an empty block. Here 31 bytes would suit size 128, not 96; next, 100 is no
  // known size; last, the key is empty.
  EXPECT_TRUE(seal_session_key(key_of(31), pair.public_key, 96, problem).empty());
  EXPECT_TRUE(seal_session_key(key_of(15), pair.public_key, 100, problem).empty());
  EXPECT_TRUE(seal_session_key({}, pair.public_key, 64, problem).empty());
}

}  // namespace
}  // namespace korvex::keytools
