/*
 * Prints through terminal_print and checks the cells, the colours and both cursors:
 * screen.CursorPos, where printing starts, and the BIOS cursor, which is brought to the same place
 * afterwards. Cursor positions count from 0, while row_text, char_at and attr_at count from 1.
 * Rows 1 to 24 scroll; row 25 is the status row and must stay put.
 */
#include "ui/terminal_output.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace korvex::ui {
namespace {

class TerminalOutput : public UiFixture {
 protected:
  void fill_screen() {
    // Row 1 is all A, row 24 all X and row 25 all Y, so a row's letter tells where it came from
    // after a scroll.
    for (int row = 1; row <= 25; ++row) put_text(row, 1, std::string(80, char('A' + row - 1)));
  }
};

TEST_F(TerminalOutput, PrintsAtCursorPosInTextAttrAndMovesIt) {
  screen.TextAttr = 0x1E;
  screen.CursorPos = drivers::make_cursor(4, 10);
  tb.cursor_set(drivers::make_cursor(20, 0));  // the BIOS cursor is elsewhere
  terminal_print(ui, "Hello");
  EXPECT_EQ(fm.row_text(5).substr(10, 5), "Hello");
  EXPECT_EQ(fm.attr_at(5, 11), 0x1E);
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(4, 15));
  EXPECT_EQ(tb.cursor_get(), screen.CursorPos);

  terminal_print(ui, "\r\nX");
  EXPECT_EQ(fm.char_at(6, 1), 'X');
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(5, 1));
}

TEST_F(TerminalOutput, EmptyTextDoesNothing) {
  screen.CursorPos = drivers::make_cursor(3, 3);
  tb.cursor_set(drivers::make_cursor(9, 9));
  terminal_print(ui, "");
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(3, 3));
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(9, 9));
}

TEST_F(TerminalOutput, TabsGoThroughTheTeletypePath) {
  screen.CursorPos = drivers::make_cursor(2, 0);
  terminal_print(ui, "a\tb");
  EXPECT_EQ(fm.char_at(3, 1), 'a');
  // The tab moves from column 1 to the next multiple of eight, 8 counted from 0, which is screen
  // column 9.
  EXPECT_EQ(fm.char_at(3, 9), 'b');
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(2, 9));
}

TEST_F(TerminalOutput, ALineFeedOnRow24ScrollsTheWorkingAreaOnly) {
  fill_screen();
  screen.CursorPos = drivers::make_cursor(23, 0);
  terminal_print(ui, "x\r\ny");
  EXPECT_EQ(fm.row_text(1), std::string(80, 'B'));
  EXPECT_EQ(fm.row_text(23).substr(0, 1), "x");
  // The blank after y shows that the row scrolled in was cleared and holds no leftover X.
  EXPECT_EQ(fm.row_text(24).substr(0, 2), "y ");
  EXPECT_EQ(fm.row_text(25), std::string(80, 'Y'));
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(23, 1));
}

TEST_F(TerminalOutput, TextOnTheStatusRowStaysThereAndNeverScrolls) {
  fill_screen();
  screen.CursorPos = drivers::make_cursor(24, 0);
  const std::string line(80, '=');
  terminal_print(ui, line + "more");
  EXPECT_EQ(fm.row_text(25), line);
  EXPECT_EQ(fm.row_text(1), std::string(80, 'A'));
  EXPECT_EQ(fm.row_text(24), std::string(80, 'X'));
  // Column 80 is one past the last column, 79; the cursor rests there and does not wrap to another
  // row.
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(24, 80));
  terminal_print(ui, "z");  // past the edge already: nothing more fits
  EXPECT_EQ(fm.row_text(25), line);
}

TEST_F(TerminalOutput, CompatibleVideoUsesTheTeletypePath) {
  screen.CompatibleVideo = -1;
  screen.TextAttr = 0x2F;
  // Column 78 leaves room for two characters, so c goes to the start of the next row and the
  // cursor ends just after it.
  screen.CursorPos = drivers::make_cursor(0, 78);
  terminal_print(ui, "abc");  // the c waits past the edge, then wraps
  EXPECT_EQ(fm.char_at(1, 79), 'a');
  EXPECT_EQ(fm.char_at(1, 80), 'b');
  EXPECT_EQ(fm.char_at(2, 1), 'c');
  EXPECT_EQ(fm.attr_at(2, 1), 0x2F);
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(1, 1));
}

}  // namespace
}  // namespace korvex::ui
