/*
 * Draws the status screen from a set of sample texts and reads rows, colours and frame characters
 * back from video memory. Expected rows are built by centred, which repeats the screen's own
 * centring, so a comparison covers the position of a text as well as its wording. Tests that vary
 * one setting change a fresh copy of the samples and draw again over the same screen.
 */
#include "utilities/status_screen.h"

#include <gtest/gtest.h>

#include "../ui/ui_fixture.h"

namespace korvex::utilities {
namespace {

// A row of 80 cells with the text centred as show_centered places it.
std::string centred(const std::string& text) {
  // For the 22 characters of "Modem Init String: ATZ" this is (80 - 22) / 2 - 1 = 28 spaces before
  // and 30 after. The cast to int keeps the subtraction signed, and the lower bound of 1 gives no
  // spaces for 79 or 80 characters. Longer text does not fit: the count of trailing spaces would
  // wrap around.
  const size_t before = std::max<int>(1, (80 - int(text.size())) / 2) - 1;
  return std::string(before, ' ') + text + std::string(80 - before - text.size(), ' ');
}

StatusTexts sample_texts() {
  return {"secure", "2F8", "3", "19200", "ATZ", "DSZ ", "C:\\DL", "", "pty /dev/pts/4"};
}

class StatusScreen : public ui::UiFixture {};

TEST_F(StatusScreen, ShowsTheSettings) {
  show_status_screen(ui, sample_texts());
  // Inside the frame's sides.
  EXPECT_EQ(fm.row_text(2).substr(1, 78),
            centred("VOXMURE VOICE TERMINAL MODULE v 1.00").substr(1, 78));
  EXPECT_EQ(fm.row_text(5), centred("--- SECURE. CURRENT SETTINGS ---"));
  EXPECT_EQ(fm.row_text(7), centred("FULL DUPLEX, 8,N,1 HIGH BIT ON"));
  EXPECT_EQ(fm.row_text(9), centred("PORT ADDRESS-2F8, IRQ 3, Baud = 19200"));
  EXPECT_EQ(fm.row_text(11), centred("Modem Init String: ATZ"));
  EXPECT_EQ(fm.row_text(13), centred("DSZ Downloads will be saved in C:\\DL"));
  // What the port is wired to, inside the bottom frame.
  EXPECT_EQ(fm.row_text(23).substr(1, 78), centred("pty /dev/pts/4").substr(1, 78));
  EXPECT_EQ(fm.char_at(23, 1), 0xBA);
  EXPECT_EQ(screen.TextAttr, 7);
  EXPECT_EQ(fm.machine.video.cursor_shape(), 0x1000);  // hidden
  EXPECT_EQ(fm.attr_at(9, 1), 0x3F);
  EXPECT_EQ(fm.attr_at(2, 40), 0x1F);
  EXPECT_EQ(fm.attr_at(23, 40), 0x1F);
  EXPECT_EQ(fm.attr_at(1, 1), 0x3A);  // frame: light green on cyan
  EXPECT_EQ(fm.attr_at(25, 80), 0x3A);
  EXPECT_EQ(fm.char_at(1, 1), 0xC9);  // double-line corner
  EXPECT_EQ(fm.char_at(22, 1), 0xC9);
}

TEST_F(StatusScreen, DriverLine) {
  struct Case {
    const char* driver;
    const char* path;
    const char* row13;
  };
  // The driver name brings its own trailing space, which separates it from "Downloads". An empty
  // name selects the warning instead, and the download path is then not shown.
  for (const Case& c : {Case{"GSZ ", "D:\\IN", "GSZ Downloads will be saved in D:\\IN"},
                        Case{"", "C:\\DL", "ASCII Files Transfers Only. DSZ or GSZ Not Found!"}}) {
    StatusTexts texts = sample_texts();
    texts.driver_name = c.driver;
    texts.download_path = c.path;
    show_status_screen(ui, texts);
    EXPECT_EQ(fm.row_text(13), centred(c.row13));
  }
}

TEST_F(StatusScreen, ANoticeHasARowOfItsOwnBelowTheChoices) {
  for (const std::string notice :
       {"", "A key file left by an earlier call was wiped and removed."}) {
    StatusTexts texts = sample_texts();
    texts.notice = notice;
    show_status_screen(ui, texts);
    EXPECT_EQ(fm.row_text(kStatusNoticeRow),
              notice.empty() ? std::string(80, ' ') : centred(notice));
  }
}

TEST_F(StatusScreen, KeyLinesWithoutMouse) {
  show_status_screen(ui, sample_texts());
  EXPECT_EQ(fm.row_text(15), centred("PRESS <ESC>           For Comm Set Up."));
  EXPECT_EQ(fm.row_text(17), centred("PRESS <ENTER>  To Run SECURE Terminal."));
  EXPECT_EQ(fm.row_text(19), centred("PRESS <F10>           To Quit Program."));
}

TEST_F(StatusScreen, KeyLinesWithMouseLineUpAroundTheParkedPointer) {
  // The mouse has to be there before the screen is drawn, since the key lines are worded
  // differently with one.
  with_mouse();
  show_status_screen(ui, sample_texts());
  const std::string esc = fm.row_text(15), enter = fm.row_text(17), quit = fm.row_text(19);
  EXPECT_EQ(esc, centred("PRESS <ESC>   OR Click Here [   ]         For Comm Set Up."));
  EXPECT_EQ(enter, centred("PRESS <ENTER> OR Click Here [   ]  To Run SECURE Terminal."));
  EXPECT_EQ(quit, centred("PRESS <F10>   OR Click Here [   ]         To Quit Program."));
  // The pointer's parking cell lies inside the brackets of the Enter line.
  const size_t open = enter.find('[');
  // find counts from 0 and screen columns from 1, hence the + 1. The Enter line is 58 characters
  // after 10 spaces, which puts the brackets in columns 39 and 43 and leaves 40 to 42 for the
  // pointer.
  EXPECT_LT(open + 1, size_t(kStatusPointerColumn));
  EXPECT_GT(enter.find(']') + 1, size_t(kStatusPointerColumn));
  EXPECT_EQ(esc.find('['), open);
  EXPECT_EQ(quit.find('['), open);
}

}  // namespace
}  // namespace korvex::utilities
