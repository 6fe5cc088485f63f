/*
 * Checks the trap that reports failed DOS calls: it shows a message on row 25, waits for a key or
 * click, and puts the screen back before the failing call returns. SetUp fills the 24 rows above
 * with a pattern and keeps a copy to compare with later. Keys, clicks and looks at the screen must
 * be queued on the fake host before the failing call, since the trap does its waiting inside that
 * call.
 */
#include "ui/error_trap.h"

#include <gtest/gtest.h>

#include "ui/key_bar.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace korvex::ui {
namespace {

const std::string kKeyBarRow =
    "F1 HELP   3 SET UP 4 HANG UP6 DIAL # 7 SHELL  8 ANSWER 10 QUIT  PgUp/PgDn       ";

class ErrorTrapTest : public UiFixture {
 protected:
  ErrorTrap trap{ui};

  void SetUp() override {
    init_key_bar_labels(ui);
    trap.install();
    // Neighbouring rows get different letters, b in row 1 up to y in row 24, so a row restored to
    // the wrong place is noticed.
    for (int row = 1; row <= 24; ++row) put_text(row, 1, std::string(80, char('a' + row % 26)));
    draw_key_bar(ui);
    before_ = work_area();
  }

  std::string work_area() const {
    // A row is 80 cells of two bytes, so this covers the characters and attributes of rows 1 to 24
    // and leaves out the status row.
    return std::string(reinterpret_cast<const char*>(fm.machine.video.page()), 24 * 160);
  }

  // Fails a DOS call the way any part of the program might.
  machine::FileHandle open_missing() { return fm.dos.open("NOSUCH.DAT", machine::FileMode::Input); }

  // The action writes through these references later, so both variables must live until it has
  // run. Queue it ahead of the key or click that ends the message.
  void look_at_status_row(std::string& text, uint8_t& attr) {
    fm.host.then(10, [this, &text, &attr](machine::Machine&) {
      text = fm.row_text(25);
      attr = fm.attr_at(25, 40);
    });
  }

  std::string before_;
};

TEST_F(ErrorTrapTest, ShowsTheErrorOnTheStatusRowAndResumesOnAKey) {
  screen.TextAttr = 0x1E;
  screen.CursorPos = drivers::make_cursor(8, 9);
  std::string shown;
  uint8_t attr = 0;
  look_at_status_row(shown, attr);
  fm.host.type("x");
  EXPECT_EQ(open_missing(), 0);  // the call fails and its caller carries on
  const std::string message = "Error-53 Consult VOXMURE.DOC <ESC> to Exit. Touch a key to confirm.";
  // The message has 67 characters, so column is 13 / 2 - 1 = 5: five blanks before it and eight
  // after.
  const size_t column = (80 - message.size()) / 2 - 1;
  EXPECT_EQ(shown,
            std::string(column, ' ') + message + std::string(80 - column - message.size(), ' '));
  EXPECT_EQ(attr, 0x4F);
  EXPECT_EQ(work_area(), before_);
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
  EXPECT_EQ(screen.TextAttr, 0x1E);
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(8, 9));
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(8, 9));
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(ErrorTrapTest, EscAsksTheQuitQuestionAndTheWorkAreaComesBack) {
  int asked = 0;
  std::string status_during_question;
  // The question wipes the work area, so the comparison below holds only if the trap saved it
  // before asking.
  trap.ask_quit = [&] {
    ++asked;
    clear_work_area(ui);
    show_centered(ui, "Really quit (Y/N)?", 12);
    status_during_question = fm.row_text(12);
  };
  fm.host.key("\x1b");
  open_missing();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(status_during_question.find("Really quit"), std::string::npos);
  EXPECT_EQ(work_area(), before_);
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
}

TEST_F(ErrorTrapTest, EscWithoutAQuitQuestionJustResumes) {
  // ask_quit is not set here, so Esc merely confirms like another key.
  fm.host.key("\x1b");
  open_missing();
  EXPECT_EQ(work_area(), before_);
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
}

TEST_F(ErrorTrapTest, WithAMouseTheTailAsksForAClickAndAClickResumes) {
  with_mouse();
  int asked = 0;
  trap.ask_quit = [&] { ++asked; };
  std::string shown;
  uint8_t attr = 0;
  look_at_status_row(shown, attr);
  fm.host.click(5, 5);
  open_missing();
  EXPECT_NE(shown.find("Error-53 Consult VOXMURE.DOC <ESC> to Exit. Touch a key/click to confirm."),
            std::string::npos);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
}

TEST_F(ErrorTrapTest, ErrorsRaisedWhileTheTrapIsShowingCannotRecurseForever) {
  int asked = 0;
  std::vector<std::string> status_rows;
  trap.ask_quit = [&] {
    ++asked;
    fm.dos.remove("NOSUCH.DAT");  // the quit question itself runs into an error
  };
  // The host works through its queue in order, so each look happens while a message is up and
  // before the Esc that answers it.
  fm.host.then(10, [&](machine::Machine&) { status_rows.push_back(fm.row_text(25)); });
  fm.host.key("\x1b");
  fm.host.then(10, [&](machine::Machine&) { status_rows.push_back(fm.row_text(25)); });
  fm.host.key("\x1b");
  open_missing();
  // The first error, then the one of the quit question; the quit question of
  // that one runs into a third error, which is dropped.
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(status_rows.size(), 2u);
  EXPECT_NE(status_rows[0].find("Error-53"), std::string::npos);
  EXPECT_NE(status_rows[1].find("Error-53"), std::string::npos);
  EXPECT_EQ(work_area(), before_);
  EXPECT_TRUE(fm.host.script_done());

  // Afterwards the trap works as before.
  fm.host.type("k");
  open_missing();
  EXPECT_TRUE(fm.host.script_done());
}

}  // namespace
}  // namespace korvex::ui
