/*
 * Checks how keystrokes gather poll counts in a SeedRecord and how that record is stored.
 * feed_seed moves PoolIndex on, wraps it within slots 1 to 63 and writes the toolbox's poll
 * counter there. The record is 67 words: words 1 to 63 are the slots, word 65 the index and word
 * 66 the full flag, so words 0 and 64 must stay untouched as the pool wraps.
 */
#include "ui/seed_pool.h"

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace korvex::ui {
namespace {

class SeedPoolTest : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  drivers::Toolbox tb{fm.machine};
  SeedRecord seeds;
};

TEST_F(SeedPoolTest, EachKeystrokeStoresThePollCounterInTheNextSlot) {
  tb.PollCounter = 41;
  feed_seed(seeds, tb);
  EXPECT_EQ(seeds.PoolIndex(), 1);
  EXPECT_EQ(seeds.SeedPool(1), 42);  // the read itself counts as a poll
  for (int i = 0; i < 5; ++i) tb.keyboard_poll(0);
  feed_seed(seeds, tb);
  EXPECT_EQ(seeds.PoolIndex(), 2);
  // The counter stood at 42; five polls bring it to 47 and the read inside feed_seed to 48.
  EXPECT_EQ(seeds.SeedPool(2), 48);
  EXPECT_EQ(seeds.PoolFull(), 0);
}

TEST_F(SeedPoolTest, TheSixtyFourthKeystrokeWritesSlotOneAgainAndMarksThePoolFull) {
  for (int i = 0; i < 63; ++i) feed_seed(seeds, tb);
  EXPECT_EQ(seeds.PoolIndex(), 63);
  EXPECT_EQ(seeds.PoolFull(), 0);
  const int16_t first = seeds.SeedPool(1);
  tb.PollCounter = 200;
  feed_seed(seeds, tb);
  EXPECT_EQ(seeds.PoolIndex(), 1);
  EXPECT_EQ(seeds.PoolFull(), -1);
  EXPECT_EQ(seeds.SeedPool(1), 201);
  EXPECT_NE(seeds.SeedPool(1), first);
  // These words lie on either side of the slots, so a wrap that is off by one would show here.
  EXPECT_EQ(seeds.words[0], 0);
  EXPECT_EQ(seeds.words[64], 0);
}

TEST_F(SeedPoolTest, AnIndexFromAFileOutsideTheSlotsStartsAgainAtOne) {
  // 64 is the first index past the slots, and 32767 is where adding one no longer fits an int16_t.
  for (int16_t index : {int16_t(-7), int16_t(64), int16_t(500), int16_t(32767)}) {
    SeedRecord s;
    s.PoolIndex() = index;
    feed_seed(s, tb);
    EXPECT_EQ(s.PoolIndex(), 1) << index;
    EXPECT_EQ(s.PoolFull(), -1) << index;
    EXPECT_EQ(s.words[0], 0);
    EXPECT_EQ(s.words[64], 0);
  }
}

TEST(SeedRecordTest, FileFormIs134LittleEndianBytes) {
  SeedRecord s;
  s.set_SeedPool(1, 0x00AB);
  s.set_SeedPool(63, 0x1234);
  s.PoolIndex() = 63;
  s.PoolFull() = -1;
  const std::string bytes = s.serialise();
  ASSERT_EQ(bytes.size(), 134u);
  // Slot n sits at byte 2 * n, low byte first, so slot 63 takes bytes 126 and 127.
  EXPECT_EQ(uint8_t(bytes[2]), 0xAB);
  EXPECT_EQ(uint8_t(bytes[3]), 0x00);
  EXPECT_EQ(uint8_t(bytes[126]), 0x34);
  EXPECT_EQ(uint8_t(bytes[127]), 0x12);
  EXPECT_EQ(uint8_t(bytes[130]), 63);
  EXPECT_EQ(uint8_t(bytes[132]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[133]), 0xFF);

  const SeedRecord back = SeedRecord::parse(bytes);
  EXPECT_EQ(back.words, s.words);
}

TEST(SeedRecordTest, ParseTakesAnyBytesAndFillsMissingWordsWithZero) {
  const SeedRecord short_one = SeedRecord::parse(std::string("\x01\x02\x03", 3));
  EXPECT_EQ(short_one.words[0], 0x0201);
  EXPECT_EQ(short_one.words[1], 0);  // half a word is not a word
  EXPECT_EQ(short_one.PoolIndex(), 0);

  // Longer than the 134 bytes of a record; the surplus is ignored.
  std::string long_one(200, '\xFF');
  const SeedRecord full = SeedRecord::parse(long_one);
  EXPECT_EQ(full.words[0], -1);
  EXPECT_EQ(full.PoolFull(), -1);
}

TEST(SeedRecordTest, SlotsOutsideThePoolAreNotReached) {
  SeedRecord s;
  s.set_SeedPool(0, 5);
  // Word 64 exists in the array but is not a slot, so this write must be refused like the others.
  s.set_SeedPool(64, 5);
  s.set_SeedPool(-3, 5);
  s.set_SeedPool(1000, 5);
  EXPECT_EQ(s.words, SeedRecord{}.words);
  EXPECT_EQ(s.SeedPool(1000), 0);
}

}  // namespace
}  // namespace korvex::ui
