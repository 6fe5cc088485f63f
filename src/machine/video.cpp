/*
 * Keeps the text page and cursor that the program's BIOS video calls change, working directly on
 * the page's bytes. String output hands control codes to the teletype routine, and both share one
 * newline step, which moves the cursor down or scrolls the full screen up by a row. The cursor
 * setter accepts positions off the screen, so code that turns the cursor into a cell offset must
 * clamp it or check the bound itself.
 */
#include "machine/video.h"

#include <algorithm>
#include <cstring>

namespace korvex::machine {

namespace {
constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
}  // namespace

Video::Video() {
  set_mode(3);
}

// Blink setting and bell count survive a mode change; the font flag does not.
void Video::set_mode(uint8_t mode) {
  mode_ = mode;
  for (int i = 0; i < kPageBytes; i += 2) {
    page_[i] = ' ';
    page_[i + 1] = 7;
  }
  cursor_ = 0;
  cursor_shape_ = 0x0607;
  font16_ = false;
}

void Video::write_char_attr(uint8_t ch, uint8_t attr, int count) {
  int offset = cursor_row() * kRowBytes + cursor_column() * 2;
  // The bound is the page end, not the row end, so a long run continues on the next row. A cursor
  // at row 25 starts at offset 4000 and writes nothing.
  for (int i = 0; i < count && offset + 1 < kPageBytes; ++i, offset += 2) {
    page_[offset] = ch;
    page_[offset + 1] = attr;
  }
}

void Video::teletype_newline() {
  if (cursor_row() >= kScreenRows - 1) {
    // The new bottom line takes the attribute of the cell under the cursor.
    uint8_t attr = page_[std::min<int>(cursor_row(), kScreenRows - 1) * kRowBytes +
                         std::min<int>(cursor_column(), kScreenColumns - 1) * 2 + 1];
    scroll_up(1, attr, 0, 0, kScreenRows - 1, kScreenColumns - 1);
    set_cursor(kScreenRows - 1, cursor_column());
  } else {
    set_cursor(cursor_row() + 1, cursor_column());
  }
}

void Video::teletype(uint8_t ch) {
  switch (ch) {
    case kBell:
      ring_bell();
      return;
    case kBackspace:
      // Moves only: the character stays, and column 0 does not back up to the previous row.
      if (cursor_column() > 0) set_cursor(cursor_row(), cursor_column() - 1);
      return;
    case kCarriageReturn:
      set_cursor(cursor_row(), 0);
      return;
    case kLineFeed:
      teletype_newline();
      return;
    default: {
      int row = std::min<int>(cursor_row(), kScreenRows - 1);
      int column = std::min<int>(cursor_column(), kScreenColumns - 1);
      page_[row * kRowBytes + column * 2] = ch;
      if (column + 1 >= kScreenColumns) {
        set_cursor(row, 0);
        teletype_newline();
      } else {
        set_cursor(row, column + 1);
      }
    }
  }
}

void Video::write_string(const uint8_t* text, int length, uint8_t attr) {
  for (int i = 0; i < length; ++i) {
    uint8_t ch = text[i];
    if (ch == kBell || ch == kBackspace || ch == kCarriageReturn || ch == kLineFeed) {
      // A line feed that scrolls here fills the new row from the cell under the cursor, not from
      // `attr`.
      teletype(ch);
      continue;
    }
    int row = std::min<int>(cursor_row(), kScreenRows - 1);
    int column = std::min<int>(cursor_column(), kScreenColumns - 1);
    page_[row * kRowBytes + column * 2] = ch;
    page_[row * kRowBytes + column * 2 + 1] = attr;
    if (column + 1 >= kScreenColumns) {
      set_cursor(row, 0);
      teletype_newline();
    } else {
      set_cursor(row, column + 1);
    }
  }
}

namespace {
struct Window {
  int top, left, bottom, right;
  bool empty() const { return top > bottom || left > right; }
};

Window clamp_window(int top, int left, int bottom, int right) {
  return {std::clamp(top, 0, kScreenRows - 1), std::clamp(left, 0, kScreenColumns - 1),
          std::clamp(bottom, 0, kScreenRows - 1), std::clamp(right, 0, kScreenColumns - 1)};
}

void blank_row(uint8_t* page, int row, const Window& w, uint8_t attr) {
  for (int c = w.left; c <= w.right; ++c) {
    page[row * kRowBytes + c * 2] = ' ';
    page[row * kRowBytes + c * 2 + 1] = attr;
  }
}
}  // namespace

void Video::scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  Window w = clamp_window(top, left, bottom, right);
  if (w.empty()) return;
  int height = w.bottom - w.top + 1;
  // Zero, negative or oversized counts become the full height: the copy loop then never runs and
  // every row is blanked.
  if (lines <= 0 || lines > height) lines = height;
  int bytes = (w.right - w.left + 1) * 2;
  // Top to bottom, so each source row is read before it is overwritten. With rows 5 to 10 and 2
  // lines, rows 5 to 8 receive 7 to 10, then 9 and 10 are blanked.
  for (int r = w.top; r + lines <= w.bottom; ++r) {
    std::memmove(&page_[r * kRowBytes + w.left * 2], &page_[(r + lines) * kRowBytes + w.left * 2],
                 bytes);
  }
  for (int r = w.bottom - lines + 1; r <= w.bottom; ++r) blank_row(page_.data(), r, w, attr);
}

void Video::scroll_down(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  Window w = clamp_window(top, left, bottom, right);
  if (w.empty()) return;
  int height = w.bottom - w.top + 1;
  if (lines <= 0 || lines > height) lines = height;
  int bytes = (w.right - w.left + 1) * 2;
  // Bottom to top, for the same reason in reverse.
  for (int r = w.bottom; r - lines >= w.top; --r) {
    std::memmove(&page_[r * kRowBytes + w.left * 2], &page_[(r - lines) * kRowBytes + w.left * 2],
                 bytes);
  }
  for (int r = w.top; r < w.top + lines; ++r) blank_row(page_.data(), r, w, attr);
}

}  // namespace korvex::machine
