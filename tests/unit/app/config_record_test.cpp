/*
 * Pins the 135-byte layout of the configuration record and the way it is loaded from and saved to
 * KORVEX.DEF. The format tests compare serialise with literal bytes and then parse them back, so a
 * field that moves or changes width is caught even if both directions change together. The file
 * tests work in a fake machine's directory and also read the error list, because a missing or
 * wrong-sized file must be refused silently while a failed save must be reported. A save goes
 * through KORVEX.$$$, which then replaces the old file.
 */
#include "app/config_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fakes/fake_machine.h"
#include "fakes/recording_dos.h"

namespace korvex::app {
namespace {

// Pads with spaces to the field width, as the record does; text longer than width would be cut.
std::string padded(const std::string& text, size_t width) {
  std::string out = text;
  out.resize(width, ' ');
  return out;
}

TEST(ConfigRecordFormat, DefaultsGiveTheExactBytes) {
  const ConfigRecord r = default_config("C:\\TERM");
  // The lengths are given because a plain literal would end at its first NUL. Numbers are low byte
  // first: 00 E1 00 00 is 0xE100 = 57600, and 40 1F is 0x1F40 = 8000.
  const std::string expected = std::string("\x01\x00", 2) + std::string("\x00\xE1\x00\x00", 4) +
                               "T" + padded("ATZ", 80) + std::string("\x00\x00", 2) +
                               padded("C:\\TERM", 40) + std::string("\x00\x00\x00\x00", 4) +
                               std::string("\x40\x1F", 2);
  ASSERT_EQ(expected.size(), 135u);
  EXPECT_EQ(r.serialise(), expected);
}

// Gives the fields distinct values so that a swap shows. The widths 2 + 4 + 1 + 80 + 2 + 40 + 2 +
// 2 + 2 add up to 135, and each offset below is the sum of the widths before it. 115200 is
// 0x1C200, stored as 00 C2 01 00.
TEST(ConfigRecordFormat, EveryFieldSitsAtItsOffsetLittleEndian) {
  ConfigRecord r;
  r.PortBase = 0x3E8;
  r.BaudRate = 115200;
  r.DialMode = 'P';
  r.InitString = "ATZ^MATM0";
  r.PortIrq = 5;
  r.DownloadDir = "D:\\IN";
  r.SoundBase = 0x220;
  r.PlayVolume = 0x0700;
  r.SampleRate = 11025;
  const std::string b = r.serialise();
  ASSERT_EQ(b.size(), 135u);
  EXPECT_EQ(b.substr(0, 2), std::string("\xE8\x03", 2));
  EXPECT_EQ(b.substr(2, 4), std::string("\x00\xC2\x01\x00", 4));
  EXPECT_EQ(b[6], 'P');
  EXPECT_EQ(b.substr(7, 80), padded("ATZ^MATM0", 80));
  EXPECT_EQ(b.substr(87, 2), std::string("\x05\x00", 2));
  EXPECT_EQ(b.substr(89, 40), padded("D:\\IN", 40));
  EXPECT_EQ(b.substr(129, 2), std::string("\x20\x02", 2));
  EXPECT_EQ(b.substr(131, 2), std::string("\x00\x07", 2));
  EXPECT_EQ(b.substr(133, 2), std::string("\x11\x2B", 2));

  const ConfigRecord back = ConfigRecord::parse(b);
  EXPECT_EQ(back.serialise(), b);
  EXPECT_EQ(back.InitString, padded("ATZ^MATM0", 80));  // a fixed field keeps its padding
  EXPECT_EQ(back.BaudRate, 115200);
}

TEST(ConfigRecordFormat, OverlongTextIsCutToTheFieldAndNegativeNumbersSurvive) {
  ConfigRecord r;
  r.InitString = std::string(100, 'A');
  // 54 characters for a field of 40: the last ten B and TAIL are lost, and the fields behind keep
  // their offsets.
  r.DownloadDir = std::string(50, 'B') + "TAIL";
  r.PortBase = -2;
  r.BaudRate = -1;
  const std::string b = r.serialise();
  ASSERT_EQ(b.size(), 135u);
  EXPECT_EQ(b.substr(7, 80), std::string(80, 'A'));
  EXPECT_EQ(b.substr(89, 40), std::string(40, 'B'));
  const ConfigRecord back = ConfigRecord::parse(b);
  // Parsing must extend the sign: -2 is stored as FE FF and would otherwise come back as 65534.
  EXPECT_EQ(back.PortBase, -2);
  EXPECT_EQ(back.BaudRate, -1);
}

class ConfigFileTest : public testing::Test {
 protected:
  fakes::FakeMachine fm;
  // Refers into fm, so it must stay declared after it.
  machine::Dos& dos = fm.dos;
};

TEST_F(ConfigFileTest, AMissingFileIsNotValidAndIsNeitherCreatedNorReported) {
  ConfigRecord r;
  r.PortBase = 0x2F8;
  EXPECT_FALSE(load_config(dos, r));
  // A failed load leaves the caller's record alone, so values set beforehand survive.
  EXPECT_EQ(r.PortBase, 0x2F8);
  EXPECT_FALSE(fm.dir.exists("KORVEX.DEF"));
  EXPECT_TRUE(fm.errors.errors.empty());
}

// The length is the only test of validity, tried at 0, 134, 136 and 135 bytes.
TEST_F(ConfigFileTest, OnlyAFileOfExactly135BytesIsRead) {
  ConfigRecord stored;
  stored.PortBase = 0x2E8;
  stored.PortIrq = 3;
  const std::string good = stored.serialise();
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {good.substr(0, 134), false},
      {good + "X", false},
      {good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    fm.dir.write_file("korvex.def", c.bytes);  // DOS names match without case
    ConfigRecord r;
    EXPECT_EQ(load_config(dos, r), c.valid);
    // 1 is the PortBase of a fresh record, so a refused file has changed nothing.
    EXPECT_EQ(r.PortBase, c.valid ? 0x2E8 : 1);
    EXPECT_EQ(fm.dir.read_file("korvex.def"), c.bytes);  // never touched by a load
  }
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(ConfigFileTest, ForeignBytesOfTheRightLengthAreTakenAsTheyAre) {
  fm.dir.write_file("KORVEX.DEF", std::string(135, '\xFF'));
  ConfigRecord r;
  ASSERT_TRUE(load_config(dos, r));
  EXPECT_EQ(r.PortBase, -1);
  EXPECT_EQ(r.BaudRate, -1);
  EXPECT_EQ(r.InitString, std::string(80, '\xFF'));
}

TEST_F(ConfigFileTest, SaveWritesTheWholeRecordAndLeavesNoTemporaryFile) {
  // One byte too long on purpose: if the save wrote over the old bytes in place, the 136th would
  // remain and the load below would refuse the file.
  fm.dir.write_file("KORVEX.DEF", std::string(136, 'x'));
  ConfigRecord r = default_config("C:");
  r.PortBase = 0x3F8;
  ASSERT_TRUE(save_config(dos, r));
  EXPECT_EQ(fm.dir.read_file("KORVEX.DEF"), r.serialise());
  EXPECT_FALSE(fm.dir.exists("KORVEX.$$$"));
  ConfigRecord back;
  ASSERT_TRUE(load_config(dos, back));
  EXPECT_EQ(back.PortBase, 0x3F8);
}

TEST_F(ConfigFileTest, TheNewRecordReachesTheDiskBeforeItReplacesTheOldFile) {
  fm.dir.write_file("KORVEX.DEF", ConfigRecord{}.serialise());
  fakes::RecordingDos recording(dos);
  ConfigRecord r;
  r.BaudRate = 9600;
  ASSERT_TRUE(save_config(recording, r, "C:\\KORVEX.DEF"));
  // The flush must come before the replace, so that the old file is given up only once the new
  // bytes are stored. The temporary file sits in the target's directory under the same name with
  // the extension $$$.
  const std::vector<std::string> expected = {"open C:\\KORVEX.$$$ as 1", "write 1", "flush 1",
                                             "close 1", "replace C:\\KORVEX.$$$ C:\\KORVEX.DEF"};
  EXPECT_EQ(recording.log, expected);
  EXPECT_EQ(fm.dir.read_file("KORVEX.DEF"), r.serialise());
}

TEST_F(ConfigFileTest, ASaveThatCannotWriteTheNewFileKeepsTheOldOne) {
  ConfigRecord old;
  old.PortBase = 0x2F8;
  fm.dir.write_file("KORVEX.DEF", old.serialise());
  // A directory under the temporary name makes opening it for writing fail, before the old file is
  // touched.
  ASSERT_EQ(::mkdir((fm.dir.path() + "/KORVEX.$$$").c_str(), 0755), 0);
  ConfigRecord r;
  r.PortBase = 0x3E8;
  EXPECT_FALSE(save_config(dos, r));
  EXPECT_EQ(fm.dir.read_file("KORVEX.DEF"), old.serialise());
  EXPECT_FALSE(fm.errors.errors.empty());  // the failure went to the error trap
}

TEST_F(ConfigFileTest, ASaveThatCannotReplaceTheFileCleansUpAfterItself) {
  // Here the temporary file can be written, but the directory in the target's place stops the
  // replace, so the save has to delete what it wrote.
  ASSERT_EQ(::mkdir((fm.dir.path() + "/KORVEX.DEF").c_str(), 0755), 0);
  EXPECT_FALSE(save_config(dos, ConfigRecord{}));
  EXPECT_FALSE(fm.dir.exists("KORVEX.$$$"));
  EXPECT_FALSE(fm.errors.errors.empty());
}

}  // namespace
}  // namespace korvex::app
