// Character and string output of the toolbox.
#include <algorithm>
#include <cstring>

#include "drivers/screen_toolbox.h"

namespace korvex::drivers {

using machine::kPageBytes;
using machine::kRowBytes;
using machine::kScreenColumns;
using machine::kScreenRows;

namespace {
constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kHome = 11;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kCursorUp = 30;
constexpr uint8_t kCursorDown = 31;
constexpr int kLastRow = kScreenRows - 1;
// The fixed window of the BIOS string output: rows 0-23, the key bar row is never scrolled.
constexpr int kWindowBottom = 23;

// The motions that both output paths share: CR, TAB (to the next of the
// columns 9, 17, ... 81; a tab never wraps by itself) and home. True when the
// character was one of them.
bool shared_motion(uint8_t ch, int& row, int& column) {
  switch (ch) {
    case kCarriageReturn:
      column = 0;
      return true;
    case kTab:
      column = std::min((column + 8) / 8 * 8, kScreenColumns);
      return true;
    case kHome:
      row = 0;
      column = 0;
      return true;
    default:
      return false;
  }
}

void store_cell(uint8_t* mem, int row, int column, uint8_t ch, uint8_t attr) {
  uint8_t* cell = mem + row * kRowBytes + column * 2;
  cell[0] = ch;
  cell[1] = attr;
}
}  // namespace

void Toolbox::scroll_region(uint8_t* mem, int top, int bottom, uint8_t attr) {
  if (top < bottom) {
    std::memmove(mem + top * kRowBytes, mem + (top + 1) * kRowBytes, (bottom - top) * kRowBytes);
  }
  for (int c = 0; c < kScreenColumns; ++c) store_cell(mem, bottom, c, ' ', attr);
}

CursorWord Toolbox::screen_put_char(int top, int bottom, uint8_t attr, uint8_t ch, uint32_t segment,
                                    CursorWord cursor, int16_t compatible_video) {
  // Out-of-range arguments are pulled onto the screen so that no write ever
  // leaves the page.
  const int t = std::clamp(top, 0, kLastRow);
  const int b = std::clamp(bottom, t, kLastRow);
  int r = std::min(cursor_word_row(cursor), kLastRow);
  int c = std::min(cursor_word_column(cursor), kScreenColumns);
  uint8_t* mem = m_.video.memory(uint16_t(segment));

  if (shared_motion(ch, r, c)) {
    m_.video.set_cursor(uint8_t(r), uint8_t(c));
    return make_cursor(r, c);
  }
  switch (ch) {
    case kLineFeed:
    case kCursorDown:
      if (r == b) {
        scroll_region(mem, t, b, attr);
      } else {
        r = std::min(r + 1, kLastRow);
      }
      break;
    case kCursorUp:
      if (r > t) --r;
      break;
    case kBell:
      m_.video.ring_bell();
      return cursor;
    case kBackspace:
      if (c > 0) --c;
      c = std::min(c, kScreenColumns - 1);
      m_.video.set_cursor(uint8_t(r), uint8_t(c));
      store_cell(mem, r, c, ' ', attr);
      return make_cursor(r, c);
    case kFormFeed:
      for (int row = t; row <= b; ++row) {
        for (int col = 0; col < kScreenColumns; ++col) store_cell(mem, row, col, ' ', attr);
      }
      r = t;
      c = 0;
      break;
    default:
      put_glyph(mem, t, b, r, c, ch, attr, compatible_video);
      break;
  }
  m_.video.set_cursor(uint8_t(r), uint8_t(c));
  return make_cursor(r, c);
}

void Toolbox::put_glyph(uint8_t* mem, int top, int bottom, int& r, int& c, uint8_t ch, uint8_t attr,
                        int16_t compatible_video) {
  if (c >= kScreenColumns) {
    if (r == bottom) {
      scroll_region(mem, top, bottom, attr);
    } else if (r == kLastRow) {
      return;  // below the region on the last row: there is no next row
    } else {
      ++r;
    }
    c = 0;
  }
  if (compatible_video != 0) {
    m_.video.set_cursor(uint8_t(r), uint8_t(c));
    m_.video.write_char_attr(ch, attr);
  } else {
    store_cell(mem, r, c, ch, attr);
  }
  ++c;
}

CursorWord Toolbox::screen_put_glyphs(int top, int bottom, uint8_t attr,
                                      std::span<const uint8_t> glyphs, uint32_t segment,
                                      CursorWord cursor, int16_t compatible_video) {
  const int t = std::clamp(top, 0, kLastRow);
  const int b = std::clamp(bottom, t, kLastRow);
  int r = std::min(cursor_word_row(cursor), kLastRow);
  int c = std::min(cursor_word_column(cursor), kScreenColumns);
  uint8_t* mem = m_.video.memory(uint16_t(segment));
  size_t i = 0;
  const size_t n = glyphs.size();
  while (i < n) {
    // The stretch that fits on the row is stored cell by cell at once; the
    // glyph that wraps (or is cut) takes the one-glyph path.
    if (compatible_video == 0 && c < kScreenColumns) {
      const size_t fits = std::min(n - i, size_t(kScreenColumns - c));
      uint8_t* cell = mem + r * kRowBytes + c * 2;
      for (size_t k = 0; k < fits; ++k) {
        cell[2 * k] = glyphs[i + k];
        cell[2 * k + 1] = attr;
      }
      i += fits;
      c += int(fits);
      continue;
    }
    put_glyph(mem, t, b, r, c, glyphs[i], attr, compatible_video);
    ++i;
  }
  m_.video.set_cursor(uint8_t(r), uint8_t(c));
  return make_cursor(r, c);
}

CursorWord Toolbox::screen_print_string(int length, uint8_t attr, const std::string& text) {
  length = std::clamp(length, 0, int(text.size()));
  machine::Video& v = m_.video;
  if (length == 0) return v.cursor();
  // A cursor below the window (the status row) writes on its own row; it
  // moves down without scrolling, as in the terminal output, and stays on
  // the screen.
  int r = std::min<int>(v.cursor_row(), kLastRow);
  int c = std::min<int>(v.cursor_column(), kScreenColumns);
  auto scroll_up = [&] { v.scroll_up(1, attr, 0, 0, kWindowBottom, kScreenColumns - 1); };
  auto line_down = [&] { r = std::min(r + 1, kLastRow); };

  for (int i = 0; i < length; ++i) {
    const uint8_t ch = uint8_t(text[i]);
    if (shared_motion(ch, r, c)) {
      v.set_cursor(uint8_t(r), uint8_t(c));
      continue;
    }
    switch (ch) {
      case kLineFeed:
      case kCursorDown:
        if (r == kWindowBottom) {
          scroll_up();
          c = 0;
        } else {
          line_down();
        }
        break;
      case kCursorUp:
        if (r == 0) {
          v.scroll_down(1, attr, 0, 0, kWindowBottom, kScreenColumns - 1);
          c = 0;
        } else {
          --r;
        }
        break;
      case kBell:
        v.ring_bell();
        break;
      case kBackspace:
        if (c > 0) --c;
        c = std::min(c, kScreenColumns - 1);
        v.set_cursor(uint8_t(r), uint8_t(c));
        v.write_char_attr(' ', attr);
        break;
      case kFormFeed:
        v.scroll_up(0, attr, 0, 0, kWindowBottom, kScreenColumns - 1);
        r = 0;
        c = 0;
        break;
      default:
        if (c >= kScreenColumns) {
          if (r == kWindowBottom) {
            scroll_up();
          } else if (r == kLastRow) {
            break;  // the status row is never scrolled: text past its end is cut
          } else {
            ++r;
          }
          c = 0;
        }
        v.set_cursor(uint8_t(r), uint8_t(c));
        v.write_char_attr(ch, attr);
        ++c;
        break;
    }
    v.set_cursor(uint8_t(r), uint8_t(c));
  }
  return v.cursor();
}

CursorWord Toolbox::screen_write_bios_string(int length, uint8_t attr, const std::string& text) {
  length = std::clamp(length, 0, int(text.size()));
  if (length > 0)
    m_.video.write_string(reinterpret_cast<const uint8_t*>(text.data()), length, attr);
  return m_.video.cursor();
}

CursorWord Toolbox::screen_write_at(const std::string& text, uint32_t segment, int row, int column,
                                    int length, uint8_t attr) {
  row = std::clamp(row, 1, kScreenRows);
  column = std::clamp(column, 1, kScreenColumns);
  length = std::clamp(length, 0, int(text.size()));
  uint8_t* mem = m_.video.memory(uint16_t(segment));
  int cell = (row - 1) * kScreenColumns + (column - 1);
  for (int i = 0; i < length && cell < kPageBytes / 2; ++i, ++cell) {
    mem[cell * 2] = uint8_t(text[i]);
    mem[cell * 2 + 1] = attr;
  }
  // After the very last cell of the page the cursor waits past the right edge of row 25.
  int r = cell / kScreenColumns;
  int c = cell % kScreenColumns;
  if (r >= kScreenRows) {
    r = kLastRow;
    c = kScreenColumns;
  }
  m_.video.set_cursor(uint8_t(r), uint8_t(c));
  return make_cursor(r, c);
}

int Toolbox::screen_char_at(int row, int column, uint32_t segment) {
  row = std::clamp(row, 1, kScreenRows);
  column = std::clamp(column, 1, kScreenColumns);
  return m_.video.memory(uint16_t(segment))[(row - 1) * kRowBytes + (column - 1) * 2];
}

}  // namespace korvex::drivers
