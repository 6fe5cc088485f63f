/*
 * Seals a secret key under a pass phrase into a 164-byte file and checks what reading and opening
 * that file accept. Reading comes first and needs no phrase: it checks length, format, limits and
 * the file's hash. Opening then takes the parsed file and a phrase, and tells a wrong phrase from
 * a key that does not fit. Tests that change a field on purpose must call recheck before reading,
 * or the hash refuses the file before the rule under test matters.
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
    ASSERT_GE(sodium_init(), 0);
    crypto_box_keypair(public_key_.data(), secret_key_.data());
    // The lowest cost keeps the many seal and open calls quick; only one test pays for the
    // interactive cost.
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
    // The last 16 bytes are a hash of the 148 before them, without a key. It must be computed
    // after all other changes to the file.
    crypto_generichash(&file[148], 16, file.data(), 148, nullptr, 0);
  }
  static uint64_t get(const std::vector<uint8_t>& file, size_t at, size_t bytes) {
    uint64_t v = 0;
    // Reads little-endian by starting at the highest byte: 80 00 00 00 in hex gives 128. More than
    // 8 bytes would push the first ones out of v.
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

  // A missing letter, a space at the end, another case and no phrase at all are wrong alike, so
  // phrases are compared without trimming or folding.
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
  EXPECT_EQ(get(bytes, 8, 4), 128u);
  // Both limits are stored in the file, and open_private_key takes no cost argument, so a file
  // opens with the cost it was sealed at.
  EXPECT_EQ(get(bytes, 12, 8), uint64_t(crypto_pwhash_argon2id_OPSLIMIT_MIN));
  EXPECT_EQ(get(bytes, 20, 8), uint64_t(crypto_pwhash_argon2id_MEMLIMIT_MIN));
  EXPECT_EQ(std::memcmp(&bytes[68], public_key_.data(), 32), 0);
  // The secret key is nowhere in the file as it is.
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.find(std::string(secret_key_.begin(), secret_key_.end())), std::string::npos);
  // Fresh salt and nonce each time.
  const std::vector<uint8_t> again = seal("x");
  // Bytes 28 to 67 hold the salt and nonce, 40 bytes together. The phrase and keys are the same
  // both times, so any difference here comes from fresh random bytes.
  EXPECT_NE(std::vector(bytes.begin() + 28, bytes.begin() + 68),
            std::vector(again.begin() + 28, again.begin() + 68));
}

TEST_F(KeytoolsPrivateKeyFile, InteractiveCostIsTheDefaultAndRecorded) {
  PassPhraseCost cost;
  ASSERT_TRUE(pass_phrase_cost("interactive", cost));
  std::string problem;
  const std::vector<uint8_t> bytes =
      seal_private_key(secret_key_, public_key_, 64, "phrase", cost, problem);
  ASSERT_EQ(bytes.size(), kPrivateKeyFileBytes) << problem;
  EXPECT_EQ(get(bytes, 12, 8), uint64_t(crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE));
  EXPECT_EQ(get(bytes, 20, 8), uint64_t(crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE));
  const PrivateKeyFile file = read_private_key_file(bytes);
  SecretBytes opened;
  EXPECT_EQ(open_private_key(file, "phrase", opened, problem), OpenKey::kOpened) << problem;
  // An unknown cost name is refused, not replaced by a default.
  EXPECT_FALSE(pass_phrase_cost("cheap", cost));
}

TEST_F(KeytoolsPrivateKeyFile, ADamagedFileIsToldApartFromAWrongPhrase) {
  const std::vector<uint8_t> good = seal("phrase");
  // These offsets touch the start of each field, and the end of several: the public key is bytes
  // 68 to 99, the sealed secret key 100 to 147 and the check 148 to 163. Damage to the salt at 28
  // is therefore found on reading and does not look like a wrong phrase.
  for (const size_t at : {0u, 6u, 7u, 8u, 12u, 20u, 28u, 44u, 68u, 99u, 100u, 147u, 148u, 163u}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x20;
    EXPECT_FALSE(read_private_key_file(bad).valid) << "byte " << at;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(read_private_key_file(longer).valid);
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
    // The key size is a 4-byte field and both limits are 8 bytes. Writing 8 bytes at 8 would also
    // overwrite the first half of the field at 12.
    const size_t bytes = c.at == 8 ? 4 : 8;
    for (size_t i = 0; i < bytes; ++i) bad[c.at + i] = uint8_t(c.value >> (8 * i));
    recheck(bad);
    EXPECT_FALSE(read_private_key_file(bad).valid) << c.at << " = " << c.value;
  }
}

TEST_F(KeytoolsPrivateKeyFile, ASecretKeyOfAnotherPublicKeyIsRefused) {
  std::vector<uint8_t> bytes = seal("phrase");
  // Changes the stored public key only. With the check restored the file reads as valid and the
  // phrase is right, so the mismatch comes out on opening, as kFailed and not kWrongPhrase.
  bytes[68] ^= 1;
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
