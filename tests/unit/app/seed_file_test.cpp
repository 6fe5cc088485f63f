/*
 * Exercises loading and saving the seed pool as SEEDS.SEC on a fake machine's disk, and the typing
 * test that feeds the pool from keystrokes. The saved record is 67 little-endian words, 134 bytes:
 * words 1 to 63 hold the pool slots, word 65 the index and word 66 the full flag, with words 0 and
 * 64 written as zero. Loading accepts whatever bytes it finds, so saving must never leave a
 * half-written file under the real name. The tests set or feed the fixture's record, call the
 * code, then look at the record, the file's bytes or the screen.
 */
#include "app/seed_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "fakes/fake_machine.h"
#include "fakes/file_size_limit.h"
#include "fakes/recording_dos.h"
#include "ui/key_input.h"

namespace korvex::app {
namespace {

// The context is declared last because members are built in declaration order and it takes the
// four before it. Keys typed through it feed the same record the tests inspect.
class SeedFileTest : public testing::Test {
 protected:
  fakes::FakeMachine fm;
  drivers::Toolbox tb{fm.machine};
  ui::ScreenState screen;
  int16_t port_open = 0;
  ui::SeedRecord seeds;
  ui::UiContext ui{tb, screen, port_open, seeds};
};

// The casts to uint8_t matter: a plain char of 0xFF may be negative, and its sign bits would swamp
// the other byte. Bytes 34 12 give 0x1234.
uint16_t word_at(const std::string& bytes, int word) {
  return uint16_t(uint8_t(bytes[word * 2]) | uint8_t(bytes[word * 2 + 1]) << 8);
}

// The index of 9 is a marker: a load that cleared the record before finding no file would lose it.
TEST_F(SeedFileTest, AMissingFileLeavesThePoolAlone) {
  seeds.PoolIndex() = 9;
  EXPECT_FALSE(load_seed_file(fm.dos, seeds));
  EXPECT_EQ(seeds.PoolIndex(), 9);
  EXPECT_FALSE(fm.dir.exists("SEEDS.SEC"));
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(SeedFileTest, WhateverTheFileHoldsIsLoadedUnchecked) {
  struct Case {
    std::string bytes;
    int16_t word1;
    int16_t index;
    int16_t full;
  };
  // Word n sits at bytes 2n and 2n+1, so bytes 2 and 3 are word 1, 130 and 131 the index, 132 and
  // 133 the full flag.
  std::string whole(134, '\0');
  whole[2] = '\x34';
  whole[3] = '\x12';
  whole[130] = '\x50';  // PoolIndex 0x7F50: far outside the slots
  whole[131] = '\x7F';
  whole[132] = '\x01';  // PoolFull 1: neither -1 nor 0
  const Case cases[] = {
      {whole, 0x1234, 0x7F50, 1},
      {whole + std::string(66, '\xEE'), 0x1234, 0x7F50, 1},  // longer: the rest ignored
      {whole.substr(0, 5), 0x1234, 0, 0},                    // shorter: the rest zero
      {std::string(134, '\xFF'), -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    fm.dir.write_file("SEEDS.SEC", c.bytes);
    // A fresh record for each case, so that zeros after the five-byte file come from the load and
    // not from an earlier case.
    ui::SeedRecord r;
    ASSERT_TRUE(load_seed_file(fm.dos, r));
    EXPECT_EQ(r.words[1], c.word1);
    EXPECT_EQ(r.PoolIndex(), c.index);
    EXPECT_EQ(r.PoolFull(), c.full);
  }
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(SeedFileTest, AFullCycleIsSavedWithTheReservedWordsZero) {
  // Starting from index 0, 63 keystrokes fill slots 1 to 63 and the 64th wraps round to slot 1.
  for (int i = 0; i < 64; ++i) ui::feed_seed(seeds, tb);
  ASSERT_TRUE(save_seed_file(fm.dos, seeds));
  const std::string bytes = fm.dir.read_file("SEEDS.SEC");
  ASSERT_EQ(bytes.size(), 134u);
  EXPECT_EQ(word_at(bytes, 0), 0);
  EXPECT_EQ(word_at(bytes, 64), 0);
  EXPECT_EQ(word_at(bytes, 65), 1);       // the 64th keystroke wrote slot 1 again
  EXPECT_EQ(word_at(bytes, 66), 0xFFFF);  // and marked the pool full
  EXPECT_EQ(word_at(bytes, 1), uint16_t(seeds.SeedPool(1)));
  EXPECT_EQ(word_at(bytes, 63), uint16_t(seeds.SeedPool(63)));

  ui::SeedRecord back;
  ASSERT_TRUE(load_seed_file(fm.dos, back));
  EXPECT_EQ(back.words, seeds.words);
}

// Unlike the five-byte file, which loads padded with zeros, a file of no bytes is refused and the
// record keeps its index.
TEST_F(SeedFileTest, AnEmptyFileHoldsNoPoolAndCountsAsMissing) {
  fm.dir.write_file("SEEDS.SEC", "");
  seeds.PoolIndex() = 9;
  EXPECT_FALSE(load_seed_file(fm.dos, seeds));
  EXPECT_EQ(seeds.PoolIndex(), 9);
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(SeedFileTest, ASaveReplacesTheOldFileWithoutWritingIntoIt) {
  fm.dir.write_file("SEEDS.SEC", std::string(200, 'z'));
  // A second name for the old file shows whether its bytes were touched.
  const std::string old = fm.dir.path() + "/SEEDS.SEC";
  ASSERT_EQ(::link(old.c_str(), (fm.dir.path() + "/OLD.SEC").c_str()), 0);
  seeds.PoolIndex() = 5;
  fakes::RecordingDos recording(fm.dos);
  ASSERT_TRUE(save_seed_file(recording, seeds, "C:\\SEEDS.SEC"));
  EXPECT_EQ(fm.dir.read_file("SEEDS.SEC"), seeds.serialise());
  // Both names share one file on the disk, so writing into SEEDS.SEC directly would have changed
  // these bytes too.
  EXPECT_EQ(fm.dir.read_file("OLD.SEC"), std::string(200, 'z'));
  EXPECT_FALSE(fm.dir.exists("SEEDS.$$$"));
  // Flushed to the disk before it takes the name.
  const std::vector<std::string> expected = {"open C:\\SEEDS.$$$ as 1", "write 1", "flush 1",
                                             "close 1", "replace C:\\SEEDS.$$$ C:\\SEEDS.SEC"};
  EXPECT_EQ(recording.log, expected);
}

TEST_F(SeedFileTest, AFirstSaveCutShortLeavesNoFileSoTheNextStartAsksForThePhrase) {
  seeds.PoolIndex() = 5;
  seeds.set_SeedPool(5, 77);
  {
    // The limit of 40 is below the record's 134 bytes, so the write fails part-way. A 40-byte
    // SEEDS.SEC would load as a valid pool, hence the check that none is left.
    fakes::FileSizeLimit full(40);
    EXPECT_FALSE(save_seed_file(fm.dos, seeds));
  }
  EXPECT_FALSE(fm.dir.exists("SEEDS.SEC"));
  ui::SeedRecord next;
  EXPECT_FALSE(load_seed_file(fm.dos, next));
}

// Types the text one key at a time, then Enter.
void type_line(fakes::FakeHost& host, const std::string& text) {
  host.type(text, 30);
  host.key(std::string(1, ui::kEnter), 30);
}

TEST_F(SeedFileTest, TheTypingTestWantsFortyFourCharactersButNeverComparesThem) {
  type_line(fm.host, std::string(43, 'x'));  // one short: asked again, text kept
  type_line(fm.host, "y");                   // 44 characters, not the phrase
  fm.host.key("q", 200);                     // ends the pause
  seed_typing_test(ui, "xyq");
  EXPECT_NE(fm.row_text(12).find("Thanks!"), std::string::npos);
  // 43 + Enter + 1 + Enter keys went through the editor, each feeding the pool.
  EXPECT_EQ(seeds.PoolIndex(), 46);
  // Index 46 is short of the 63 slots, so the pool has not wrapped. The q that ends the pause is
  // not among the 46.
  EXPECT_EQ(seeds.PoolFull(), 0);
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(SeedFileTest, ThePhraseRequestShowsTheThreeLines) {
  // Queued ahead of the typing, so the rows are read before the first key arrives.
  fm.host.then(100, [&](machine::Machine&) {
    EXPECT_NE(fm.row_text(1).find(
                  "Please Type the Following Phrase, So The Interval Between Key Strokes"),
              std::string::npos);
    EXPECT_NE(fm.row_text(2).find("Can Be Tested:"), std::string::npos);
    EXPECT_NE(fm.row_text(3).find("The Quick Brown Fox Jumped Over The Lazy Dog."),
              std::string::npos);
  });
  type_line(fm.host, std::string(45, 'a'));
  fm.host.key("q", 200);
  seed_typing_test(ui, "aq");
  EXPECT_TRUE(fm.host.script_done());
}

}  // namespace
}  // namespace korvex::app
