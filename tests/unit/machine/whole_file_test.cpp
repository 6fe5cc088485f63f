/*
 * Saves through a fake machine's DOS and then looks at the host directory behind it. A save must
 * either put the complete new content under the name or leave what was there, and in both cases no
 * .$$$ file may remain. Failures are forced with a FileSizeLimit, and the machine's error list
 * shows whether they were reported.
 */
#include "machine/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/fake_machine.h"
#include "fakes/file_size_limit.h"
#include "fakes/recording_dos.h"

namespace korvex::machine {
namespace {

// Only a dot in the last name starts an extension: C:\A.B\NAME keeps its directory and gains .$$$
// at the end.
TEST(TemporaryNameFor, KeepsTheDirectoryAndTheBaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"KORVEX.DEF", "KORVEX.$$$"},
      {"C:\\HOME\\ANNA\\SEEDS.SEC", "C:\\HOME\\ANNA\\SEEDS.$$$"},
      {"C:telenum.dat", "C:telenum.$$$"},
      {"C:\\A.B\\NAME", "C:\\A.B\\NAME.$$$"},
      {"NAME", "NAME.$$$"},
  };
  for (const auto& [path, temporary] : cases) EXPECT_EQ(temporary_name_for(path), temporary);
}

class WholeFileTest : public testing::Test {
 protected:
  fakes::FakeMachine fm;
  // Refers into fm, so fm must stay declared before it.
  Dos& dos = fm.dos;
  std::string host(const std::string& relative) const { return fm.dir.path() + "/" + relative; }
};

TEST_F(WholeFileTest, TheNewContentReachesTheDiskBeforeItTakesTheOldOnesName) {
  fm.dir.write_file("CONF/KORVEX.DEF", "old");
  fakes::RecordingDos recording(dos);
  ASSERT_TRUE(save_whole_file(recording, "C:\\CONF\\KORVEX.DEF", "new content"));
  // The order is the point: flush and close come before replace, so the old name does not pass to
  // content that has yet to reach the disk.
  const std::vector<std::string> expected = {"open C:\\CONF\\KORVEX.$$$ as 1", "write 1", "flush 1",
                                             "close 1",
                                             "replace C:\\CONF\\KORVEX.$$$ C:\\CONF\\KORVEX.DEF"};
  EXPECT_EQ(recording.log, expected);
  EXPECT_EQ(fm.dir.read_file("CONF/KORVEX.DEF"), "new content");
  EXPECT_FALSE(fm.dir.exists("CONF/KORVEX.$$$"));
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(WholeFileTest, TheOldFileIsNeverWrittenInto) {
  // A second name for the old file shows whether its bytes were touched.
  fm.dir.write_file("SEEDS.SEC", std::string(200, 'o'));
  // Both names share one file. Writing in place would change OLD too; replacing the name leaves
  // its 200 bytes as they were.
  ASSERT_EQ(::link(host("SEEDS.SEC").c_str(), host("OLD").c_str()), 0);
  ASSERT_TRUE(save_whole_file(dos, "SEEDS.SEC", "new"));
  EXPECT_EQ(fm.dir.read_file("SEEDS.SEC"), "new");
  EXPECT_EQ(fm.dir.read_file("OLD"), std::string(200, 'o'));
}

TEST_F(WholeFileTest, ASaveCutShortLeavesTheOldFileOrNoneAndNoTemporaryFile) {
  for (const bool had_old : {false, true}) {
    SCOPED_TRACE(had_old);
    // A fresh machine for each round, so its error list holds that round's error alone.
    fakes::FakeMachine m;
    if (had_old) m.dir.write_file("SEEDS.SEC", "the old pool");
    {
      // 134 bytes cannot fit under a limit of 64. The block confines the limit to the save, before
      // the results are looked at.
      fakes::FileSizeLimit full(64);
      EXPECT_FALSE(save_whole_file(m.dos, "SEEDS.SEC", std::string(134, 'n')));
    }
    EXPECT_EQ(m.dir.exists("SEEDS.SEC"), had_old);
    if (had_old) {
      EXPECT_EQ(m.dir.read_file("SEEDS.SEC"), "the old pool");
    }
    EXPECT_FALSE(m.dir.exists("SEEDS.$$$"));
    EXPECT_EQ(m.errors.errors, std::vector<int>{kDiskFull});
  }
}

TEST_F(WholeFileTest, ATemporaryFileLeftByAnEarlierSaveIsReplacedToo) {
  // Longer than the new content on purpose: if it were reused without being emptied, 497 of its
  // bytes would follow "abc".
  fm.dir.write_file("KORVEX.$$$", std::string(500, 'x'));
  ASSERT_TRUE(save_whole_file(dos, "KORVEX.DEF", "abc"));
  EXPECT_EQ(fm.dir.read_file("KORVEX.DEF"), "abc");
  EXPECT_FALSE(fm.dir.exists("KORVEX.$$$"));
}

// The head is 4 bytes long, so abcdXYZ loses abcd and keeps XYZ, while an old file of 4 bytes or
// fewer has no tail to keep.
TEST_F(WholeFileTest, AHeadSaveKeepsWhatTheOldFileHoldsPastTheHead) {
  struct Case {
    const char* name;
    std::string old_bytes;  // empty: no old file
    std::string expected;
  };
  // The tail is longer than one copying chunk, so it takes several reads.
  const std::string long_tail(150'000, 't');
  const Case cases[] = {
      {"no old file", "", "HEAD"},
      {"shorter old file", "ab", "HEAD"},
      {"same length", "abcd", "HEAD"},
      {"longer old file", "abcdXYZ", "HEADXYZ"},
      {"long tail", "abcd" + long_tail, "HEAD" + long_tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeMachine m;
    if (!c.old_bytes.empty()) m.dir.write_file("telenum.dat", c.old_bytes);
    ASSERT_TRUE(save_file_head(m.dos, "C:telenum.dat", "HEAD"));
    EXPECT_EQ(m.dir.read_file("telenum.dat"), c.expected);
    EXPECT_FALSE(m.dir.exists("telenum.$$$"));
    EXPECT_TRUE(m.errors.errors.empty());
  }
}

TEST_F(WholeFileTest, AHeadSaveCutShortLeavesTheOldFileWhole) {
  const std::string old = std::string(100, 'o') + std::string(100, 'x');
  fm.dir.write_file("telenum.dat", old);
  {
    // The new file would be 200 bytes, a head of 100 and a tail of 100. The limit of 150 lets the
    // head fit and cuts off the tail.
    fakes::FileSizeLimit full(150);
    EXPECT_FALSE(save_file_head(dos, "telenum.dat", std::string(100, 'n')));
  }
  EXPECT_EQ(fm.dir.read_file("telenum.dat"), old);
  EXPECT_FALSE(fm.dir.exists("telenum.$$$"));
  EXPECT_EQ(fm.errors.errors, std::vector<int>{kDiskFull});
}

}  // namespace
}  // namespace korvex::machine
