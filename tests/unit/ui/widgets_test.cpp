/*
 * Runs the text, prompt and pause widgets on the fake machine and checks the screen, the cursors
 * and the keyboard afterwards. The input widgets block, so a test first queues keys, clicks and
 * callbacks on fm.host and then makes the call; the queue plays out in order while the widget
 * waits. Callbacks copy the screen in the middle of that wait, because several widgets put the key
 * bar back before they return. Time is virtual, which lets some tests compare exact milliseconds.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "ui/key_bar.h"
#include "ui/key_input.h"
#include "ui_fixture.h"

namespace korvex::ui {
namespace {

// Has no digits, blanks or punctuation; the test of ignored keys relies on that.
const std::string kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kKeyBarRow =
    "F1 HELP   3 SET UP 4 HANG UP6 DIAL # 7 SHELL  8 ANSWER 10 QUIT  PgUp/PgDn       ";

// A row of 80 cells with the text centred as show_centered places it.
std::string centred(const std::string& text) {
  // "HELLO" gives (80 - 5) / 2 = 37, less 1 is 36 blanks, so the text starts in column 37 and the
  // odd blank falls on the right. The floor of 1 lets a text of 78 to 80 characters start in
  // column 1. The text must not be longer than 80, since the count of trailing blanks is unsigned.
  const size_t before = std::max<int>(1, (80 - int(text.size())) / 2) - 1;
  return std::string(before, ' ') + text + std::string(80 - before - text.size(), ' ');
}

class Widgets : public UiFixture {
 protected:
  // The labels must be there because the status row widgets redraw the key bar when they finish,
  // and the tests compare it with kKeyBarRow.
  void SetUp() override { init_key_bar_labels(ui); }

  // Remembers a screen row at the moment the script reaches this step.
  void capture_row(int row, std::string& into, int64_t after_ms = 10) {
    // The string is held by reference and filled only when the script gets to this step, so it
    // must outlive the widget call. The delay counts from the step queued before it.
    fm.host.then(after_ms, [this, row, &into](machine::Machine&) { into = fm.row_text(row); });
  }
};

// ---- write_at, show_centered, clear_work_area, draw_frame ----

TEST_F(Widgets, WriteAtChoosesTheAttribute) {
  screen.TextAttr = 0x1E;
  struct Case {
    int foreground, background;
    uint8_t attr;
  };
  // The pairs 0/0 and -1/0 keep TextAttr. The others give background * 16 + foreground, as 15 on 4
  // gives 0x4F; a foreground of 0 still counts when the background is not 0, as 0 on 7 gives 0x70.
  for (const Case& c : {Case{0, 0, 0x1E}, Case{-1, 0, 0x1E}, Case{0, 7, 0x70}, Case{15, 4, 0x4F},
                        Case{7, 0, 0x07}, Case{14, 1, 0x1E}}) {
    write_at(ui, 3, 5, c.foreground, c.background, "x");
    EXPECT_EQ(fm.attr_at(3, 5), c.attr) << c.foreground << "/" << c.background;
  }
}

TEST_F(Widgets, WriteAtMovesCursorPosOnlyInTheCursorForm) {
  screen.CursorPos = drivers::make_cursor(4, 9);
  write_at(ui, 2, 3, 0, 0, "abc");
  EXPECT_EQ(fm.row_text(2).substr(2, 3), "abc");
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(4, 9));
  // With an explicit position only the BIOS cursor moves, to the cell after the text: zero-based
  // column 2 plus 3 characters is 5.
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(1, 5));

  // Row 0 and column 0 ask for the cursor form: the text starts at CursorPos, zero-based (4, 9),
  // and both cursors end three cells further on.
  write_at(ui, 0, 0, 0, 0, "xyz");
  EXPECT_EQ(fm.row_text(5).substr(9, 3), "xyz");
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(4, 12));
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(4, 12));
}

TEST_F(Widgets, WriteAtClampsThePositionAndIgnoresEmptyText) {
  write_at(ui, 30, -4, 0, 0, "low");
  EXPECT_EQ(fm.row_text(25).substr(0, 3), "low");
  screen.TerminalRows = 20;
  write_at(ui, 24, 90, 0, 0, "q");
  // The lowest row allowed is TerminalRows + 1, the status row: with 20 terminal rows, row 24
  // becomes 21, and column 90 becomes 80.
  EXPECT_EQ(fm.char_at(21, 80), 'q');
  tb.cursor_set(drivers::make_cursor(2, 2));
  write_at(ui, 5, 5, 0, 0, "");
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(2, 2));
}

TEST_F(Widgets, ShowCenteredBlanksTheRowAndCentresTheText) {
  put_text(7, 1, std::string(80, '#'));
  screen.TextAttr = 0x1F;
  EXPECT_EQ(show_centered(ui, "HELLO", 7), 7);
  EXPECT_EQ(fm.row_text(7), std::string(36, ' ') + "HELLO" + std::string(39, ' '));
  EXPECT_EQ(fm.attr_at(7, 1), 0x1F);
  EXPECT_EQ(fm.attr_at(7, 37), 0x1F);
  // CursorPos is zero-based: the text fills columns 37 to 41, so the cell after it, column 42, is
  // stored as 41.
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(6, 41));
}

TEST_F(Widgets, ShowCenteredClampsTheRowAndStartsLongTextInColumnOne) {
  // The return value is the row after clamping, not the row asked for.
  EXPECT_EQ(show_centered(ui, "top", 0), 1);
  EXPECT_EQ(fm.row_text(1).substr(37, 3), "top");
  EXPECT_EQ(show_centered(ui, "bottom", 40), 25);

  // With 81 characters the last one runs on to column 1 of the next row.
  const std::string long_text = std::string(80, 'L') + "M";
  show_centered(ui, long_text, 10);
  EXPECT_EQ(fm.row_text(10), std::string(80, 'L'));
  EXPECT_EQ(fm.char_at(11, 1), 'M');

  show_centered(ui, long_text, 25);  // no room below the status row: cut, never scrolled
  EXPECT_EQ(fm.row_text(25), std::string(80, 'L'));
  EXPECT_EQ(fm.row_text(10), std::string(80, 'L'));
}

TEST_F(Widgets, ClearWorkAreaClearsRowsOneToTerminalRows) {
  for (int row = 1; row <= 25; ++row) put_text(row, 1, std::string(80, 'x'));
  screen.TextAttr = 0x17;
  screen.ScrollTop = 5;
  screen.CursorPos = drivers::make_cursor(9, 9);
  clear_work_area(ui);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(fm.row_text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(fm.attr_at(24, 80), 0x17);
  EXPECT_EQ(fm.row_text(25), std::string(80, 'x'));
  // The scroll region's top and the cursor both go back to the origin, whatever they were before
  // the call.
  EXPECT_EQ(screen.ScrollTop, 0);
  EXPECT_EQ(screen.CursorPos, 0);
}

TEST_F(Widgets, ClearWorkAreaParksThePointerOnTheKeyBar) {
  with_mouse();
  clear_work_area(ui);
  EXPECT_EQ(pointer_row(), 25);
  EXPECT_EQ(pointer_column(), 5);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
}

TEST_F(Widgets, DrawFrameDrawsADoubleLineBox) {
  // The box takes top, left, bottom and right, then foreground and background: rows 3 to 6,
  // columns 10 to 15, in 3 * 16 + 10 = 0x3A.
  draw_frame(ui, 3, 10, 6, 15, 10, 3);
  EXPECT_EQ(fm.row_text(3).substr(9, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(fm.row_text(4).substr(9, 6), "\xBA    \xBA");
  EXPECT_EQ(fm.row_text(5).substr(9, 6), "\xBA    \xBA");
  EXPECT_EQ(fm.row_text(6).substr(9, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(fm.attr_at(3, 10), 0x3A);
  EXPECT_EQ(fm.attr_at(5, 15), 0x3A);
}

// ---- edit_field ----

TEST_F(Widgets, EditFieldShowsTheTextCutToTheWidthAndOverflowEndsTheInput) {
  std::string text = "abcdefg";
  std::string shown;
  capture_row(10, shown);
  // The field is already full with "abcde", so this key is dropped and ends the input without an
  // Enter. The capture is queued ahead of it to see the field while it is open.
  fm.host.type("h");
  edit_field(ui, text, kLetters, 10, 5, false);
  EXPECT_EQ(text, "abcde");
  // A width of 5 starts at (80 - 5) / 2 = 37, so the field is columns 37 to 41, with a blank cell
  // in the normal attribute on either side.
  EXPECT_EQ(shown.substr(35, 7), " abcde ");
  EXPECT_EQ(fm.attr_at(10, 36), 0x07);
  EXPECT_EQ(fm.attr_at(10, 37), 0x70);
  EXPECT_EQ(fm.attr_at(10, 41), 0x70);
  EXPECT_EQ(fm.attr_at(10, 42), 0x07);
  EXPECT_EQ(fm.machine.video.cursor_shape(), 0x0507);
}

TEST_F(Widgets, EditFieldTypesEditsAndEndsOnEnter) {
  std::string text;
  drivers::CursorWord cursor_while_waiting = 0;
  uint16_t shape_while_waiting = 0;
  fm.host.type("ab");
  fm.host.key("\b");
  fm.host.type("cd");
  fm.host.then(10, [&](machine::Machine& m) {
    cursor_while_waiting = m.video.cursor();
    shape_while_waiting = m.video.cursor_shape();
  });
  fm.host.key("\r");
  edit_field(ui, text, kLetters, 5, 20, false);
  EXPECT_EQ(text, "acd");
  // A field of width 20 starts in column 30; three characters stand in it at this moment, and the
  // 1 turns the column into a zero-based one.
  EXPECT_EQ(cursor_while_waiting, drivers::make_cursor(4, 30 + 3 - 1));
  EXPECT_EQ(shape_while_waiting, 0x0607);
  // The six keys are a, b, Backspace, c, d and Enter; editing keys count like letters.
  EXPECT_EQ(seeds.PoolIndex(), 6);  // every key read feeds the pool
}

TEST_F(Widgets, EditFieldIgnoresKeysNotAllowedAndBackspaceOnEmpty) {
  std::string text;
  fm.host.key("\b");
  fm.host.type(" 1!");
  fm.host.key(extended_key(kScanUp));  // NUL + 'H': extended keys never match
  fm.host.type("H\r");
  edit_field(ui, text, kLetters, 5, 10, false);
  EXPECT_EQ(text, "H");
  // Ignored keys are silent, and so is Backspace on an empty field; the beep belongs to a refused
  // Enter or Esc.
  EXPECT_EQ(fm.machine.video.bells(), 0u);
}

TEST_F(Widgets, EditFieldRequiredRefusesEnterAndEscOnEmptyWithABeep) {
  std::string text;
  fm.host.key("\r");
  fm.host.key("\x1b");
  fm.host.type("x");
  fm.host.key("\x1b");
  edit_field(ui, text, kLetters, 5, 10, true);
  EXPECT_EQ(text, "x");  // Esc on a non-empty required field keeps the text
  EXPECT_EQ(fm.machine.video.bells(), 2u);
  // An empty queue proves that the first Enter and the first Esc did not end the field, as the
  // later keys were read too.
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(Widgets, EditFieldEscCancelsWhenNotRequired) {
  std::string text = "old";
  fm.host.type("new");
  fm.host.key("\x1b");
  edit_field(ui, text, kLetters, 5, 10, false);
  // Cancelling empties the string and does not bring back the text passed in, so a caller that
  // needs the old value must keep a copy.
  EXPECT_EQ(text, "");
}

// Keys that come together (three quick Backspaces, a paste) are all taken:
// each case's keys arrive in one go while the field waits.
TEST(EditFieldBursts, EveryKeyThatComesWhileTheFieldIsOpenCounts) {
  struct Case {
    const char* name;
    std::string start;
    std::string burst;
    std::string want;
    int16_t keys_read;  // each one fed to the seed pool
  };
  // The count includes the key that ends the field: three Backspaces and the Enter make 4. In the
  // last two cases the field ends within the burst, at its Enter or at the seventh letter, and
  // what follows is not read.
  const Case cases[] = {
      {"three backspaces", "220", "\b\b\b", "", 4},
      {"two backspaces and a digit", "220", "\b\b4", "24", 4},
      {"a pasted word", "", "3F8", "3F8", 4},
      {"a paste with Enter in it ends there", "", "ab\rcd", "ab", 3},
      {"a paste longer than the field", "", "abcdefgh", "abcdef", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case starts the seed pool index anew, so it counts the keys of this
    // case alone.
    UiRig rig;
    std::string text = c.start;
    rig.fm.host.then(20, [&c](machine::Machine& m) {
      // Keys go straight into the keyboard buffer in a single script step, so they all arrive at
      // the same moment.
      for (char ch : c.burst) m.keyboard.push_key_string(std::string(1, ch));
    });
    rig.fm.host.key("\r", 20);
    // The letters g and h are allowed so that the seventh key of the long paste overflows the
    // width of 6; a key outside the set would just be ignored.
    edit_field(rig.ui, text, "0123456789ABCDEFabcdefgh", 5, 6, false);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(rig.seeds.PoolIndex(), c.keys_read);
  }
}

TEST_F(Widgets, EditFieldDropsWhatWasTypedBeforeItOpened) {
  std::string text;
  fm.machine.keyboard.push_key_string("a");  // typed before the field
  fm.host.type("b\r");
  edit_field(ui, text, kLetters, 5, 10, false);
  EXPECT_EQ(text, "b");
  EXPECT_EQ(fm.machine.keyboard.count(), 0);
}

TEST_F(Widgets, EditFieldMaskedShowsStars) {
  std::string text;
  std::string shown;
  fm.host.type("pw");
  // The capture sits between the typing and the Enter because the stars have to be read while the
  // field is open.
  capture_row(8, shown);
  fm.host.key("\r");
  edit_field(ui, text, kLetters, 8, 6, true, true);
  EXPECT_EQ(text, "pw");
  EXPECT_EQ(shown.substr(36, 6), "**    ");
}

TEST_F(Widgets, EditFieldWidthBelowOneIsOne) {
  std::string text;
  fm.host.type("ab");
  edit_field(ui, text, kLetters, 5, 0, false);
  // The width of 0 became 1, so "a" fills the field, in column 39, and "b" overflows and ends it.
  EXPECT_EQ(text, "a");
  EXPECT_EQ(fm.attr_at(5, 38), 0x07);
  EXPECT_EQ(fm.attr_at(5, 39), 0x70);
  EXPECT_EQ(fm.attr_at(5, 40), 0x07);
}

// How a field ends, with and without the exits a question from the far
// side has; a time that ends the field wakes the editor by itself.
TEST(EditFieldExits, EscAndTheAbandonConditionEndTheFieldAsTheExitsSay) {
  struct Case {
    const char* what;
    const char* keys;
    bool required;
    bool esc_cancels;
    int64_t abandon_at_ms;  // 0: never
    FieldEnd end;
    const char* text;
    int64_t ended_at_ms;  // 0: not checked
  };
  const Case cases[] = {
      {"Enter", "ab\r", false, false, 0, FieldEnd::Entered, "ab", 0},
      {"Esc without an answer required", "ab\x1b", false, false, 0, FieldEnd::Cancelled, "", 0},
      {"Esc with an answer required", "ab\x1b", true, false, 0, FieldEnd::Entered, "ab", 0},
      {"Esc that cancels a required answer", "ab\x1b", true, true, 0, FieldEnd::Cancelled, "", 0},
      {"Esc that cancels an empty field", "\x1b", true, true, 0, FieldEnd::Cancelled, "", 0},
      {"Enter before the condition", "ab\r", true, true, 5000, FieldEnd::Entered, "ab", 0},
      {"the condition while typing", "ab", true, true, 5000, FieldEnd::Abandoned, "", 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiRig rig;
    init_key_bar_labels(rig.ui);
    rig.fm.host.type(c.keys);
    FieldExits exits;
    exits.esc_cancels = c.esc_cancels;
    if (c.abandon_at_ms > 0) {
      // No key is left after "ab", so the wake time is what gets the condition asked at 5000 ms,
      // and the field ends at exactly that time.
      exits.wake_at_ms = c.abandon_at_ms;
      exits.abandon = [&] { return rig.fm.clock.monotonic_ms() >= c.abandon_at_ms; };
    }
    std::string text;
    EXPECT_EQ(edit_field(rig.ui, text, kLetters, 5, 10, c.required, true, exits), c.end);
    EXPECT_EQ(text, c.text);
    // An Esc that cancels an empty required field is accepted silently, unlike the refused Esc
    // without this exit.
    EXPECT_EQ(rig.fm.machine.video.bells(), 0u);
    if (c.ended_at_ms > 0) {
      EXPECT_EQ(rig.fm.clock.monotonic_ms(), c.ended_at_ms);
    }
  }
}

// A condition that turns true between keys (the line's status changed,
// say) ends the field as soon as the editor wakes for it.
TEST(EditFieldExits, TheConditionIsAskedWhenTheEditorWakes) {
  UiRig rig;
  bool gone = false;
  rig.fm.host.type("se");
  rig.fm.host.then(300, [&](machine::Machine&) { gone = true; });
  FieldExits exits;
  // No wake time is set here: the script step that changes the flag is what wakes the editor.
  exits.abandon = [&] { return gone; };
  std::vector<std::string> lines = {"", "QUESTION", ""};
  std::string text;
  EXPECT_EQ(prompt_for_text(rig.ui, lines, 10, kLetters, true, text, true, exits),
            FieldEnd::Abandoned);
  EXPECT_EQ(text, "");
  // The two keys take the first 40 ms and the flag changes 300 ms after the second.
  EXPECT_EQ(rig.fm.clock.monotonic_ms(), 340);
}

// ---- prompt_for_text ----

TEST_F(Widgets, PromptForTextShowsTheLinesAndPutsTheFieldBelowThem) {
  std::vector<std::string> lines = {"", "Enter the name", "of the file", "", "unused"};
  std::string text = "ab   ";
  std::string field_row;
  capture_row(5, field_row);
  fm.host.type("c\r");
  prompt_for_text(ui, lines, 12, kLetters, false, text);
  // Trailing blanks of the starting text are dropped before editing, or the typed c would land
  // after them.
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(fm.row_text(2).substr(32, 14), "Enter the name");
  EXPECT_EQ(fm.row_text(3).substr(34, 11), "of the file");
  EXPECT_EQ(fm.row_text(4), std::string(80, ' '));
  EXPECT_EQ(field_row.substr(33, 12), "ab          ");  // two prompt lines: field on row 5
  // The prompt uses the list up: every entry comes back empty, so the caller must fill it again
  // before asking again.
  for (const std::string& line : lines) EXPECT_EQ(line, "");
}

// ---- ask_key ----

TEST_F(Widgets, AskKeyTakesOnlyValidKeysUpperCased) {
  fm.host.key("\r");  // PgDn, not valid here
  fm.host.type("xy");
  // Enter and x are passed over and the wait goes on; y is matched after upper-casing, so the
  // valid keys are given in capitals.
  EXPECT_EQ(ask_key(ui, "Quit (Y/N)", 12, "YN"), "Y");
  EXPECT_EQ(fm.row_text(12).substr(35, 10), "Quit (Y/N)");
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(Widgets, AskKeyMapsEnterAndTheArrowGlyphs) {
  // Three two-character keys stand back to back, each a NUL and a second character. A key must
  // match as a whole pair, because a search for single characters would also find the second
  // halves.
  const std::string valid =
      extended_key(kScanPgDn) + extended_key(kScanUp) + extended_key(kScanDown);
  struct Case {
    std::string typed;
    std::string key;
  };
  for (const Case& c : {Case{"\r", extended_key(kScanPgDn)}, Case{"\x18", extended_key(kScanUp)},
                        Case{"\x19", extended_key(kScanDown)},
                        Case{extended_key(kScanDown), extended_key(kScanDown)}}) {
    fm.host.key("Q");  // a lone Q is not the PgDn key
    fm.host.key(c.typed);
    EXPECT_EQ(ask_key(ui, "Next?", 24, valid), c.key);
  }
}

TEST_F(Widgets, AskKeyClearsTheWorkAreaOnlyAboveRow24) {
  // A question on row 24 leaves the screen above it alone, while one on row 12 clears the work
  // area first.
  put_text(3, 1, "keep me");
  fm.host.type("n");
  ask_key(ui, "More?", 24, "N");
  EXPECT_EQ(fm.row_text(3).substr(0, 7), "keep me");
  fm.host.type("n");
  ask_key(ui, "More?", 12, "N");
  EXPECT_EQ(fm.row_text(3), std::string(80, ' '));
}

TEST_F(Widgets, AskKeyParksThePointerUnderTheFirstChoiceAndTakesAClick) {
  with_mouse();
  int pointer_row_seen = 0, pointer_column_seen = 0;
  fm.host.then(600, [&](machine::Machine& m) {
    pointer_row_seen = m.mouse.pointer_row() + 1;
    pointer_column_seen = m.mouse.pointer_column() + 1;
  });
  // The question starts in column 36, which puts the Y in column 42. A click answers with the
  // character under the pointer.
  fm.host.click(12, 42);  // on the Y of "Quit (Y/N)"
  EXPECT_EQ(ask_key(ui, "Quit (Y/N)", 12, "YN"), "Y");
  // The pointer waits one row below the first choice, in the same column, so it does not cover the
  // letter.
  EXPECT_EQ(pointer_row_seen, 13);
  EXPECT_EQ(pointer_column_seen, 42);

  fm.host.click(4, 4, 2, 50, 1500);  // right button: Enter, arriving as PgDn
  EXPECT_EQ(ask_key(ui, "Go on", 24, "N" + extended_key(kScanPgDn)), extended_key(kScanPgDn));
  // The pointer is still where the right click put it; answering does not move it away.
  EXPECT_EQ(pointer_row(), 4);
}

// ---- confirm_on_status_line ----

TEST_F(Widgets, ConfirmShowsARedLineAndAnyKeyConfirms) {
  screen.TextAttr = 0x1E;
  screen.CursorPos = drivers::make_cursor(5, 6);
  std::string shown;
  uint8_t attr = 0;
  // The red line has to be read during the wait, since the key bar is back on row 25 by the time
  // the call returns.
  fm.host.then(10, [&](machine::Machine&) {
    shown = fm.row_text(25);
    attr = fm.attr_at(25, 40);
  });
  fm.host.type("x");
  std::string message = "Delete?";
  confirm_on_status_line(ui, message);
  EXPECT_EQ(shown, centred("Delete? Touch a key to confirm."));
  EXPECT_EQ(attr, 0x4F);
  // The message doubles as the result: unchanged means confirmed.
  EXPECT_EQ(message, "Delete?");
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
  EXPECT_EQ(screen.TextAttr, 0x1E);
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(5, 6));
  EXPECT_EQ(fm.machine.keyboard.count(), 0);
}

TEST_F(Widgets, ConfirmEscTurnsTheMessageIntoAStar) {
  fm.host.key("\x1b");
  std::string message = "Delete?";
  confirm_on_status_line(ui, message);
  // Esc is reported only through the string, so a caller must look at the message after the call
  // to learn of a refusal.
  EXPECT_EQ(message, "*");
}

TEST_F(Widgets, ConfirmWithAMouseAsksForAClickAndAClickConfirms) {
  with_mouse();
  std::string shown;
  fm.host.then(10, [&](machine::Machine&) { shown = fm.row_text(25); });
  fm.host.click(3, 3, 1);
  std::string message = "Sure.";
  confirm_on_status_line(ui, message);
  EXPECT_EQ(shown, centred("Sure. Touch a key/click to confirm."));
  EXPECT_EQ(message, "Sure.");
  // The call returns with the button already released, so the same press cannot also answer the
  // next widget.
  EXPECT_EQ(fm.machine.mouse.buttons(), 0);
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
}

// ---- pause_for_key, show_message_and_wait ----

TEST_F(Widgets, PauseTextWithAndWithoutMouse) {
  struct Case {
    bool mouse;
    std::string text;
  };
  // The case without a mouse must come first: both cases share one machine, and nothing here
  // removes the mouse once it is set up.
  for (const Case& c : {Case{false, "Program paused. Press any key to continue."},
                        Case{true, "Program paused. Press any key or click to continue."}}) {
    if (c.mouse) with_mouse();
    std::string shown;
    uint8_t attr = 0;
    fm.host.then(10, [&](machine::Machine&) {
      shown = fm.row_text(25);
      attr = fm.attr_at(25, 40);
    });
    fm.host.type("k");
    pause_for_key(ui);
    EXPECT_EQ(shown, centred(c.text));
    EXPECT_EQ(attr, 15);
    EXPECT_EQ(fm.row_text(25), kKeyBarRow);
  }
}

TEST_F(Widgets, PauseConsumesTheKeyAndPutsTheCursorBack) {
  screen.TextAttr = 0x07;
  screen.CursorPos = drivers::make_cursor(11, 20);
  fm.machine.keyboard.push_key_string("early");  // typed before the pause: flushed
  fm.host.type("k");
  // Comes a second after the k, so a pause that waited for a second key would use it up and leave
  // the script finished.
  fm.host.type("z", 1000);
  pause_for_key(ui);
  EXPECT_FALSE(fm.host.script_done());  // the z is still to come
  EXPECT_EQ(fm.machine.keyboard.count(), 0);
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(11, 20));
  EXPECT_EQ(tb.cursor_get(), drivers::make_cursor(11, 20));
  EXPECT_EQ(screen.TextAttr, 0x07);
}

TEST_F(Widgets, PauseEndsOnAClick) {
  with_mouse();
  // Held for 200 ms after a press at 20 ms, so the button comes up at 220 ms.
  fm.host.click(25, 70, 1, 200);
  pause_for_key(ui);
  EXPECT_GE(fm.clock.monotonic_ms(), 220);  // returns once the button is up
  EXPECT_EQ(fm.row_text(25), kKeyBarRow);
}

TEST_F(Widgets, ShowMessageAndWait) {
  put_text(3, 1, "old");
  std::string row12, row25;
  capture_row(12, row12);
  // A delay of 0 puts this capture at the same moment as the one before, so both rows are seen
  // during one wait.
  capture_row(25, row25, 0);
  fm.host.type(" ");
  show_message_and_wait(ui, "Thanks!");
  EXPECT_EQ(row12, centred("Thanks!"));
  EXPECT_NE(row25.find("Program paused."), std::string::npos);
  EXPECT_EQ(fm.row_text(3), std::string(80, ' '));
}

// A notice stays on the status row for a moment, then the key bar is back.
TEST_F(Widgets, ANoticeStaysForAMomentThenTheKeyBarIsBack) {
  draw_key_bar(ui);
  std::string shown;
  // Looks 100 ms before the notice runs out, when the text must still be on the row.
  fm.host.then(kNoticeMs - 100, [&](machine::Machine&) { shown = fm.row_text(25); });
  const int64_t start = fm.clock.monotonic_ms();
  show_notice(ui, "Something is not there.");
  // Leading blanks are skipped, so the check does not depend on the column where the text starts;
  // 23 is the length of the message.
  EXPECT_EQ(shown.substr(0, 1) == " " ? shown.substr(shown.find_first_not_of(' '), 23) : shown,
            "Something is not there.");
  EXPECT_GE(fm.clock.monotonic_ms() - start, kNoticeMs);
  EXPECT_EQ(fm.row_text(25).substr(0, 7), "F1 HELP");
}

// A key typed during the notice ends it and is left for the next reader.
TEST_F(Widgets, AKeyTypedDuringTheNoticeEndsItAndIsKept) {
  fm.host.key("a", 200);
  const int64_t start = fm.clock.monotonic_ms();
  show_notice(ui, "Something is not there.");
  EXPECT_LT(fm.clock.monotonic_ms() - start, kNoticeMs);
  EXPECT_EQ(fm.row_text(25).substr(0, 7), "F1 HELP");
  // The key is still there to be polled, whereas pause_for_key consumes the key that ends it.
  EXPECT_EQ(poll_key(ui), "a");
}

}  // namespace
}  // namespace korvex::ui
