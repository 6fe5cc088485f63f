/*
 * Checks how the 104-line parameter file S.KEY is parsed, how it matches its writer, and how it is
 * destroyed after reading. good_lines() and text_of() give a valid text, which the parser tests
 * use whole or with one fault put in. Another test hands the output of voice::qz7_parameter_text()
 * straight to parse_s_key(), so both ends must hold to one format. The fixture works on real files
 * in a temporary directory, where read_s_key() must wipe and delete a regular file whether or not
 * it parses.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"
#include "s_key_file.h"
#include "voice/secure_key_file.h"

namespace korvex::qz7 {
namespace {

std::vector<std::string> good_lines() {
  std::vector<std::string> lines = {"3F8", "4", "220", "8000"};
  for (int i = 0; i < 98; ++i) lines.push_back(std::to_string((i * 37 + 11) % 256));
  lines.push_back("12");
  lines.push_back("O");
  return lines;
}

std::string text_of(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

TEST(qz7SKey, ReadsAGoodFile) {
  SKeyParameters p;
  std::string error;
  ASSERT_TRUE(parse_s_key(text_of(good_lines()), p, error)) << error;
  EXPECT_EQ(p.port_base, 0x3F8);
  EXPECT_EQ(p.port_irq, 4);
  EXPECT_EQ(p.sound_base, 0x220);
  EXPECT_EQ(p.sample_rate, 8000);
  EXPECT_EQ(p.key_stream[0], 11);
  EXPECT_EQ(p.key_stream[97], (97 * 37 + 11) % 256);
  EXPECT_EQ(p.volume_step, 12);
  EXPECT_TRUE(p.originator);
  auto answerer = good_lines();
  answerer[103] = "A";
  ASSERT_TRUE(parse_s_key(text_of(answerer), p, error)) << error;
  EXPECT_FALSE(p.originator);
}

TEST(qz7SKey, RefusesABadLineNamingIt) {
  using Edit = std::function<std::string(std::vector<std::string>)>;
  // Takes the line number as the messages give it, counted from 1, and puts the value there in a
  // copy of the good lines, so each case has one fault.
  const auto line = [](size_t n, const char* value) -> Edit {
    return [=](std::vector<std::string> l) {
      l[n - 1] = value;
      return text_of(l);
    };
  };
  const struct {
    Edit edit;
    const char* message;
  } cases[] = {
      {line(1, "3G8"), "S.KEY line 1: not a port base (hexadecimal): \"3G8\""},
      {line(1, ""), "S.KEY line 1: not a port base"},
      {line(1, "10000"), "S.KEY line 1: not a port base"},
      {line(2, "16"), "S.KEY line 2: not a port IRQ (0..15): \"16\""},
      {line(3, "-220"), "S.KEY line 3: not a sound base"},
      {line(4, "0"), "S.KEY line 4: not a sampling rate"},
      {line(4, "8000 "), "S.KEY line 4: not a sampling rate"},
      {line(5, "256"), "S.KEY line 5: not a key-stream value (0..255)"},
      {line(102, "1a"), "S.KEY line 102: not a key-stream value (0..255)"},
      {line(103, "300"), "S.KEY line 103: not a volume step (0..255): \"300\""},
      {line(104, "o"), "S.KEY line 104: not a side (O or A): \"o\""},
      {line(104, "OA"), "S.KEY line 104: not a side (O or A)"},
      {[](std::vector<std::string> l) { return text_of(l, "\n"); },
       "S.KEY line 1: does not end in CR LF"},
      {[](std::vector<std::string> l) {
         l.pop_back();
         return text_of(l);
       },
       "S.KEY has only 103 of 104 lines"},
      {[](std::vector<std::string> l) { return text_of(l) + "O\r\n"; },
       "S.KEY has more than 104 lines"},
      {[](std::vector<std::string> l) {
         std::string t = text_of(l);
         t.pop_back();
         return t;
       },
       "S.KEY line 104: does not end in CR LF"},
      {[](std::vector<std::string>) { return std::string(); }, "S.KEY has only 0 of 104 lines"},
      {[](std::vector<std::string>) { return std::string(5000, '\n'); },
       "S.KEY line 1: does not end in CR LF"},
  };
  for (const auto& c : cases) {
    SKeyParameters p;
    std::string error;
    const std::string text = c.edit(good_lines());
    EXPECT_FALSE(parse_s_key(text, p, error)) << c.message;
    // rfind() from position 0 can match only at the start, so this tests for a prefix, and a case
    // may give just the first part of the message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
  }
  // A secret value is never shown.
  SKeyParameters p;
  std::string error;
  EXPECT_FALSE(parse_s_key(line(60, "999")(good_lines()), p, error));
  EXPECT_EQ(error.find("999"), std::string::npos) << error;
}

// The terminal writes the file and qz7 reads it: what one side puts in,
// the other takes out, at the edges of every value too.
TEST(qz7SKey, ReadsWhatTheTerminalWrites) {
  fakes::FakeMachine fm;
  drivers::Toolbox tb{fm.machine};
  const struct {
    int16_t port_base, port_irq, sound_base, rate, volume;
    char side;
  } cases[] = {
      {0x3F8, 4, 0x220, 8000, 0x0C00, 'O'},
      {0x2E8, 15, 0, 7600, int16_t(0xFF00), 'A'},
      {int16_t(0xFFFF), 0, 0x0A, 32767, 0, 'O'},
  };
  for (const auto& c : cases) {
    voice::Qz7Parameters written;
    written.PortBase = c.port_base;
    written.PortIrq = c.port_irq;
    written.SoundBase = c.sound_base;
    written.ActiveSampleRate = c.rate;
    for (size_t i = 0; i < written.stream.size(); ++i) {
      written.stream[i] = uint8_t(i * 53 + uint8_t(c.port_irq));
    }
    written.PlayVolume = c.volume;
    written.side = c.side;
    SKeyParameters read;
    std::string error;
    ASSERT_TRUE(parse_s_key(voice::qz7_parameter_text(tb, written), read, error)) << error;
    // The terminal side holds these as signed 16-bit numbers: 0xFFFF is -1 there and has to come
    // back as 65535, hence the casts.
    EXPECT_EQ(read.port_base, uint16_t(c.port_base));
    EXPECT_EQ(read.port_irq, c.port_irq);
    EXPECT_EQ(read.sound_base, uint16_t(c.sound_base));
    EXPECT_EQ(read.sample_rate, c.rate);
    EXPECT_TRUE(std::equal(read.key_stream.begin(), read.key_stream.end(), written.stream.begin(),
                           written.stream.end()));
    // Only the high byte of the 16-bit volume reaches qz7: 0x0C00 gives 12. Without the cast
    // 0xFF00 would be negative and shift to -1, not 255.
    EXPECT_EQ(read.volume_step, uint16_t(c.volume) >> 8);
    EXPECT_EQ(read.originator, c.side == 'O');
  }
}

class qz7SKeyFile : public ::testing::Test {
 protected:
  // Writes S.KEY with a second name, to see what is left of its content.
  void write(const std::string& text) {
    // The unnamed stream is closed at the end of the statement, so the whole text is in the file
    // before it gets its second name.
    std::ofstream(path_, std::ios::binary) << text;
    // A hard link shares the file's content, so KEEP still shows it once S.KEY is deleted; a copy
    // would not show the overwriting.
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/KEEP").c_str()), 0);
  }
  std::string kept() {
    std::ifstream in(dir_ + "/KEEP", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists() { return access(path_.c_str(), F_OK) == 0; }

  // Members are built in the order declared, and each path uses the member before it, so this
  // order must stay.
  fakes::TempDir temp_;
  const std::string dir_ = temp_.path();
  const std::string path_ = dir_ + "/S.KEY";
};

TEST_F(qz7SKeyFile, IsReadThenOverwrittenAndDeleted) {
  const std::string text = text_of(good_lines());
  write(text);
  SKeyParameters p;
  std::string error;
  ASSERT_TRUE(read_s_key(path_, p, error)) << error;
  EXPECT_EQ(p.key_stream[1], 48);
  EXPECT_FALSE(exists());
  // As many zero bytes as the text had: the file is overwritten over its full length and not cut
  // short.
  EXPECT_EQ(kept(), std::string(text.size(), '\0'));
}

TEST_F(qz7SKeyFile, ABadOrHugeFileIsWipedAndDeletedToo) {
  for (const std::string& text : {text_of(good_lines(), "\n"), std::string(100000, '7')}) {
    write(text);
    SKeyParameters p;
    std::string error;
    EXPECT_FALSE(read_s_key(path_, p, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(exists());
    EXPECT_EQ(kept(), std::string(text.size(), '\0'));
    // link() fails when the new name exists, so KEEP has to go before the next text is written.
    unlink((dir_ + "/KEEP").c_str());
  }
}

// Only a regular file is read and wiped: a link in its place is not
// followed, a FIFO does not stall the program; both are left as they are.
TEST_F(qz7SKeyFile, SomethingElseInItsPlaceIsRefusedAndLeft) {
  // The target itself would parse well, so the refusal can only come from the link.
  std::ofstream(dir_ + "/TARGET") << text_of(good_lines());
  ASSERT_EQ(symlink((dir_ + "/TARGET").c_str(), path_.c_str()), 0);
  SKeyParameters p;
  std::string error;
  EXPECT_FALSE(read_s_key(path_, p, error));
  EXPECT_NE(error.find("S.KEY"), std::string::npos) << error;
  struct stat st {};
  EXPECT_TRUE(lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  std::ifstream target(dir_ + "/TARGET");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), text_of(good_lines()));
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  error.clear();
  EXPECT_FALSE(read_s_key(path_, p, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(exists());
}

TEST_F(qz7SKeyFile, AMissingFileSaysSo) {
  SKeyParameters p;
  std::string error;
  EXPECT_FALSE(read_s_key(path_, p, error));
  EXPECT_NE(error.find("S.KEY"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvex::qz7
