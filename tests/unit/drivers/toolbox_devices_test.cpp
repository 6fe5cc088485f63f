/*
 * Exercises a Toolbox through its cursor, mouse, keyboard, clock and file-search calls. The
 * fixture builds a fake machine and a Toolbox over it anew for each test, so counters and pointer
 * state never carry over. A test sets a device up through the fake, calls the toolbox, then looks
 * at the returned value or at the device itself.
 */
#include <gtest/gtest.h>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"

namespace korvex::drivers {
namespace {

class ToolboxDevices : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  Toolbox tb{fm.machine};
};

TEST_F(ToolboxDevices, CursorWordClampsRowAndColumn) {
  struct Case {
    int row, column, rows;
    CursorWord expected;
  };
  // Positions come in one-based and are packed zero-based: row 30 of 24 is limited to 24 and
  // packed as 23, column 5 as 4. Zero in any of the three numbers gives 0 instead of wrapping
  // below it.
  for (const Case& c : {Case{0, 100, 24, make_cursor(0, 79)}, Case{30, 5, 24, make_cursor(23, 4)},
                        Case{12, 40, 24, make_cursor(11, 39)}, Case{25, 1, 25, make_cursor(24, 0)},
                        Case{3, 0, 0, make_cursor(0, 0)}}) {
    EXPECT_EQ(tb.cursor_word(c.row, c.column, c.rows), c.expected) << c.row << "," << c.column;
  }
}

TEST_F(ToolboxDevices, CursorRowAndColumnAreOneBasedAndLimited) {
  // The word holds zero-based 23 and 80, so the row reads as 24 and column 81 is cut to 80. The
  // argument of cursor_row is the limit: 20 cuts the row to 20, 25 leaves it alone.
  tb.cursor_set(make_cursor(23, 80));
  EXPECT_EQ(tb.cursor_get(), make_cursor(23, 80));
  EXPECT_EQ(tb.cursor_row(20), 20);
  EXPECT_EQ(tb.cursor_row(25), 24);
  EXPECT_EQ(tb.cursor_column(), 80);
}

TEST_F(ToolboxDevices, PointerShowAndHideActOnlyOnAChange) {
  fm.machine.mouse.set_vector(machine::MouseDriver::Vector::Driver);
  tb.pointer_query(0, 0, 0, 0);
  tb.pointer_show(3, 0);
  tb.pointer_show(3, 0);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
  EXPECT_EQ(fm.machine.mouse.screen_mask(), 0x3000);
  EXPECT_EQ(fm.machine.mouse.cursor_mask(), 0x0C18);
  tb.pointer_hide();
  EXPECT_FALSE(fm.machine.mouse.pointer_visible());  // one hide undoes the single show
  // This hide finds the pointer already hidden and must change nothing, so that the single show
  // after it is enough.
  tb.pointer_hide();
  tb.pointer_show(0, 1);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
  EXPECT_EQ(fm.machine.mouse.cursor_mask(), 0x0C1A);
  EXPECT_EQ(tb.PointerShown, -1);
}

TEST_F(ToolboxDevices, PointerQueryPacksButtonsAndCell) {
  fm.machine.mouse.set_vector(machine::MouseDriver::Vector::Driver);
  tb.pointer_move(17, 9);
  fm.machine.mouse.host_buttons(2);
  // Column 17, row 9 and buttons 2 pack as 0x110902 above a low byte that is not checked.
  uint32_t q = tb.pointer_query(3, 0, 0, 0);
  EXPECT_EQ(q >> 24, 17u);          // column
  EXPECT_EQ((q >> 16) & 0xFF, 9u);  // row
  EXPECT_EQ((q >> 8) & 0xFF, 2u);   // buttons
}

TEST_F(ToolboxDevices, KeyboardPollCountsEveryCallAndWraps) {
  // These calls bring the counter to 254, the next to 255, and the one after wraps it to 0.
  for (int i = 0; i < 254; ++i) tb.keyboard_poll(0);
  EXPECT_EQ(tb.keyboard_poll(1), 255);
  EXPECT_EQ(tb.keyboard_poll(0x100), 0);  // only the low 8 bits select: a key query
  EXPECT_EQ(tb.PollCounter, 0);
  fm.machine.keyboard.push('a');
  EXPECT_EQ(tb.keyboard_poll(0), -1);
  EXPECT_EQ(fm.machine.keyboard.count(), 1);  // the key stays in the buffer
}

TEST_F(ToolboxDevices, ClockTexts) {
  // 13:45:30 is 49530 seconds, and the .57 adds 5 whole tenths: the fraction is cut, not rounded.
  EXPECT_EQ(tb.tenths_since_midnight(), 495305);  // 13:45:30.57
  std::string date;
  EXPECT_EQ(tb.date_text(date), 3);
  EXPECT_EQ(date, "12-23-2026");
  EXPECT_EQ(tb.clock_text(), "13:45:30");
  // 30.57 s plus 29.5 s is 60.07 s, which carries into the minute.
  fm.clock.advance(29'500);
  EXPECT_EQ(tb.clock_text(), "13:46:00");
}

TEST_F(ToolboxDevices, FindFirstReportsFoundMissingAndBadPath) {
  fm.dir.write_file("KORVEX.DEF", std::string(135, ' '));
  machine::FindData area;
  EXPECT_EQ(tb.file_find_first(area, "korvex.def"), 1);
  EXPECT_EQ(area.size, 135u);
  EXPECT_EQ(tb.file_find_first(area, "NOTHERE.TXT"), 0);
  EXPECT_EQ(tb.file_find_first(area, "C:\\NODIR\\X.TXT"), -1);
  // A missing file or directory is told by the return value alone; no error is raised on the
  // machine.
  EXPECT_TRUE(fm.errors.errors.empty());
}

}  // namespace
}  // namespace korvex::drivers
