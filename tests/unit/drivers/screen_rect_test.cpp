/*
 * Checks saving, restoring, reading and recolouring rectangles of the text page. A saved rectangle
 * is a string with a two-byte header, width less one and height less one, followed by a character
 * and attribute byte for each cell. Calls that take a whole rectangle name its right and bottom
 * edge before left and top, all counted from 1.
 */
#include <gtest/gtest.h>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"

namespace korvex::drivers {
namespace {

class ScreenRect : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  Toolbox tb{fm.machine};

  void paint() {  // a different character and attribute in every cell
    uint8_t* page = fm.machine.video.page();
    for (int i = 0; i < 2000; ++i) {
      // Both steps are odd, so the bytes repeat only after 256 cells, and a copy shifted by one
      // cell or one row is noticed.
      page[i * 2] = uint8_t(i * 7 + 3);
      page[i * 2 + 1] = uint8_t(i * 13 + 1);
    }
  }
};

TEST_F(ScreenRect, WorkAreaSavedAndRestoredExactly) {
  paint();
  std::string before(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);
  std::string saved;
  tb.screen_save_rect(saved, 80, 24, 1, 1, 0xB800);
  ASSERT_EQ(saved.size(), 2u + 2 * 80 * 24);
  EXPECT_EQ(uint8_t(saved[0]), 79);
  EXPECT_EQ(uint8_t(saved[1]), 23);

  tb.screen_put_char(0, 24, 0x07, 12, 0xB800, 0, 0);  // wipe everything
  tb.screen_restore_rect(saved, 1, 1, 0xB800);
  std::string after(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);
  // 3840 is 24 rows of 80 two-byte cells. Row 25 was not saved, so it stays wiped.
  EXPECT_EQ(after.substr(0, 3840), before.substr(0, 3840));
  EXPECT_EQ(fm.row_text(25), std::string(80, ' '));
}

TEST_F(ScreenRect, RestoreAtAnotherCornerUsesTheHeaderSize) {
  tb.screen_write_at("ab", 0xB800, 2, 3, 2, 0x1F);
  tb.screen_write_at("cd", 0xB800, 3, 3, 2, 0x2F);
  std::string saved;
  tb.screen_save_rect(saved, 4, 3, 3, 2, 0xB800);
  // Only a corner is given here, so the size of 2 by 2 must come from the header.
  tb.screen_restore_rect(saved, 79, 24, 0xB800);  // clipped at the right edge
  EXPECT_EQ(fm.row_text(24).substr(78), "ab");
  EXPECT_EQ(fm.row_text(25).substr(78), "cd");
  EXPECT_EQ(fm.attr_at(25, 79), 0x2F);
  EXPECT_EQ(fm.row_text(1), std::string(80, ' '));  // nothing wrapped to the next row
}

TEST_F(ScreenRect, MalformedBuffersRestoreNothingOutsideTheScreen) {
  paint();
  std::string before(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);
  // The last two have a header but too few cells: one claims 256 by 256 with none, the other 80 by
  // 24 with five bytes.
  for (std::string junk : {std::string(), std::string(1, 'x'), std::string("\xff\xff"),
                           std::string("\x4f\x17") + "short"}) {
    tb.screen_restore_rect(junk, 1, 1, 0xB800);
  }
  std::string after(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);
  EXPECT_EQ(after, before);
}

TEST_F(ScreenRect, TextOfARectangleEndsEachRowWithCrLf) {
  tb.screen_write_at("hello", 0xB800, 1, 1, 5, 0x07);
  tb.screen_write_at("world", 0xB800, 2, 1, 5, 0x07);
  std::string text;
  // Columns 2 to 4 of rows 1 and 2.
  tb.screen_rect_text(text, 4, 2, 2, 1, 0xB800);
  EXPECT_EQ(text, "ell\r\norl\r\n");
}

TEST_F(ScreenRect, FillAttrRecoloursOnlyTheRectangle) {
  tb.screen_write_at("xyz", 0xB800, 5, 10, 3, 0x07);
  tb.screen_fill_attr(0x31, 11, 6, 10, 5, 0);
  EXPECT_EQ(fm.attr_at(5, 10), 0x31);
  EXPECT_EQ(fm.attr_at(6, 11), 0x31);
  EXPECT_EQ(fm.attr_at(5, 12), 0x07);
  EXPECT_EQ(fm.char_at(5, 10), 'x');
}

}  // namespace
}  // namespace korvex::drivers
