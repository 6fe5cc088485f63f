#include "machine/video.h"

#include <gtest/gtest.h>

namespace korvex::machine {
namespace {

std::string row(const Video& v, int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += char(v.page()[r * 160 + c * 2]);
  return s;
}

TEST(Video, TeletypeWrapsAndScrollsTheWholeScreen) {
  Video v;
  for (int r = 0; r < 25; ++r) {
    v.set_cursor(uint8_t(r), 0);
    for (int c = 0; c < 79; ++c) v.teletype(uint8_t('a' + r));
  }
  v.set_cursor(24, 79);
  v.teletype('Z');  // last cell of the screen: scrolls, cursor on a fresh bottom row
  EXPECT_EQ(v.cursor(), 24 << 8);
  EXPECT_EQ(row(v, 0).substr(0, 1), "b");
  EXPECT_EQ(row(v, 23).substr(78, 2), "yZ");
  EXPECT_EQ(row(v, 24), std::string(80, ' '));
}

TEST(Video, ScrollWindowsMoveOnlyTheirCells) {
  Video v;
  for (int r = 0; r < 5; ++r) {
    v.set_cursor(uint8_t(r), 0);
    v.write_char_attr(uint8_t('0' + r), 7, 80);
  }
  v.scroll_up(1, 0x17, 1, 10, 3, 19);
  EXPECT_EQ(row(v, 1).substr(9, 12), "122222222221");
  EXPECT_EQ(row(v, 3).substr(9, 12), "3          3");
  v.scroll_down(0, 7, 0, 0, 4, 79);  // 0 lines clears the window
  EXPECT_EQ(row(v, 2), std::string(80, ' '));
  v.scroll_up(3, 7, 30, 90, -4, 100);  // crossed and off-screen corners do nothing harmful
}

}  // namespace
}  // namespace korvex::machine
