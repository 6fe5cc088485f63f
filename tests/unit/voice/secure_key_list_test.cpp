/*
 * Builds key list files from made-up records and checks which of them become keys, how their lines
 * read and what the user is told about the rest. A helper writes the file, queues a look at the
 * message row and a key press where a pause is expected, and only then reads the list. The last
 * tests compare radix_convert, which rewrites a number's digits from one base in another, with
 * plain 128-bit arithmetic. Digit lists run from the lowest digit up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "unit/voice/secure_rig.h"
#include "voice/key_list.h"
#include "voice/key_record.h"

namespace korvex::voice {
namespace {

// What the screen showed while a pause waited, and the list.
struct ListOutcome {
  std::vector<KeyEntry> keys;
  std::string paused_text;  // row 12 during the pause, if there was one
};

ListOutcome read_list(SecureRig& rig, const std::string& file_bytes, bool expect_pause) {
  rig.fm.dir.write_file("KEYLIST.PUB", file_bytes);
  ListOutcome outcome;
  if (expect_pause) {
    // Queued before the call, since read_key_list itself waits at the pause. The step fills
    // outcome while the call runs, so outcome has to live through it.
    rig.fm.host.then(200, [&](machine::Machine&) { outcome.paused_text = rig.row(12); });
    rig.fm.host.key("x", 50);
  }
  outcome.keys = read_key_list(rig.ui);
  return outcome;
}

TEST(KeyList, Complete708ByteRecordsAreTheKeys) {
  struct Case {
    size_t bytes;
    size_t keys;
  };
  // Only whole records count: 1415 is one byte short of 2 * 708 and gives 1 key, 2124 is exactly 3
  // * 708.
  for (const Case c : {Case{1415, 1}, Case{708, 1}, Case{2124, 3}, Case{700, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.bytes);
    SecureRig rig;
    std::string file;
    while (file.size() < c.bytes) file += key_record("ANNA", 86, 0x31F, 0x00A);
    file.resize(c.bytes, '\0');
    const ListOutcome got = read_list(rig, file, c.keys == 0);
    EXPECT_EQ(got.keys.size(), c.keys);
    if (c.keys == 0) {
      EXPECT_EQ(got.paused_text, "NO KEY FILE");
    }
    for (size_t i = 0; i < got.keys.size(); ++i) EXPECT_EQ(got.keys[i].position, int(i) + 1);
  }
}

TEST(KeyList, AMissingFileIsNoKeyFileAndIsNotMade) {
  SecureRig rig;
  std::string shown;
  rig.fm.host.then(200, [&](machine::Machine&) { shown = rig.row(12); });
  rig.fm.host.key("x", 50);
  EXPECT_TRUE(read_key_list(rig.ui).empty());
  EXPECT_EQ(shown, "NO KEY FILE");
  EXPECT_FALSE(rig.fm.dir.exists("KEYLIST.PUB"));
  EXPECT_TRUE(rig.fm.errors.errors.empty());
}

TEST(KeyList, TheLimbCountGivesTheKeySizeAndTheSessionKeyLength) {
  struct Case {
    int limbs;
    int key_size;
    int key_length;
  };
  // 86 limbs make 128 and 43 make 64; the other counts tried give 96, among them 21 and 177, the
  // outermost ones accepted. The session key length is size / 4 - 1, so 96 gives 23.
  for (const Case c : {Case{86, 128, 31}, Case{43, 64, 15}, Case{64, 96, 23}, Case{21, 96, 23},
                       Case{177, 96, 23}}) {
    SCOPED_TRACE(c.limbs);
    SecureRig rig;
    const ListOutcome got = read_list(rig, key_record("Bo", c.limbs, 1, 2), false);
    ASSERT_EQ(got.keys.size(), 1u);
    EXPECT_EQ(got.keys[0].key_size, c.key_size);
    EXPECT_EQ(got.keys[0].text.substr(got.keys[0].text.size() - 3),
              (c.key_size < 100 ? " " : "") + std::to_string(c.key_size));
    EXPECT_EQ(session_key_length(got.keys[0].key_size), c.key_length);
  }
}

TEST(KeyList, TheEntryIsTheNamePaddedTheIdentifierAndTheKeySize) {
  SecureRig rig;
  const ListOutcome got = read_list(
      rig, key_record("Anna Berg", 86, 0x31F, 0x00A) + key_record("Z", 43, 0xFFF, 0x123), false);
  ASSERT_EQ(got.keys.size(), 2u);
  // Names fill 36 places, here 9 + 27. The record's last number leads the identifier, with three
  // hex digits for each: 00A, then 31F.
  EXPECT_EQ(got.keys[0].text, std::string("Anna Berg") + std::string(27, ' ') + "  00A31F 128");
  EXPECT_EQ(got.keys[1].text, std::string("Z") + std::string(35, ' ') + "  123FFF 64");
  EXPECT_EQ(rig.row(12), "Getting Key List....");
}

TEST(KeyList, EveryRecordFeedsTheSeedPoolOnce) {
  SecureRig rig;
  rig.seeds.PoolIndex() = 10;
  read_list(rig, key_record("A", 86, 1, 1) + key_record("B", 86, 1, 1) + key_record("C", 86, 1, 1),
            false);
  EXPECT_EQ(rig.seeds.PoolIndex(), 13);
}

// A limb count whose name limbs lie outside the record would read past it:
// that record is left out, the user is told, and the others keep their
// positions in the file.
TEST(KeyList, ARecordWhoseLimbCountPointsOutsideItIsRefusedWithAMessage) {
  // 20 and 178 lie just outside the accepted 21 to 177; 0 and 0xFFFF are far outside.
  for (const int bad : {0, 20, 178, 0xFFFF}) {
    SCOPED_TRACE(bad);
    SecureRig rig;
    const ListOutcome got =
        read_list(rig, key_record("Bad", bad, 1, 1) + key_record("Good", 86, 2, 3), true);
    ASSERT_EQ(got.keys.size(), 1u);
    EXPECT_EQ(got.keys[0].position, 2);
    EXPECT_EQ(got.keys[0].text.substr(0, 4), "Good");
    EXPECT_EQ(got.paused_text, "Key 1 left out: its limb count " + std::to_string(bad) +
                                   " points outside the record.");
  }
}

// A key's position goes to the key tool in one byte: keys past the 255th
// cannot be chosen, and the user is told.
TEST(KeyList, KeysPastThe255thAreLeftOutWithAMessage) {
  SecureRig rig;
  std::string file;
  // Two more than can be chosen, so one message must speak for both; only one key press is queued.
  for (int n = 0; n < 257; ++n) file += key_record("K", 43, 1, 2);
  const ListOutcome got = read_list(rig, file, true);
  ASSERT_EQ(got.keys.size(), 255u);
  EXPECT_EQ(got.keys.back().position, 255);
  EXPECT_EQ(got.paused_text, "Key 256 left out: only 255 keys can be chosen. (2 keys in all)");
}

// radix_convert against 128-bit arithmetic: random numbers of up to 127
// bits in one base, rewritten in another.
unsigned __int128 value_of(const std::vector<uint32_t>& digits, uint32_t base) {
  unsigned __int128 v = 0;
  // Adds from the highest digit down: {1, 2, 3} in base 10 becomes 3, 32, 321. The comparison
  // comes before i is used, so an empty list gives 0.
  for (size_t i = digits.size(); i-- > 0;) v = v * base + digits[i];
  return v;
}

std::vector<uint32_t> digits_of(unsigned __int128 v, uint32_t base) {
  std::vector<uint32_t> digits;
  // Zero gives an empty list, and the highest digit is never 0; radix_convert must return the same
  // form.
  while (v != 0) {
    digits.push_back(uint32_t(v % base));
    v /= base;
  }
  return digits;
}

TEST(RadixConvert, AgreesWithBigIntegerArithmetic) {
  std::mt19937_64 random(20261224);
  const std::pair<uint32_t, uint32_t> bases[] = {{4096, 128}, {128, 4096}, {10, 4096},
                                                 {4096, 10},  {2, 65536},  {256, 3}};
  for (const auto& [from, to] : bases) {
    for (int n = 0; n < 300; ++n) {
      // Digits enough for up to 127 bits, some of them leading zeros.
      const size_t most = size_t(127.0 / std::log2(double(from)));
      // Base 4096 has 12 bits a digit, so at most 10 digits; base 10 gets 38. A count of 0 tries
      // the empty list.
      const size_t count = size_t(random() % (most + 1));
      std::vector<uint32_t> digits;
      for (size_t i = 0; i < count; ++i) digits.push_back(uint32_t(random() % from));
      // Zeros at the high end leave the value alone and must be gone from the result.
      if (n % 7 == 0) digits.insert(digits.end(), 3, 0);
      SCOPED_TRACE(::testing::Message() << from << " -> " << to << " #" << n);
      const unsigned __int128 value = value_of(digits, from);
      EXPECT_EQ(radix_convert(digits, from, to), digits_of(value, to));
    }
  }
}

TEST(RadixConvert, NothingLeftOrOneSmallDigitStaysAsItIs) {
  EXPECT_EQ(radix_convert({0, 0, 0}, 4096, 128), std::vector<uint32_t>{});
  EXPECT_EQ(radix_convert({}, 4096, 128), std::vector<uint32_t>{});
  EXPECT_EQ(radix_convert({100, 0}, 4096, 128), std::vector<uint32_t>{100});
  // 200 is too large for one digit of base 128: it is 1 * 128 + 72, low digit first.
  EXPECT_EQ(radix_convert({200}, 4096, 128), (std::vector<uint32_t>{72, 1}));
}

}  // namespace
}  // namespace korvex::voice
