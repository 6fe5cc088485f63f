/*
 * Draws the key bar on the fake machine and reads row 25 back as characters and attributes, along
 * with the cursor and the mouse pointer. SetUp fills in the default labels before each test; a
 * test then overwrites entries of ui.KeyBarLabels and draws again, as a changed label is checked
 * on the row only after the next draw.
 */
#include "ui/key_bar.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace korvex::ui {
namespace {

class KeyBar : public UiFixture {
 protected:
  void SetUp() override { init_key_bar_labels(ui); }
};

TEST_F(KeyBar, LabelsSitInTheirCellsInTheirColours) {
  tb.cursor_set(drivers::make_cursor(7, 12));
  draw_key_bar(ui);
  EXPECT_EQ(fm.row_text(25),
            "F1 HELP   3 SET UP 4 HANG UP6 DIAL # 7 SHELL  8 ANSWER 10 QUIT  PgUp/PgDn       ");
  struct Cell {
    int first, last;
    uint8_t attr;
  };
  // The ten ranges cover columns 1 to 80 without a gap: one cell, eight labels of nine cells, then
  // seven cells.
  for (const Cell& c : {Cell{1, 1, 0x1F}, Cell{2, 10, 0x71}, Cell{11, 19, 0x5F}, Cell{20, 28, 0x75},
                        Cell{29, 37, 0x4F}, Cell{38, 46, 0x74}, Cell{47, 55, 0x2F},
                        Cell{56, 64, 0x7A}, Cell{65, 73, 0x3F}, Cell{74, 80, 0x7B}}) {
    for (int column = c.first; column <= c.last; ++column) {
      EXPECT_EQ(fm.attr_at(25, column), c.attr) << "column " << column;
    }
  }
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(7, 12));
}

TEST_F(KeyBar, ChangedLabelsAreShownAndStopAtTheRightEdge) {
  ui.KeyBarLabels[10] = "ZMODEM-LONG-NAME";
  ui.KeyBarLabels[9] = "";
  put_text(1, 1, "top row");
  draw_key_bar(ui);
  EXPECT_EQ(fm.row_text(25).substr(64), std::string(9, ' ') + "ZMODEM-");
  EXPECT_EQ(fm.attr_at(25, 65), 0x07);  // an empty label leaves its cells alone
  // Row 1 still holding its text shows that the overlong last label did not scroll the screen.
  EXPECT_EQ(fm.row_text(1).substr(0, 7), "top row");
}

TEST_F(KeyBar, AShorterLabelLeavesNothingOfTheOneItReplaced) {
  draw_key_bar(ui);
  // What the protocol menu does for YMODEM-k: its 8-character name over the
  // 9 characters of "PgUp/PgDn", the first seven as the protocol label.
  ui.KeyBarLabels[9] = "YMODEM-k";
  ui.KeyBarLabels[10] = "YMODEM-";
  draw_key_bar(ui);
  EXPECT_EQ(fm.row_text(25).substr(64), "YMODEM-k YMODEM-");
  // Column 73 held the last letter of "PgUp/PgDn"; the padding blank over it takes the label's own
  // colour.
  EXPECT_EQ(fm.attr_at(25, 73), 0x3F);
  ui.KeyBarLabels[2] = "1 HI";
  draw_key_bar(ui);
  EXPECT_EQ(fm.row_text(25).substr(0, 11), "F1 HI     3");
}

TEST_F(KeyBar, ThePointerIsShownAgainAfterwards) {
  with_mouse();
  draw_key_bar(ui);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
}

}  // namespace
}  // namespace korvex::ui
