/*
 * Writes characters into a mode 3 text page, sets the cursor and compares the text that
 * page_text_to_cursor returns.
 */
#include "host/host_shell.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korvex::host {
namespace {

void put(machine::Video& video, int row, int column, const char* text) {
  for (size_t i = 0; i < std::strlen(text); ++i) {
    // A cell is two bytes with the character first, so row 1, column 2 is at offset (80 + 2) * 2 =
    // 164.
    video.page()[(row * 80 + column + int(i)) * 2] = uint8_t(text[i]);
  }
}

TEST(PageTextToCursor, GivesTheRowsDownToTheCursorWithoutTrailingBlanks) {
  machine::Video video;
  video.set_mode(3);
  put(video, 0, 0, "Type EXIT to return to VOXMURE VOICE TERMINAL");
  put(video, 5, 0, "below the cursor");
  video.set_cursor(1, 0);
  EXPECT_EQ(page_text_to_cursor(video), "Type EXIT to return to VOXMURE VOICE TERMINAL\r\n");

  // The cursor's own row counts in full, even right of the cursor.
  put(video, 1, 2, "\xC9\xCD");  // box drawing becomes plain characters
  EXPECT_EQ(page_text_to_cursor(video),
            "Type EXIT to return to VOXMURE VOICE TERMINAL\r\n  +-\r\n");
}

TEST(PageTextToCursor, ABlankScreenGivesNothing) {
  machine::Video video;
  video.set_mode(3);
  video.set_cursor(24, 79);
  EXPECT_EQ(page_text_to_cursor(video), "");
}

}  // namespace
}  // namespace korvex::host
