/*
 * Checks the text of the parameter file and the short life of the key files: written privately,
 * read back, overwritten and deleted. The work is done on real files in the rig's directory, with
 * chmod, link and symlink setting up the awkward cases. A second hard link called PEEK keeps the
 * old file's bytes readable after its first name is replaced or removed, which tells a new file
 * from one rewritten in place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "unit/voice/secure_rig.h"
#include "voice/secure_key_file.h"

namespace korvex::voice {
namespace {

// Four settings, the stream, the volume step and the side make 104 lines, which leaves 98 for the
// stream. Only the two base addresses are in hex.
TEST(Qz7Parameters, AreTheSettingsTheStreamTheVolumeAndTheSideInCrLfLines) {
  SecureRig rig;
  Qz7Parameters p;
  p.PortBase = 0x3F8;
  p.PortIrq = 4;
  p.SoundBase = 0x220;
  p.ActiveSampleRate = 7600;
  // Values wrap at 256: 9 * 29 + 3 = 264 becomes 8. The expected text below wraps the same way.
  for (size_t i = 0; i < p.stream.size(); ++i) p.stream[i] = uint8_t(i * 29 + 3);
  p.PlayVolume = 0x0300;
  p.side = 'O';
  const std::string text = qz7_parameter_text(rig.tb, p);
  std::string expected = "3F8\r\n4\r\n220\r\n7600\r\n";
  for (size_t i = 0; i < p.stream.size(); ++i) {
    expected += std::to_string(uint8_t(i * 29 + 3)) + "\r\n";
  }
  expected += "3\r\nO\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(SecureRig::lines_of(text).size(), 104u);

  // No leading zeros in either base; the called side's letter.
  p.PortBase = 0x2E8;
  p.SoundBase = 0;
  p.PortIrq = 10;
  p.PlayVolume = 0x1400;
  p.side = 'A';
  const std::vector<std::string> lines = SecureRig::lines_of(qz7_parameter_text(rig.tb, p));
  ASSERT_EQ(lines.size(), 104u);
  EXPECT_EQ(lines[0], "2E8");
  EXPECT_EQ(lines[1], "10");
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[4], "3");
  // Index 102 follows 4 settings and 98 stream bytes; 0x1400 has 20 in its high byte.
  EXPECT_EQ(lines[102], "20");
  EXPECT_EQ(lines[103], "A");
}

TEST(KeyFile, IsWrittenForItsOwnerOnlyAlsoOverAFileAnyoneCouldRead) {
  SecureRig rig;
  machine::Dos& dos = rig.fm.machine.dos;
  ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, "secret"));
  EXPECT_EQ(file_mode(rig.fm.dir, kSessionKeyFile), 0600);
  EXPECT_EQ(rig.fm.dir.read_file(kSessionKeyFile), "secret");

  // Someone else's readable file (and whoever holds it open) sees nothing
  // of the new content.
  const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const std::string peek = rig.fm.dir.path() + "/PEEK";
  ASSERT_EQ(::link(path.c_str(), peek.c_str()), 0);
  // Refilling the old file instead of making a new one would put "other key" into PEEK too.
  ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, "other key"));
  EXPECT_EQ(file_mode(rig.fm.dir, kSessionKeyFile), 0600);
  EXPECT_EQ(rig.fm.dir.read_file(kSessionKeyFile), "other key");
  EXPECT_EQ(rig.fm.dir.read_file("PEEK"), "secret");
  EXPECT_TRUE(rig.fm.errors.errors.empty());
}

TEST(KeyFile, ALinkInItsPlaceIsRefused) {
  SecureRig rig;
  rig.fm.dir.write_file("ELSEWHERE", "x");
  const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
  // A write that followed the link would put the key into ELSEWHERE.
  ASSERT_EQ(::symlink((rig.fm.dir.path() + "/ELSEWHERE").c_str(), path.c_str()), 0);
  // The link itself goes; a new file takes its place, and ELSEWHERE stays.
  write_key_file(rig.fm.machine.dos, kSessionKeyFile, "secret");
  EXPECT_EQ(rig.fm.dir.read_file("ELSEWHERE"), "x");
}

// The wipe overwrites the bytes where they lie (a second name of the file
// sees the spaces), then the file is gone.
TEST(KeyFile, TheWipeOverwritesWith2000SpacesAndDeletes) {
  for (const bool line_end : {false, true}) {
    SCOPED_TRACE(line_end);
    SecureRig rig;
    machine::Dos& dos = rig.fm.machine.dos;
    ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, std::string(300, 'k')));
    const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
    const std::string peek = rig.fm.dir.path() + "/PEEK";
    ASSERT_EQ(::link(path.c_str(), peek.c_str()), 0);
    // The 300 bytes become 2000, or 2002 with the line end. Here the old file itself must be
    // changed: spaces put into a new one would leave the key in PEEK.
    wipe_key_file(dos, kSessionKeyFile, line_end);
    EXPECT_FALSE(rig.fm.dir.exists(kSessionKeyFile));
    EXPECT_EQ(rig.fm.dir.read_file("PEEK"), std::string(2000, ' ') + (line_end ? "\r\n" : ""));
    // A missing file: nothing, and no error.
    wipe_key_file(dos, kSessionKeyFile, line_end);
    EXPECT_TRUE(rig.fm.errors.errors.empty());
  }
}

TEST(KeyFile, ALongerFileIsSpacesToItsEnd) {
  SecureRig rig;
  machine::Dos& dos = rig.fm.machine.dos;
  // With 2000 spaces alone the last 500 bytes would survive.
  ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, std::string(2500, 'k')));
  const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
  ASSERT_EQ(::link(path.c_str(), (rig.fm.dir.path() + "/PEEK").c_str()), 0);
  wipe_key_file(dos, kSessionKeyFile, false);
  EXPECT_EQ(rig.fm.dir.read_file("PEEK"), std::string(2500, ' '));
}

TEST(KeyFile, ReadingAMissingFileGivesNothingAndNoError) {
  SecureRig rig;
  EXPECT_EQ(read_key_file(rig.fm.machine.dos, kSessionKeyFile), "");
  EXPECT_FALSE(rig.fm.dir.exists(kSessionKeyFile));
  EXPECT_TRUE(rig.fm.errors.errors.empty());
  // The length is given because of the zero byte in the middle; all three bytes must come back
  // unchanged.
  rig.fm.dir.write_file(kSessionKeyFile, std::string("\x80\0\x01", 3));
  EXPECT_EQ(read_key_file(rig.fm.machine.dos, kSessionKeyFile), std::string("\x80\0\x01", 3));
}

TEST(KeyFileWipe, WipesWhatWasNotedWhenLeftByAnException) {
  SecureRig rig;
  machine::Dos& dos = rig.fm.machine.dos;
  try {
    KeyFileWipe wipe(dos, true);
    // The name is noted before the file is written, so a failure halfway is covered too. The throw
    // destroys wipe before the handler runs, and that is when the file goes.
    wipe.note(kSessionKeyFile);
    write_key_file(dos, kSessionKeyFile, "key");
    throw std::runtime_error("quit");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(rig.fm.dir.exists(kSessionKeyFile));
}

}  // namespace
}  // namespace korvex::voice
