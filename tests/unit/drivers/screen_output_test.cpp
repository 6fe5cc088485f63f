/*
 * Checks what the Toolbox's character, string and block writes leave in a fake machine's text page
 * and cursor. Each test acts through the Toolbox and reads the result back from the FakeMachine it
 * is bound to. Two ways of counting meet here: cursor words and scroll regions count rows and
 * columns from 0, while cell lookups and screen_write_at count from 1. Cursor column 80 is a real
 * state, meaning that the row is full and its wrap is still pending.
 */
#include <gtest/gtest.h>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"

namespace korvex::drivers {
namespace {

class ScreenOutput : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  Toolbox tb{fm.machine};

  // Fills every cell with a letter per row ('A' for row 1, ...) in attribute 0x1E.
  void fill_rows() {
    for (int r = 1; r <= 25; ++r) {
      tb.screen_write_at(std::string(80, char('A' + r - 1)), 0xB800, r, 1, 80, 0x1E);
    }
  }
  // The region rows top and bottom both belong to the region. The position to write at is an
  // argument and the new one is the result, so a run of characters is written by handing each
  // result to the next call.
  CursorWord put(int top, int bottom, char ch, CursorWord at, uint8_t attr = 0x07) {
    return tb.screen_put_char(top, bottom, attr, uint8_t(ch), 0xB800, at, 0);
  }
};

TEST_F(ScreenOutput, LastColumnWaitsAndWrapsOnlyForTheNextGlyph) {
  // Cursor (3, 79) is the cell at row 4, column 80. The result is (3, 80) and not (4, 0), so the
  // carriage return below still acts on the same row.
  CursorWord c = put(0, 23, 'x', make_cursor(3, 79));
  EXPECT_EQ(c, make_cursor(3, 80));
  EXPECT_EQ(fm.char_at(4, 80), 'x');
  EXPECT_EQ(put(0, 23, '\r', c), make_cursor(3, 0));  // no blank line in between

  c = put(0, 23, 'y', c);  // a glyph at column 81 wraps first
  EXPECT_EQ(c, make_cursor(4, 1));
  EXPECT_EQ(fm.char_at(5, 1), 'y');
  EXPECT_EQ(fm.machine.video.cursor(), make_cursor(4, 1));
}

TEST_F(ScreenOutput, LineFeedOnRegionBottomScrollsOnlyTheRegionAndKeepsColumn) {
  fill_rows();
  // Region 4 to 9 is rows 5 to 10 counted from 1. Row 5 takes the F of row 6, row 9 takes the J of
  // row 10, and row 10 is blanked in the attribute passed with the line feed.
  CursorWord c = put(4, 9, '\n', make_cursor(9, 33), 0x42);
  EXPECT_EQ(c, make_cursor(9, 33));
  EXPECT_EQ(fm.row_text(4), std::string(80, 'D'));  // above the region
  EXPECT_EQ(fm.row_text(5), std::string(80, 'F'));  // region rows moved up
  EXPECT_EQ(fm.row_text(9), std::string(80, 'J'));
  EXPECT_EQ(fm.row_text(10), std::string(80, ' '));  // new bottom line
  EXPECT_EQ(fm.attr_at(10, 1), 0x42);
  EXPECT_EQ(fm.row_text(11), std::string(80, 'K'));  // below the region
}

TEST_F(ScreenOutput, WrapOnRegionBottomScrolls) {
  fill_rows();
  // The wrap pending at (23, 80) has no row left in the region, so the region scrolls first and z
  // lands in the first cell of the fresh bottom line.
  CursorWord c = put(0, 23, 'z', make_cursor(23, 80));
  EXPECT_EQ(c, make_cursor(23, 1));
  EXPECT_EQ(fm.row_text(1), std::string(80, 'B'));
  EXPECT_EQ(fm.row_text(24).substr(0, 2), "z ");
  EXPECT_EQ(fm.row_text(25), std::string(80, 'Y'));  // the key bar row stays
}

// One character written at `from` with region top to bottom; `to` is expected both as the result
// and as the video cursor. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct Motion {
  const char* name;
  int top, bottom;
  char ch;
  CursorWord from, to;
};

class ScreenMotion : public ScreenOutput, public ::testing::WithParamInterface<Motion> {};

TEST_P(ScreenMotion, MovesTheCursor) {
  const Motion& m = GetParam();
  EXPECT_EQ(put(m.top, m.bottom, m.ch, m.from), m.to);
  EXPECT_EQ(fm.machine.video.cursor(), m.to);
}

// Code 30 goes up but stops at the region's top, and tabs go to the next multiple of 8 but no
// further than 80, so 75 gives 80. Code 11 goes to the screen's corner even with a region starting
// at row 9, and a line feed below the region just moves down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenMotion,
    ::testing::Values(Motion{"cr", 0, 23, '\r', make_cursor(5, 40), make_cursor(5, 0)},
                      Motion{"lf", 0, 23, '\n', make_cursor(5, 40), make_cursor(6, 40)},
                      Motion{"code31", 0, 23, 31, make_cursor(5, 40), make_cursor(6, 40)},
                      Motion{"code30", 0, 23, 30, make_cursor(5, 40), make_cursor(4, 40)},
                      Motion{"code30_top", 5, 23, 30, make_cursor(5, 40), make_cursor(5, 40)},
                      Motion{"tab_first", 0, 23, '\t', make_cursor(2, 0), make_cursor(2, 8)},
                      Motion{"tab_stop", 0, 23, '\t', make_cursor(2, 8), make_cursor(2, 16)},
                      Motion{"tab_last", 0, 23, '\t', make_cursor(2, 75), make_cursor(2, 80)},
                      Motion{"tab_past_edge", 0, 23, '\t', make_cursor(2, 80), make_cursor(2, 80)},
                      Motion{"home_screen", 9, 19, 11, make_cursor(15, 7), make_cursor(0, 0)},
                      Motion{"below_region_lf", 0, 9, '\n', make_cursor(12, 3), make_cursor(13, 3)},
                      Motion{"bottom_screen_lf", 0, 24, '\n', make_cursor(24, 3),
                             make_cursor(24, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenOutput, BellRingsWithoutMovingOrSettingTheCursor) {
  // The video cursor is put somewhere other than the position passed in, so that a stray cursor
  // update by the bell would show.
  fm.machine.video.set_cursor(1, 1);
  EXPECT_EQ(put(0, 23, 7, make_cursor(5, 5)), make_cursor(5, 5));
  EXPECT_EQ(fm.machine.video.bells(), 1u);
  EXPECT_EQ(fm.machine.video.cursor(), make_cursor(1, 1));
}

TEST_F(ScreenOutput, BackspaceIsDestructiveAndStaysAtColumnOne) {
  fill_rows();
  // At column 0 there is nothing to the left, so the backspace blanks the cell it stands on. From
  // column 10, further down, it steps to 9 and blanks that cell, which is column 10 counted from
  // 1.
  EXPECT_EQ(put(0, 23, 8, make_cursor(2, 0), 0x70), make_cursor(2, 0));
  EXPECT_EQ(fm.char_at(3, 1), ' ');
  EXPECT_EQ(fm.attr_at(3, 1), 0x70);
  EXPECT_EQ(fm.char_at(3, 2), 'C');

  EXPECT_EQ(put(0, 23, 8, make_cursor(2, 10)), make_cursor(2, 9));
  EXPECT_EQ(fm.char_at(3, 10), ' ');
  EXPECT_EQ(fm.char_at(3, 11), 'C');
}

TEST_F(ScreenOutput, FormFeedClearsExactlyTheRegion) {
  fill_rows();
  EXPECT_EQ(put(0, 19, 12, make_cursor(7, 7), 0x17), make_cursor(0, 0));
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(fm.row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(fm.attr_at(20, 80), 0x17);
  EXPECT_EQ(fm.row_text(21), std::string(80, 'U'));

  // Form feed homes to the region's own top row, here 4, unlike code 11, which goes to row 0.
  EXPECT_EQ(put(4, 9, 12, make_cursor(7, 7)), make_cursor(4, 0));
}

TEST_F(ScreenOutput, ControlCodesWithoutMeaningAreGlyphs) {
  CursorWord c = make_cursor(0, 0);
  for (char ch : {char(1), char(6), char(14), char(29), char(27)}) c = put(0, 23, ch, c);
  EXPECT_EQ(fm.row_text(1).substr(0, 5), std::string("\x01\x06\x0e\x1d\x1b"));
  EXPECT_EQ(c, make_cursor(0, 5));
}

TEST_F(ScreenOutput, CompatibleVideoWritesTheSameCellThroughTheBios) {
  // The last argument, -1 here and 0 in put(), selects the path through the BIOS. Cells, attribute
  // and the pending wrap at column 80 must come out the same on both.
  CursorWord c = tb.screen_put_char(0, 23, 0x4E, 'Q', 0xB800, make_cursor(6, 79), -1);
  EXPECT_EQ(c, make_cursor(6, 80));
  EXPECT_EQ(fm.char_at(7, 80), 'Q');
  EXPECT_EQ(fm.attr_at(7, 80), 0x4E);
  c = tb.screen_put_char(0, 23, 0x4E, 'R', 0xB800, c, -1);
  EXPECT_EQ(fm.char_at(8, 1), 'R');
}

TEST_F(ScreenOutput, CursorsAndRegionsOffTheScreenStayOnThePage) {
  // Any argument values: writes never leave the 4000-byte page (the sanitizer
  // build checks this), and the cursor comes back on the screen.
  for (int top : {-5, 0, 30}) {
    for (int bottom : {-1, 10, 200}) {
      for (CursorWord at : {make_cursor(255, 255), make_cursor(40, 3), make_cursor(24, 80)}) {
        for (char ch : {'x', '\n', '\b', '\f', char(30), '\t'}) {
          // The lists also pair a top with a bottom above it, such as 30 and -1. All 162 calls
          // write to the same page, so only the bounds of the cursor are checked and not the text.
          CursorWord c = put(top, bottom, ch, at);
          EXPECT_LE(cursor_word_row(c), 24);
          EXPECT_LE(cursor_word_column(c), 80);
        }
      }
    }
  }
}

TEST_F(ScreenOutput, PrintStringScrollsTheFixedWindowOnly) {
  fill_rows();
  fm.machine.video.set_cursor(23, 10);
  // The first argument is the number of bytes to print. The window is rows 1 to 24, whatever row
  // the text starts on, which keeps row 25 out of the scroll.
  CursorWord c = tb.screen_print_string(2, 0x07, "\nk");
  EXPECT_EQ(c, make_cursor(23, 1));  // LF on row 24 also returns to column 1
  EXPECT_EQ(fm.row_text(1), std::string(80, 'B'));
  EXPECT_EQ(fm.row_text(24).substr(0, 2), "k ");
  EXPECT_EQ(fm.row_text(25), std::string(80, 'Y'));

  fm.machine.video.set_cursor(23, 79);
  c = tb.screen_print_string(2, 0x07, "pq");  // q at column 81 of row 24 scrolls
  EXPECT_EQ(c, make_cursor(23, 1));
  EXPECT_EQ(fm.char_at(23, 80), 'p');
  EXPECT_EQ(fm.char_at(24, 1), 'q');
}

TEST_F(ScreenOutput, PrintStringOnTheStatusRowStaysThere) {
  fill_rows();
  fm.machine.video.set_cursor(24, 30);
  // On row 25 the line feed is swallowed: three bytes go in, but the cursor moves from 30 to 32
  // only.
  EXPECT_EQ(tb.screen_print_string(3, 0x4F, "a\nb"), make_cursor(24, 32));
  EXPECT_EQ(fm.row_text(25).substr(30, 3), "abY");
  EXPECT_EQ(fm.row_text(24), std::string(80, 'X'));  // nothing scrolled

  // Past the end of the status row there is no next row: the text is cut.
  fm.machine.video.set_cursor(24, 79);
  EXPECT_EQ(tb.screen_print_string(2, 0x4F, "st"), make_cursor(24, 80));
  EXPECT_EQ(put(0, 23, 'u', make_cursor(24, 80)), make_cursor(24, 80));
  EXPECT_EQ(fm.row_text(25).substr(78), "Ys");
  EXPECT_EQ(fm.char_at(25, 1), 'Y');
}

TEST_F(ScreenOutput, PrintStringCursorUpOnTopRowInsertsABlankLine) {
  fill_rows();
  fm.machine.video.set_cursor(0, 30);
  // Code 30 on the top row pushes the window down by one: A moves to row 2, the X of row 24 is
  // lost, and the column goes back to 0.
  EXPECT_EQ(tb.screen_print_string(1, 0x07, "\x1e"), make_cursor(0, 0));
  EXPECT_EQ(fm.row_text(1), std::string(80, ' '));
  EXPECT_EQ(fm.row_text(2), std::string(80, 'A'));
  EXPECT_EQ(fm.row_text(24), std::string(80, 'W'));
  EXPECT_EQ(fm.row_text(25), std::string(80, 'Y'));
}

TEST_F(ScreenOutput, PrintStringFormFeedAndEmptyText) {
  fill_rows();
  fm.machine.video.set_cursor(12, 12);
  // A count of 0 prints nothing although the text is not empty, and the current cursor comes back.
  EXPECT_EQ(tb.screen_print_string(0, 0x07, "abc"), make_cursor(12, 12));
  EXPECT_EQ(tb.screen_print_string(3, 0x1F, "\fhi"), make_cursor(0, 2));
  EXPECT_EQ(fm.row_text(1).substr(0, 3), "hi ");
  EXPECT_EQ(fm.attr_at(1, 1), 0x1F);
  EXPECT_EQ(fm.row_text(24), std::string(80, ' '));
  EXPECT_EQ(fm.row_text(25), std::string(80, 'Y'));
}

TEST_F(ScreenOutput, BiosStringActsOnControlsAndMovesTheCursor) {
  fm.machine.video.set_cursor(4, 78);
  EXPECT_EQ(tb.screen_write_bios_string(0, 0x07, "zz"), make_cursor(4, 78));
  // From column 79 the text fills a and b, and c goes to the next row. The carriage return then
  // gives column 0 and the line feed row 6.
  CursorWord c = tb.screen_write_bios_string(5, 0x2A, "abc\r\n");
  EXPECT_EQ(c, make_cursor(6, 0));
  EXPECT_EQ(fm.char_at(5, 79), 'a');
  EXPECT_EQ(fm.char_at(5, 80), 'b');
  EXPECT_EQ(fm.char_at(6, 1), 'c');
  EXPECT_EQ(fm.attr_at(6, 1), 0x2A);
}

TEST_F(ScreenOutput, WriteAtContinuesOnTheNextRowAndStopsAtThePageEnd) {
  CursorWord c = tb.screen_write_at("ABCDE", 0xB800, 3, 78, 5, 0x5F);
  EXPECT_EQ(fm.row_text(3).substr(77), "ABC");
  EXPECT_EQ(fm.row_text(4).substr(0, 3), "DE ");
  EXPECT_EQ(fm.attr_at(4, 2), 0x5F);
  EXPECT_EQ(c, make_cursor(3, 2));
  EXPECT_EQ(fm.machine.video.cursor(), c);

  // Only two cells are left before the page ends, so Y and Z are dropped and the cursor rests at
  // column 80 of the last row.
  c = tb.screen_write_at("WXYZ", 0xB800, 25, 79, 4, 0x07);
  EXPECT_EQ(fm.row_text(25).substr(78), "WX");
  EXPECT_EQ(c, make_cursor(24, 80));
  EXPECT_EQ(tb.screen_char_at(25, 80, 0xB800), 'X');
}

TEST_F(ScreenOutput, WritesToAnotherSegmentNeverReachTheScreen) {
  tb.screen_write_at("mono", 0xB000, 1, 1, 4, 0x07);
  EXPECT_EQ(fm.row_text(1).substr(0, 4), "    ");
}

}  // namespace
}  // namespace korvex::drivers
