/*
 * Makes 708-byte key list records and holds them against two independent readers: the terminal's
 * voice::read_key_record and keytools' own check_key_list_record. The tests build a record from a
 * fixed public key, read it back, look at single words and limbs, then damage one place at a time
 * and expect a refusal. Numbers in the record are little-endian 32-bit words, so word w starts at
 * byte 4 * w. The fixture's key is the same in each test, which makes identifiers and records
 * repeatable.
 */
#include "key_list_record.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <set>
#include <string>

#include "voice/key_record.h"

namespace korvex::keytools {
namespace {

class KeytoolsRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    // Gives 3, 10, 17 and so on up to 220 for the last byte. No two bytes are equal and none is
    // zero, so a byte stored in the wrong place shows.
    for (size_t i = 0; i < key_.size(); ++i) key_[i] = uint8_t(7 * i + 3);
  }
  PublicKey key_{};
};

std::string id_text(const KeyIdentifier& id) {
  char text[16];
  // The high half comes first and both are padded to three hex digits: high 0x0A5 and low 0x00F
  // give "0A500F". Without the padding different pairs could print alike.
  std::snprintf(text, sizeof text, "%03X%03X", unsigned(id.high), unsigned(id.low));
  return text;
}

const std::string kLongest = "Maria-Jose O'Neill ~ {x} @ 123456!?";  // 35 characters

TEST_F(KeytoolsRecord, ReadsBackAsTheTerminalListsItForEveryNameAndSize) {
  ASSERT_EQ(kLongest.size(), 35u);
  // Limbs are the key's bits in groups of 12, rounded up: 64 bytes are 512 bits and need 43, 96
  // bytes need exactly 64, 128 bytes need 86. The session key length is key_size / 4 - 1.
  const struct {
    int key_size;
    int limbs;
    int session_key;
  } sizes[] = {{64, 43, 15}, {96, 64, 23}, {128, 86, 31}};
  const std::string names[] = {"A", "~", " x", kLongest, "Bob Smith"};
  for (const auto& s : sizes) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name + " / " + std::to_string(s.key_size));
      const KeyListRecord record = make_key_list_record(name, s.key_size, key_);
      const voice::KeyRecord read = voice::read_key_record(record);
      ASSERT_TRUE(read.valid) << read.problem;
      EXPECT_EQ(read.limbs, s.limbs);
      EXPECT_EQ(read.key_size, s.key_size);
      EXPECT_EQ(voice::session_key_length(read.key_size), s.session_key);
      EXPECT_EQ(read.name, name);
      EXPECT_EQ(read.identifier, id_text(key_identifier(key_)));
      std::string entry = name;
      // The name column is one wider than the longest name, so even kLongest gets a space of
      // padding before the two fixed ones.
      entry.resize(36, ' ');
      entry += "  " + id_text(key_identifier(key_)) + " " + std::to_string(s.key_size);
      EXPECT_EQ(voice::key_entry_text(read), entry);

      const CheckedRecord checked = check_key_list_record(record);
      ASSERT_TRUE(checked.valid) << checked.problem;
      EXPECT_EQ(checked.key_size, s.key_size);
      EXPECT_EQ(checked.public_key, key_);
      EXPECT_EQ(checked.listed.name, name);
    }
  }
}

TEST_F(KeytoolsRecord, LaysOutTheWordsAndLeavesEveryOtherByteZero) {
  const KeyListRecord record = make_key_list_record("Ann", 96, key_);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "KVX1");
  EXPECT_EQ(voice::record_word(record, 0), kRecordMagic);
  EXPECT_EQ(voice::record_word(record, 88), 64u);
  std::set<size_t> used = {0, 1, 2, 11, 88};
  for (size_t w = 3; w <= 10; ++w) used.insert(w);
  // The name takes the 21 highest limbs below the limb count. For 96 bytes that is words 43 to 63,
  // while words 3 to 10 hold the 32 key bytes from byte 12 on.
  for (size_t w = 64 - 21; w < 64; ++w) used.insert(w);
  for (size_t i = 0; i < kPublicKeyBytes; ++i) EXPECT_EQ(record[12 + i], key_[i]);
  for (size_t w = 0; w < voice::kKeyRecordWords; ++w) {
    if (used.count(w) == 0) {
      EXPECT_EQ(voice::record_word(record, w), 0u) << "word " << w;
    }
  }
  const auto limbs = name_limbs("Ann");
  for (size_t i = 0; i < limbs.size(); ++i) {
    EXPECT_EQ(voice::record_word(record, 43 + i), limbs[i]) << "limb " << i;
  }
}

TEST_F(KeytoolsRecord, NameLimbsAreTheNameDigitsInBase4096) {
  // "A" is 65 * 128^35 + 127 * 128^34 = 65 * 2^245 + 127 * 2^238. In limbs of
  // 12 bits: 2^245 = 4096^20 * 2^5 and 127 * 2^238 = 4096^19 * 127 * 2^10,
  // which is 3072 in limb 19 and a carry of 31 into limb 20.
  const auto limbs = name_limbs("A");
  // A name of 35 characters plus the digit 127 after it makes 36 digits of 7 bits, 252 bits in
  // all, which fills 21 limbs of 12 bits exactly.
  EXPECT_EQ(limbs[20], 65u * 32 + 31);
  EXPECT_EQ(limbs[19], 3072u);
  for (size_t i = 0; i < 19; ++i) EXPECT_EQ(limbs[i], 0u) << i;
  for (const uint32_t limb : name_limbs(kLongest)) EXPECT_LT(limb, 4096u);
}

TEST_F(KeytoolsRecord, IdentifierIsTwelveBitsEachFromTheKeysHash) {
  uint8_t hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, key_.data(), key_.size(), nullptr, 0);
  const KeyIdentifier id = key_identifier(key_);
  EXPECT_EQ(id.low, (hash[0] | hash[1] << 8) & 0xFFFu);
  EXPECT_EQ(id.high, (hash[2] | hash[3] << 8) & 0xFFFu);
  PublicKey other = key_;
  // One changed bit in the last byte must reach the identifier, so the hash has to cover the whole
  // key. Either half may stay equal by chance; only both together would fail.
  other[31] ^= 1;
  const KeyIdentifier other_id = key_identifier(other);
  EXPECT_FALSE(other_id.low == id.low && other_id.high == id.high);
}

TEST_F(KeytoolsRecord, RefusesARecordWhoseMagicCheckOrIdentifierDoesNotHold) {
  const KeyListRecord good = make_key_list_record("Carol", 128, key_);
  // For 128 bytes the name starts at word 65, byte 260, and its last byte is 343. That one is the
  // top byte of a limb, where a set bit takes the limb past 4095.
  const size_t name_at = (86 - 21) * 4;
  const struct {
    const char* what;
    size_t byte;
  } damage[] = {
      {"magic", 0},
      {"identifier W[1]", 4},
      {"identifier W[2]", 8},
      {"public key first", 12},
      {"public key last", 43},
      {"check word", 44},
      {"name limb", name_at},
      {"last name limb", name_at + 83},
  };
  for (const auto& d : damage) {
    KeyListRecord bad = good;
    bad[d.byte] ^= 0x01;
    EXPECT_FALSE(check_key_list_record(bad).valid) << d.what;
  }
  // Limb counts of another size or outside the record.
  for (const uint32_t limbs : {42u, 65u, 0u, 500u, 0x10056u}) {
    // 42 and 65 lie next to real counts. 0x10056 has 86, the right count, in its low 16 bits, so a
    // reader that looked at only those bits would accept it.
    KeyListRecord bad = good;
    for (size_t i = 0; i < 4; ++i) bad[352 + i] = uint8_t(limbs >> (8 * i));
    EXPECT_FALSE(check_key_list_record(bad).valid) << limbs;
  }
  EXPECT_FALSE(check_key_list_record(std::span(good).first(707)).valid);
  // The untouched record still passes, so the refusals above come from the damage.
  EXPECT_TRUE(check_key_list_record(good).valid);
}

TEST(KeytoolsName, TakesOneToThirtyFivePrintableCharacters) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"", false},          {"A", true},        {kLongest, true},       {kLongest + "x", false},
      {"tab\there", false}, {"del\x7f", false}, {"caf\xc3\xa9", false}, {" ~ ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(name_problem(c.name).empty(), c.ok) << c.name;
}

TEST(KeytoolsSize, HasTheLimbCountsTheTerminalReads) {
  for (const int size : {64, 96, 128}) {
    EXPECT_EQ(voice::key_size_of_limbs(limbs_of_key_size(size)), size);
  }
  EXPECT_EQ(limbs_of_key_size(64), 43);
  EXPECT_EQ(limbs_of_key_size(96), 64);
  EXPECT_EQ(limbs_of_key_size(128), 86);
  // 0 is the answer for a size that is not supported.
  EXPECT_EQ(limbs_of_key_size(100), 0);
}

}  // namespace
}  // namespace korvex::keytools
