/*
 * Covers the mouse services, the translation of clicks into keys, and the delay, flush, file probe
 * and date helpers, all on the fake machine's virtual clock. Most click tests set the mouse state
 * with press_now, which also scripts the release, and then call mouse_to_key, which waits for that
 * release. The table-driven tests build a new UiRig for each case so that time, script and screen
 * start afresh. The host side counts cells from 0, while the ui functions count rows and columns
 * from 1.
 */
#include "ui/mouse_input.h"

#include <gtest/gtest.h>

#include "ui/key_input.h"
#include "ui_fixture.h"

namespace korvex::ui {
namespace {

using machine::MouseDriver;

class MouseInput : public UiFixture {};

TEST_F(MouseInput, NoDriverBehindTheVectorMeansNoMouseAndNoCall) {
  for (MouseDriver::Vector vector : {MouseDriver::Vector::Null, MouseDriver::Vector::Iret}) {
    UiRig rig;
    UiContext& u = rig.ui;
    fakes::FakeMachine& m = rig.fm;
    m.machine.mouse.set_vector(vector);
    // Starts as present, so the check for 0 proves that init_mouse clears the flag itself.
    u.MousePresent = -1;
    init_mouse(u);
    EXPECT_EQ(u.MousePresent, 0);
    EXPECT_EQ(m.machine.mouse.calls(), 0u);

    // Every mouse service is then a no-op.
    int row = 7, column = 8, buttons = 9;
    read_mouse(u, row, column, buttons);
    show_pointer(u);
    move_pointer_to(u, 3, 3);
    std::string key = "k";
    mouse_to_key(u, key);
    EXPECT_EQ(key, "k");
    // Packs three checks into one: 7, 8 and 9 give 789 only if read_mouse left all its arguments
    // alone.
    EXPECT_EQ(row * 100 + column * 10 + buttons, 789);
    EXPECT_EQ(m.machine.mouse.calls(), 0u);
  }
}

TEST_F(MouseInput, ADriverIsResetAndFound) {
  fm.machine.mouse.set_vector(MouseDriver::Vector::Driver);
  init_mouse(ui);
  EXPECT_EQ(ui.MousePresent, -1);
  EXPECT_EQ(fm.machine.mouse.calls(), 3u);  // reset, reset, speed threshold
}

TEST_F(MouseInput, MouseCallReturnsTheButtonsAndTheCell) {
  with_mouse();
  // Column 39 and row 11 from 0 come back as column 40 and row 12; mouse_call puts the row in the
  // third argument and the column in the fourth.
  fm.machine.mouse.host_move(39, 11);
  fm.machine.mouse.host_buttons(2);
  int16_t service = 3, second = 0, third = 0, fourth = 0;
  mouse_call(ui, service, second, third, fourth);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(third, 12);
  EXPECT_EQ(fourth, 40);

  int row = 0, column = 0, buttons = 0;
  read_mouse(ui, row, column, buttons);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(column, 40);
  EXPECT_EQ(buttons, 2);
}

TEST_F(MouseInput, ShowPointerColoursByTextAttrAndPointsRightWhileThePortIsOpen) {
  with_mouse();
  screen.TextAttr = 0x1E;
  show_pointer(ui);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
  // The background of 0x1E is 1, and it turns up as the high byte 0x10 of the mask.
  EXPECT_EQ(fm.machine.mouse.screen_mask(), 0x1000);
  EXPECT_EQ(fm.machine.mouse.cursor_mask(), 0x0C18);
  hide_pointer(ui);
  EXPECT_FALSE(fm.machine.mouse.pointer_visible());
  // Flags are 0 or -1 here. Opening the port changes only the low byte of the cursor mask, the
  // character, from 0x18 to 0x1A.
  port_open = -1;
  show_pointer(ui);
  EXPECT_EQ(fm.machine.mouse.cursor_mask(), 0x0C1A);
  move_pointer_to(ui, 17, 41);
  EXPECT_EQ(pointer_row(), 17);
  EXPECT_EQ(pointer_column(), 41);
}

// One click on row 5 and the key it must give. The port flag matters because it decides both
// upper-casing and whether a leading number on the line is typed.
struct ClickCase {
  const char* line;  // row 5 of the screen
  int column;
  uint16_t buttons;
  bool port_open;
  std::string key;
};

TEST_F(MouseInput, ClicksInTheWorkingAreaBecomeKeys) {
  const ClickCase cases[] = {
      // Port closed: the character, upper-cased, the letter inside a label.
      {"Press <F> now", 7, 1, false, "F"},
      {"Press <F> now", 8, 1, false, "F"},
      {"Press <F> now", 9, 1, false, "F"},
      {"(y) yes", 1, 1, false, "Y"},
      {"(y) yes", 3, 1, false, "Y"},
      {"quit", 1, 1, false, "Q"},
      {"<", 1, 1, false, " "},  // nothing inside: the cell to the right
      {"x)", 2, 1, false, "X"},
      {")", 1, 1, false, ")"},  // no cell to the left of column 1
      // Any button but the left alone is Enter.
      {"quit", 2, 2, false, "\r"},
      {"quit", 2, 3, false, "\r"},
      {"quit", 2, 4, true, "\r"},
      // Port open: a numbered line types its number.
      {"   7. Files", 9, 1, true, "7"},
      {"12) Mail", 6, 1, true, "12"},
      {"1 2 3 odd", 8, 1, true, "d"},  // 123 is too big: the clicked character
      {"23 last", 5, 1, true, "23"},
      {"24 too big", 5, 1, true, "o"},
      {"99. Foo", 5, 1, true, "F"},
      {"0. zero", 4, 1, true, "z"},
      {"hello", 1, 1, true, "h"},  // case kept while the port is open
      {"see <m>ore", 5, 1, true, "m"},
  };
  for (const ClickCase& c : cases) {
    UiRig rig;
    rig.with_mouse();
    rig.put_text(5, 1, c.line);
    rig.port_open = c.port_open ? -1 : 0;
    std::string key;
    // The release is scripted 50 ms ahead; without it mouse_to_key would go on waiting for the
    // button.
    rig.press_now(5, c.column, c.buttons);
    const Click click = mouse_to_key(rig.ui, key);
    EXPECT_EQ(key, c.key) << c.line << " @" << c.column;
    EXPECT_EQ(rig.fm.machine.mouse.buttons(), 0) << "waits for the release";
    // The click is told as it was pressed.
    EXPECT_EQ(click.row, 5);
    EXPECT_EQ(click.column, c.column);
    EXPECT_EQ(click.buttons, c.buttons);
  }
}

TEST_F(MouseInput, ClicksOnTheKeyBarBecomeItsKeys) {
  struct Case {
    int column;
    uint8_t scan;
  };
  // The columns pin both ends of each range: 20 is still F3 and 21 already F4, and everything from
  // 65 to 80 is Alt-F.
  for (const Case& c :
       {Case{1, kScanAltH}, Case{10, kScanAltH}, Case{11, kScanF3}, Case{20, kScanF3},
        Case{21, kScanF4}, Case{28, kScanF4}, Case{29, kScanF6}, Case{37, kScanF6},
        Case{38, kScanF7}, Case{46, kScanF7}, Case{47, kScanF8}, Case{55, kScanF8},
        Case{56, kScanF10}, Case{60, kScanF10}, Case{64, kScanF10}, Case{65, kScanAltF},
        Case{70, kScanAltF}, Case{80, kScanAltF}}) {
    // Unlike in the working area, the right button gives the same key as the left and not Enter.
    for (uint16_t buttons : {1, 2}) {
      UiRig rig;
      rig.with_mouse();
      std::string key;
      rig.press_now(25, c.column, buttons);
      mouse_to_key(rig.ui, key);
      EXPECT_EQ(key, extended_key(c.scan)) << "column " << c.column;
    }
  }
}

TEST_F(MouseInput, NoButtonLeavesTheKeyAlone) {
  with_mouse();
  std::string key = "a";
  fm.machine.mouse.host_move(3, 3);
  mouse_to_key(ui, key);
  EXPECT_EQ(key, "a");
}

TEST_F(MouseInput, AClickShowsThePointerAgainAndSettlesForHalfASecond) {
  with_mouse();
  put_text(5, 1, "abc");
  tb.pointer_show(0, 0);
  const int64_t start = fm.clock.monotonic_ms();
  std::string key;
  press_now(5, 2, 1);
  mouse_to_key(ui, key);
  EXPECT_EQ(key, "B");
  // The button is let go after 50 ms, so the rest of the half second is the settling delay.
  EXPECT_GE(fm.clock.monotonic_ms() - start, 500);
  EXPECT_TRUE(fm.machine.mouse.pointer_visible());
}

TEST_F(MouseInput, DelayEndsOnceTheTenthsHavePassedTheTarget) {
  struct Case {
    int64_t start_ms;  // the delay starts this far into virtual time
    int32_t delay;
    int64_t tenths;  // the count has advanced by this much when it ends
  };
  // The count advances by delay / 100 + 1 with the fraction dropped: 500 gives 6, 100 gives 2 and
  // 50 gives 1. The start within a tenth makes no difference to it, so 50 begun at 99 ms ends at
  // the very next tick. With -300 the target has already passed, so the delay ends at once.
  for (const Case& c : {Case{0, 500, 6}, Case{99, 500, 6}, Case{0, 50, 1}, Case{99, 50, 1},
                        Case{0, 100, 2}, Case{0, 0, 1}, Case{0, -300, 0}}) {
    UiRig rig;
    rig.fm.clock.advance(c.start_ms);
    const int64_t before = rig.tb.monotonic_tenths();
    delay_ms(rig.ui, c.delay);
    EXPECT_EQ(rig.tb.monotonic_tenths() - before, c.tenths) << c.start_ms << "+" << c.delay;
  }
}

TEST_F(MouseInput, DelayAcrossMidnightLastsAsLong) {
  // Midnight comes 200 ms into the delay, so a target reckoned from the time of day would never be
  // reached in the usual way; the upper bound catches a delay that runs on.
  fm.clock.set_start({2026, 12, 23, 3, 23, 59, 59, 80});
  const int64_t start = fm.clock.monotonic_ms();
  delay_ms(ui, 500);
  EXPECT_GE(fm.clock.monotonic_ms() - start, 500);
  EXPECT_LE(fm.clock.monotonic_ms() - start, 600);
  // Without the wrap this would be close to 864000, the number of tenths in a day.
  EXPECT_LT(tb.tenths_since_midnight(), 10);  // the day clock did wrap meanwhile
}

TEST_F(MouseInput, FlushEmptiesTheKeyboardAndWaitsForTheButtonsToBeReleased) {
  with_mouse();
  fm.machine.keyboard.push_key_string("a");
  fm.machine.keyboard.push_key_string(extended_key(kScanF1));
  // The button stays down for 300 ms, so an early return from flush_input shows up in the elapsed
  // time.
  press_now(3, 3, 1, 300);
  const int64_t start = fm.clock.monotonic_ms();
  flush_input(ui);
  EXPECT_EQ(fm.machine.keyboard.count(), 0);
  EXPECT_GE(fm.clock.monotonic_ms() - start, 300);
}

TEST_F(MouseInput, ProbeFileFindsFilesPatternsAndMissingPaths) {
  fm.dir.write_file("Hello.txt", "12345");
  fm.dir.write_file("sub/notes.doc", "x");
  // Names match whatever their case. The result is 1 for a match, 0 when the directory exists but
  // nothing matches, and -1 when the directory or drive cannot be reached.
  EXPECT_EQ(probe_file(ui, "hello.txt"), 1);
  // A match also fills FindArea; 5 is the length of "12345".
  EXPECT_EQ(ui.FindArea.size, 5u);
  EXPECT_EQ(probe_file(ui, "*.TXT"), 1);
  EXPECT_EQ(probe_file(ui, "sub\\*.doc"), 1);
  EXPECT_EQ(probe_file(ui, "missing.txt"), 0);
  EXPECT_EQ(probe_file(ui, "nodir\\x.txt"), -1);
  EXPECT_EQ(probe_file(ui, "Q:\\x.txt"), -1);
  EXPECT_TRUE(fm.errors.errors.empty());  // probing is never an error
}

TEST_F(MouseInput, TodayText) {
  // The test sets no time, so this is the fake clock's default day, written as month, day and
  // four-digit year.
  EXPECT_EQ(today_text(ui), "12-23-2026");
}

}  // namespace
}  // namespace korvex::ui
