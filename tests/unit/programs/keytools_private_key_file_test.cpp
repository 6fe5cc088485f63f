/*
 * Seals a fresh key pair under a pass phrase, parses the result with read_private_key_file and
 * opens it with open_private_key. Parsing needs no phrase and refuses damage and limits out of
 * range; opening tells a wrong phrase from a secret key that does not match the stored public key.
 * Tests that alter bytes either leave the file check wrong, to see the damage noticed, or
 * recompute it, to reach the checks behind it. The fixture initialises libsodium before any key is
 * made.
 */
#include "private_key_file.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

namespace korvex::keytools {
namespace {

class KeytoolsPrivateKeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when an earlier test has already initialised the library, so only a
    // negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    crypto_box_keypair(public_key_.data(), secret_key_.data());
    // Each seal and each attempt to open runs Argon2id, so the tests use this low cost to stay
    // quick.
    ASSERT_TRUE(pass_phrase_cost("minimal", cheap_));
  }
  std::vector<uint8_t> seal(const std::string& phrase, int key_size = 128) {
    std::string problem;
    std::vector<uint8_t> file =
        seal_private_key(secret_key_, public_key_, key_size, phrase, cheap_, problem);
    EXPECT_EQ(file.size(), kPrivateKeyFileBytes) << problem;
    return file;
  }
  // Puts a correct file check back after a deliberate change.
  static void recheck(std::vector<uint8_t>& file) {
    // An unkeyed 16-byte BLAKE2b hash over bytes 0 to 147, stored in bytes 148 to 163, the end of
    // the 164-byte file.
    crypto_generichash(&file[148], 16, file.data(), 148, nullptr, 0);
  }
  static uint64_t get(const std::vector<uint8_t>& file, size_t at, size_t bytes) {
    uint64_t v = 0;
    // Reads a little-endian number from its highest byte down: 80 00 00 00 gives 0, 0, 0 and then
    // 0x80, which is 128. Testing before the decrement lets the unsigned index stop at 0 without
    // wrapping.
    for (size_t i = bytes; i-- > 0;) v = v << 8 | file[at + i];
    return v;
  }
  PublicKey public_key_{};
  std::array<uint8_t, kSecretKeyBytes> secret_key_{};
  PassPhraseCost cheap_;
};

TEST_F(KeytoolsPrivateKeyFile, OpensWithItsPassPhraseOnly) {
  const std::vector<uint8_t> bytes = seal("correct horse", 96);
  const PrivateKeyFile file = read_private_key_file(bytes);
  ASSERT_TRUE(file.valid) << file.problem;
  EXPECT_EQ(file.key_size, 96);
  EXPECT_EQ(file.public_key, public_key_);

  SecretBytes opened;
  std::string problem;
  ASSERT_EQ(open_private_key(file, "correct horse", opened, problem), OpenKey::kOpened) << problem;
  ASSERT_EQ(opened.size(), kSecretKeyBytes);
  EXPECT_EQ(std::memcmp(opened.data(), secret_key_.data(), kSecretKeyBytes), 0);

  // One character short, a trailing space, a changed capital and nothing at all: the phrase counts
  // exactly as typed, without trimming or case folding.
  for (const char* wrong : {"correct hors", "correct horse ", "Correct horse", ""}) {
    SecretBytes not_opened;
    EXPECT_EQ(open_private_key(file, wrong, not_opened, problem), OpenKey::kWrongPhrase) << wrong;
    EXPECT_TRUE(not_opened.empty());
  }
}

TEST_F(KeytoolsPrivateKeyFile, RecordsItsFormatAndLimits) {
  const std::vector<uint8_t> bytes = seal("x");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "KVXPRIV");
  EXPECT_EQ(bytes[7], 1);
  // Numbers are little-endian: the key size takes 4 bytes at 8, the passes 8 bytes at 12 and the
  // memory limit 8 bytes at 20. Salt and nonce fill bytes 28 to 67, and the public key follows at
  // 68.
  EXPECT_EQ(get(bytes, 8, 4), 128u);
  EXPECT_EQ(get(bytes, 12, 8), uint64_t(crypto_pwhash_argon2id_OPSLIMIT_MIN));
  EXPECT_EQ(get(bytes, 20, 8), uint64_t(crypto_pwhash_argon2id_MEMLIMIT_MIN));
  EXPECT_EQ(std::memcmp(&bytes[68], public_key_.data(), 32), 0);
  // The secret key is nowhere in the file as it is.
  const std::string text(bytes.begin(), bytes.end());
  // Both strings carry their length, so zero bytes inside the key do not cut the search short.
  EXPECT_EQ(text.find(std::string(secret_key_.begin(), secret_key_.end())), std::string::npos);
  // Fresh salt and nonce each time.
  const std::vector<uint8_t> again = seal("x");
  // The 40 bytes are compared as one block, so this shows that something in them changed, not that
  // salt and nonce both did.
  EXPECT_NE(std::vector(bytes.begin() + 28, bytes.begin() + 68),
            std::vector(again.begin() + 28, again.begin() + 68));
}

TEST_F(KeytoolsPrivateKeyFile, ANewKeyCostsAtLeastModerateAndTheTestCostIsNamedApart) {
  const PassPhraseCost cost = default_pass_phrase_cost();
  EXPECT_GE(cost.opslimit, uint64_t(crypto_pwhash_argon2id_OPSLIMIT_MODERATE));
  EXPECT_GE(cost.memlimit, uint64_t(crypto_pwhash_argon2id_MEMLIMIT_MODERATE));
  EXPECT_FALSE(below_default_cost(cost));
  PassPhraseCost named;
  ASSERT_TRUE(pass_phrase_cost("moderate", named));
  EXPECT_EQ(named.opslimit, cost.opslimit);
  EXPECT_EQ(named.memlimit, cost.memlimit);
  ASSERT_TRUE(pass_phrase_cost("sensitive", named));
  EXPECT_EQ(named.memlimit, uint64_t(crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE));
  EXPECT_FALSE(below_default_cost(named));
  EXPECT_TRUE(below_default_cost(cheap_));
  // The cost below the default that earlier versions made keys with is no
  // longer offered.
  for (const char* refused : {"interactive", "cheap", ""}) {
    EXPECT_FALSE(pass_phrase_cost(refused, named)) << refused;
  }
}

// PRIVATE.KEY as an earlier keygen wrote it: Argon2id at libsodium's
// INTERACTIVE limits (then the default), a 128-byte key, under the pass
// phrase "xy" (then allowed).
constexpr uint8_t kEarlierFile[kPrivateKeyFileBytes] = {
    0x4b, 0x56, 0x58, 0x50, 0x52, 0x49, 0x56, 0x01, 0x80, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0xb3, 0x29,
    0x8d, 0x02, 0xb0, 0x08, 0x19, 0xa7, 0x80, 0x23, 0x0f, 0x00, 0x66, 0x6a, 0x80, 0xe5, 0x46,
    0x86, 0x9e, 0xe8, 0x4d, 0xbf, 0x4d, 0xd5, 0x84, 0x3f, 0xa9, 0x05, 0x7d, 0x49, 0xad, 0xa5,
    0xe6, 0x2b, 0xbd, 0x38, 0x9e, 0xcf, 0x54, 0xeb, 0xb1, 0x4c, 0xcb, 0xda, 0x12, 0xdf, 0xcc,
    0xdf, 0xd6, 0x6d, 0x13, 0xb5, 0x02, 0x3d, 0x97, 0x1c, 0xe5, 0x36, 0xa1, 0xe5, 0x52, 0xfb,
    0x5c, 0xdc, 0x23, 0x8f, 0x51, 0x8b, 0xb7, 0x52, 0x1a, 0x09, 0x2a, 0xd4, 0xc3, 0xef, 0x5e,
    0x96, 0x3c, 0xcc, 0x54, 0xa5, 0x28, 0x64, 0xdc, 0xd0, 0xed, 0x35, 0x73, 0x30, 0xc0, 0x45,
    0x74, 0x20, 0x97, 0x31, 0xb4, 0x74, 0x86, 0x73, 0xa5, 0x03, 0x5a, 0x6b, 0x41, 0x5d, 0xc6,
    0x6c, 0xdb, 0x46, 0x3f, 0x23, 0x01, 0x5d, 0x35, 0xc6, 0x5d, 0x5a, 0xc9, 0x57, 0x42, 0x70,
    0xf5, 0x1a, 0x25, 0x53, 0x4b, 0xa8, 0xf6, 0xff, 0x25, 0x82, 0xd3, 0xe6, 0x41, 0x35};

TEST_F(KeytoolsPrivateKeyFile, AKeyOfAnEarlierVersionStillOpensAtItsOwnCost) {
  const PrivateKeyFile file = read_private_key_file(kEarlierFile);
  ASSERT_TRUE(file.valid) << file.problem;
  EXPECT_EQ(file.key_size, 128);
  // The limits come from the file and not from the current default, so raising the default does
  // not lock out keys made before.
  EXPECT_EQ(file.cost.opslimit, uint64_t(crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE));
  EXPECT_EQ(file.cost.memlimit, uint64_t(crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE));
  EXPECT_TRUE(below_default_cost(file.cost));
  SecretBytes opened;
  std::string problem;
  // Opened means that the secret key found belongs to the public key kept.
  ASSERT_EQ(open_private_key(file, "xy", opened, problem), OpenKey::kOpened) << problem;
  EXPECT_EQ(opened.size(), kSecretKeyBytes);
  EXPECT_EQ(open_private_key(file, "xz", opened, problem), OpenKey::kWrongPhrase);
}

TEST_F(KeytoolsPrivateKeyFile, ADamagedFileIsToldApartFromAWrongPhrase) {
  const std::vector<uint8_t> good = seal("phrase");
  // These offsets fall in each field, among them the first and last bytes of the public key (68
  // and 99), of the part after it (100 and 147) and of the check (148 and 163). The check is not
  // recomputed, so each change must be noticed without a phrase.
  for (const size_t at : {0u, 6u, 7u, 8u, 12u, 20u, 28u, 44u, 68u, 99u, 100u, 147u, 148u, 163u}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x20;
    EXPECT_FALSE(read_private_key_file(bad).valid) << "byte " << at;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(read_private_key_file(longer).valid);
  // One byte too few, after one too many above; the length must be exactly 164.
  EXPECT_FALSE(read_private_key_file(std::span(good).first(163)).valid);
  EXPECT_FALSE(read_private_key_file({}).valid);
}

TEST_F(KeytoolsPrivateKeyFile, RefusesLimitsOutOfRangeBeforeTryingThem) {
  const std::vector<uint8_t> good = seal("phrase");
  const struct {
    size_t at;
    uint64_t value;
  } cases[] = {
      {12, 0},                  // no passes
      {12, 1000},               // too many passes
      {20, 1024},               // too little memory
      {20, uint64_t(1) << 40},  // a terabyte
      {8, 100},                 // a key size of none of the three
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    // The key size at offset 8 is a 4-byte field and the limits are 8 bytes wide; writing 8 bytes
    // at 8 would run into the passes at 12.
    const size_t bytes = c.at == 8 ? 4 : 8;
    // Lowest byte first: 1000 is 0x3E8 and becomes E8 03 followed by zeros.
    for (size_t i = 0; i < bytes; ++i) bad[c.at + i] = uint8_t(c.value >> (8 * i));
    // Without this the file would be refused for its check alone and the range tests would not be
    // reached.
    recheck(bad);
    EXPECT_FALSE(read_private_key_file(bad).valid) << c.at << " = " << c.value;
  }
}

TEST_F(KeytoolsPrivateKeyFile, ASecretKeyOfAnotherPublicKeyIsRefused) {
  std::vector<uint8_t> bytes = seal("phrase");
  bytes[68] ^= 1;
  // With the check correct again the file parses as valid, so the mismatch has to be found in
  // open_private_key, once the right phrase has yielded a secret key to compare. That is why the
  // result is kFailed and not kWrongPhrase.
  recheck(bytes);
  const PrivateKeyFile file = read_private_key_file(bytes);
  ASSERT_TRUE(file.valid);
  SecretBytes opened;
  std::string problem;
  EXPECT_EQ(open_private_key(file, "phrase", opened, problem), OpenKey::kFailed);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(problem.empty());
}

}  // namespace
}  // namespace korvex::keytools
