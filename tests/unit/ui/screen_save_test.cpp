/*
 * Saves the working area, spoils the screen, restores it and compares the raw video page byte for
 * byte. The working area runs from ScrollTop to TerminalRows, and row 25 is not part of it:
 * restoring draws the key bar anew from its labels, which is why SetUp fills them. The snapshot
 * tests write the screen as text to a file instead.
 */
#include "ui/screen_save.h"

#include <gtest/gtest.h>

#include "ui/key_bar.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace korvex::ui {
namespace {

class ScreenSave : public UiFixture {
 protected:
  void SetUp() override { init_key_bar_labels(ui); }

  // Every cell of the page different: character and attribute from its place.
  void paint() {
    uint8_t* page = fm.machine.video.page();
    // The page has 80 * 25 = 2000 cells. Characters repeat every 90 cells and attributes every
    // 256, so the pair first repeats after 11520 and a misplaced cell cannot go unnoticed.
    for (int i = 0; i < 2000; ++i) {
      page[i * 2] = uint8_t(33 + i % 90);
      page[i * 2 + 1] = uint8_t(i * 7 % 256);
    }
  }
};

TEST_F(ScreenSave, RestoreReproducesTheWorkingAreaAndRedrawsTheKeyBar) {
  paint();
  // 24 rows of 160 bytes, a character and an attribute per cell; row 25 is left out because it
  // comes back as the key bar.
  const std::string before(reinterpret_cast<const char*>(fm.machine.video.page()), 24 * 160);
  screen.CursorPos = drivers::make_cursor(7, 33);
  SavedScreen saved = save_screen(ui);
  EXPECT_EQ(saved.cursor, drivers::make_cursor(7, 33));

  screen.TextAttr = 0x4E;
  clear_work_area(ui);
  show_centered(ui, "a dialog", 12);
  write_at(ui, 25, 1, 15, 4, "status");
  tb.cursor_set(drivers::make_cursor(20, 1));

  restore_screen(ui, saved);
  const std::string after(reinterpret_cast<const char*>(fm.machine.video.page()), 24 * 160);
  EXPECT_EQ(after, before);
  EXPECT_EQ(fm.row_text(25),
            "F1 HELP   3 SET UP 4 HANG UP6 DIAL # 7 SHELL  8 ANSWER 10 QUIT  PgUp/PgDn       ");
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(7, 33));
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(7, 33));
  // Restoring uses up the buffer, so a second restore from the same object would put nothing back.
  EXPECT_TRUE(saved.buffer.empty());
}

TEST_F(ScreenSave, TheScrollRegionIsSavedWhereItWasTaken) {
  paint();
  // ScrollTop counts from 0, so 4 and 20 cover screen rows 5 to 20, which is 16 rows.
  screen.ScrollTop = 4;
  screen.TerminalRows = 20;
  const std::string page_before(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);
  SavedScreen saved = save_screen(ui);
  EXPECT_EQ(saved.buffer.size(), 2u + 16u * 160u);
  // The two leading bytes hold the last column and last row counted from 0: 79 for 80 columns and
  // 15 for 16 rows.
  EXPECT_EQ(uint8_t(saved.buffer[0]), 79);
  EXPECT_EQ(uint8_t(saved.buffer[1]), 15);

  put_text(5, 1, std::string(80, ' '));
  put_text(20, 1, std::string(80, ' '));
  put_text(21, 1, "outside");
  restore_screen(ui, saved);
  const std::string page_after(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);
  EXPECT_EQ(page_after.substr(4 * 160, 16 * 160), page_before.substr(4 * 160, 16 * 160));
  EXPECT_EQ(fm.row_text(21).substr(0, 7), "outside");
}

TEST_F(ScreenSave, AnEmptyBufferRestoresNothingAndDoesNotFail) {
  paint();
  const std::string before(reinterpret_cast<const char*>(fm.machine.video.page()), 24 * 160);
  SavedScreen nothing;
  restore_screen(ui, nothing);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fm.machine.video.page()), 24 * 160), before);

  screen.ScrollTop = 24;  // an empty working area
  SavedScreen empty = save_screen(ui);
  restore_screen(ui, empty);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fm.machine.video.page()), 24 * 160), before);
}

TEST_F(ScreenSave, SnapshotAppendsTheTextOfRowsOneTo24) {
  put_text(1, 1, "first row");
  put_text(24, 75, "last.");
  put_text(25, 1, "key bar, not included");
  snapshot_screen(ui, "snap.txt");
  // The name in the other case must reach the same file and append to it, not replace it.
  snapshot_screen(ui, "SNAP.TXT");
  const std::string file = fm.dir.read_file("snap.txt");
  // Each snapshot is 24 lines of 80 characters with CR LF, then an empty line: 24 * 82 + 2 = 1970
  // bytes.
  ASSERT_EQ(file.size(), 2u * (24 * 82 + 2));
  const std::string one = file.substr(0, 24 * 82 + 2);
  EXPECT_EQ(one.substr(0, 11), "first row  ");
  EXPECT_EQ(one.substr(80, 2), "\r\n");
  EXPECT_EQ(one.substr(23 * 82, 82), std::string(74, ' ') + "last. \r\n");
  EXPECT_EQ(one.substr(24 * 82), "\r\n");
  EXPECT_EQ(file.substr(24 * 82 + 2), one);
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(ScreenSave, SnapshotToABadPathIsReportedAndSkipped) {
  snapshot_screen(ui, "nodir\\snap.txt");
  EXPECT_FALSE(fm.errors.errors.empty());
  EXPECT_FALSE(fm.dir.exists("nodir"));
}

}  // namespace
}  // namespace korvex::ui
