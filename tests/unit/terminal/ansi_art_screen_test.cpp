// A real ANSI welcome screen (colours, absolute and relative cursor moves,
// save and restore, line erase, CP437 blocks and frames) pushed through the
// line; the whole working area must match the expected dump cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/terminal/cp437.h"
#include "unit/terminal/terminal_rig.h"

namespace korvex::terminal {
namespace {

const std::filesystem::path kArtDir =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "data" / "ansi";

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

// The dump format of make_bbs_welcome.py: per row the characters between
// bars, then the attributes in hex.
std::string dump_working_area(const fakes::FakeMachine& fm) {
  std::string out;
  char label[8];
  for (int row = 1; row <= 24; ++row) {
    std::snprintf(label, sizeof label, "%02d ", row);
    out += label;
    out += '|';
    for (int column = 1; column <= 80; ++column) {
      append_utf8(out, host::cp437_to_unicode(fm.char_at(row, column)));
    }
    out += "|\n";
    std::snprintf(label, sizeof label, "%02d  ", row);
    out += label;
    for (int column = 1; column <= 80; ++column) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", fm.attr_at(row, column));
      out += hex;
    }
    out += '\n';
  }
  return out;
}

TEST(AnsiArtScreen, WelcomeScreenMatchesTheExpectedCells) {
  const std::string art = read_all(kArtDir / "bbs_welcome.ans");
  const std::string expected = read_all(kArtDir / "bbs_welcome.screen");
  ASSERT_FALSE(art.empty());
  ASSERT_FALSE(expected.empty());
  TerminalRig rig;
  rig.screen.TextAttr = 0x1F;  // whatever came before, the art resets it
  rig.put_text(25, 1, "key bar");
  rig.push(art);
  EXPECT_EQ(dump_working_area(rig.fm), expected);
  EXPECT_EQ(rig.fm.row_text(25).substr(0, 7), "key bar");
  EXPECT_EQ(rig.row(), 24);
  EXPECT_EQ(rig.column(), 17);
  EXPECT_EQ(rig.screen.TextAttr, 0x07);
  EXPECT_EQ(rig.sent(), "");
}

}  // namespace
}  // namespace korvex::terminal
