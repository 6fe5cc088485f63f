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

const machine::WipeCover kCallerWipe = key_file_cover(false);

// Whether there is an entry of that name at all (a dangling link included).
bool has_entry(const fakes::TempDir& dir, const std::string& name) {
  struct stat st;
  return ::lstat((dir.path() + "/" + name).c_str(), &st) == 0;
}

TEST(KeyFile, IsWrittenForItsOwnerOnlyOverTheWipedOldOne) {
  SecureRig rig;
  machine::Dos& dos = rig.fm.machine.dos;
  ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, "secret", kCallerWipe));
  EXPECT_EQ(file_mode(rig.fm.dir, kSessionKeyFile), 0600);
  EXPECT_EQ(rig.fm.dir.read_file(kSessionKeyFile), "secret");

  // Whoever holds the old file open or by another name sees neither the old
  // key nor the new one, also where the old file was readable by anyone.
  const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const std::string peek = rig.fm.dir.path() + "/PEEK";
  ASSERT_EQ(::link(path.c_str(), peek.c_str()), 0);
  ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, "other key", key_file_cover(true)));
  EXPECT_EQ(file_mode(rig.fm.dir, kSessionKeyFile), 0600);
  EXPECT_EQ(rig.fm.dir.read_file(kSessionKeyFile), "other key");
  EXPECT_EQ(rig.fm.dir.read_file("PEEK"), std::string(2000, ' ') + "\r\n");
  EXPECT_TRUE(rig.fm.errors.errors.empty());
}

// A link named like a key file, dangling or pointing at a file, is never
// followed: writing, reading and wiping the key file remove or refuse the
// link, and what it points to is neither created nor changed.
TEST(KeyFile, ALinkInItsPlaceIsNeverFollowed) {
  enum class Use { kWrite, kRead, kWipe };
  for (const char* name : {kSessionKeyFile, kUnsealedKeyFile}) {
    for (const bool dangling : {true, false}) {
      for (const Use use : {Use::kWrite, Use::kRead, Use::kWipe}) {
        SCOPED_TRACE(std::string(name) + (dangling ? " dangling" : " pointing") + " use " +
                     std::to_string(int(use)));
        SecureRig rig;
        machine::Dos& dos = rig.fm.machine.dos;
        const std::string target = rig.fm.dir.path() + "/ELSEWHERE";
        if (!dangling) rig.fm.dir.write_file("ELSEWHERE", "x");
        const std::string link = rig.fm.dir.path() + "/" + name;
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        switch (use) {
          case Use::kWrite:
            // The link goes; a file of its own takes its place.
            EXPECT_TRUE(write_key_file(dos, name, "secret", kCallerWipe));
            EXPECT_EQ(rig.fm.dir.read_file(name), "secret");
            EXPECT_EQ(file_mode(rig.fm.dir, name), 0600);
            break;
          case Use::kRead:
            EXPECT_EQ(read_key_file(dos, name), "");
            EXPECT_FALSE(rig.fm.errors.errors.empty());  // refused, and said so
            break;
          case Use::kWipe:
            EXPECT_TRUE(wipe_key_file(dos, name, key_file_cover(true)));
            EXPECT_FALSE(has_entry(rig.fm.dir, name));
            EXPECT_TRUE(rig.fm.errors.errors.empty());
            break;
        }
        if (dangling) {
          EXPECT_FALSE(has_entry(rig.fm.dir, "ELSEWHERE"));
        } else {
          EXPECT_EQ(rig.fm.dir.read_file("ELSEWHERE"), "x");
        }
      }
    }
  }
}

// The wipe overwrites the bytes where they lie (a second name of the file
// sees the spaces), then the file is gone.
TEST(KeyFile, TheWipeOverwritesWith2000SpacesAndDeletes) {
  for (const bool line_end : {false, true}) {
    SCOPED_TRACE(line_end);
    SecureRig rig;
    machine::Dos& dos = rig.fm.machine.dos;
    ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, std::string(300, 'k'), kCallerWipe));
    const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
    const std::string peek = rig.fm.dir.path() + "/PEEK";
    ASSERT_EQ(::link(path.c_str(), peek.c_str()), 0);
    EXPECT_TRUE(wipe_key_file(dos, kSessionKeyFile, key_file_cover(line_end)));
    EXPECT_FALSE(has_entry(rig.fm.dir, kSessionKeyFile));
    EXPECT_EQ(rig.fm.dir.read_file("PEEK"), std::string(2000, ' ') + (line_end ? "\r\n" : ""));
    // A missing file: nothing, and no error.
    EXPECT_FALSE(wipe_key_file(dos, kSessionKeyFile, key_file_cover(line_end)));
    EXPECT_TRUE(rig.fm.errors.errors.empty());
  }
}

TEST(KeyFile, ALongerFileIsSpacesToItsEnd) {
  SecureRig rig;
  machine::Dos& dos = rig.fm.machine.dos;
  ASSERT_TRUE(write_key_file(dos, kSessionKeyFile, std::string(2500, 'k'), kCallerWipe));
  const std::string path = rig.fm.dir.path() + "/" + kSessionKeyFile;
  ASSERT_EQ(::link(path.c_str(), (rig.fm.dir.path() + "/PEEK").c_str()), 0);
  wipe_key_file(dos, kSessionKeyFile, key_file_cover(true));
  EXPECT_EQ(rig.fm.dir.read_file("PEEK"), std::string(2000, ' ') + "\r\n" + std::string(498, ' '));
}

TEST(KeyFile, ReadingAMissingFileGivesNothingAndNoError) {
  SecureRig rig;
  EXPECT_EQ(read_key_file(rig.fm.machine.dos, kSessionKeyFile), "");
  EXPECT_FALSE(has_entry(rig.fm.dir, kSessionKeyFile));
  EXPECT_TRUE(rig.fm.errors.errors.empty());
  rig.fm.dir.write_file(kSessionKeyFile, std::string("\x80\0\x01", 3));
  EXPECT_EQ(read_key_file(rig.fm.machine.dos, kSessionKeyFile), std::string("\x80\0\x01", 3));
}

TEST(KeyFileWipe, WipesWhatWasWrittenWhenLeftByAnException) {
  SecureRig rig;
  machine::Dos& dos = rig.fm.machine.dos;
  try {
    KeyFileWipe wipe(dos, true);
    wipe.write(kSessionKeyFile, "key");
    wipe.write(kUnsealedKeyFile, "key");
    throw std::runtime_error("quit");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(has_entry(rig.fm.dir, kSessionKeyFile));
  EXPECT_FALSE(has_entry(rig.fm.dir, kUnsealedKeyFile));
}

}  // namespace
}  // namespace korvex::voice
