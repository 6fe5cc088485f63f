#include "host/terminal/renderer.h"

#include <ncursesw/curses.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "host/terminal/cp437.h"

namespace korvex::host {

namespace {

using machine::kScreenColumns;
using machine::kScreenRows;

// Curses colour numbers of the PC colours black, blue, green, cyan, red,
// magenta, brown and grey; the bright eight follow 8 higher.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers are arranged so that grey on black, the PC's normal
// attribute, is pair 0, which the fewest pairs a colour terminal has (64)
// must include: pair = background * stride + (foreground XOR 7).
short pair_number(int foreground, int background, int stride) {
  return short(background * stride + (foreground ^ 7));
}

short curses_colour(int pc_colour) {
  return short(kCursesColour[pc_colour & 7] + (pc_colour & 8));
}

}  // namespace

Renderer::Renderer(bool utf8) : utf8_(utf8) {
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
      depth_ = ColourDepth::Sixteen;
      pair_stride_ = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      depth_ = ColourDepth::Eight;
      pair_stride_ = 8;
    }
  }
  if (depth_ == ColourDepth::Mono) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < pair_stride_; ++bg) {
    for (int fg = 0; fg < pair_stride_; ++fg) {
      short pair = pair_number(fg, bg, pair_stride_);
      if (pair != 0) init_pair(pair, curses_colour(fg), curses_colour(bg));
    }
  }
}

bool Renderer::draw(const machine::Video& video, const machine::MouseDriver& mouse,
                    int64_t now_ms) {
  if (drawn_once_ && now_ms - last_frame_ms_ < kFrameMs) return false;
  return render(video, mouse, now_ms);
}

bool Renderer::present(const machine::Video& video, const machine::MouseDriver& mouse,
                       int64_t now_ms) {
  return render(video, mouse, now_ms);
}

std::optional<int64_t> Renderer::next_frame_ms(const machine::Video& video,
                                               const machine::MouseDriver& mouse) const {
  // The too-small message stays until the size changes, which wakes anyway.
  if (small_shown_ && valid_) return std::nullopt;
  const int64_t due = drawn_once_ ? last_frame_ms_ + kFrameMs : 0;
  if (!drawn_once_ || !valid_ || !bells_known_ || video.bells() != bells_) return due;
  if (!(inputs_of(video, mouse) == last_inputs_)) return due;
  if (std::memcmp(video.page(), last_page_.data(), last_page_.size()) != 0) return due;
  return std::nullopt;
}

Renderer::Inputs Renderer::inputs_of(const machine::Video& video,
                                     const machine::MouseDriver& mouse) {
  return {video.cursor(),
          video.cursor_shape(),
          video.blink(),
          video.mode(),
          mouse.pointer_visible() && mouse.pointer_moved(),
          mouse.pointer_row(),
          mouse.pointer_column()};
}

Renderer::CursorState Renderer::cursor_of(const machine::Video& video) {
  uint16_t shape = video.cursor_shape();
  int start = shape >> 8 & 0x1F;
  int end = shape & 0x1F;
  CursorState state{video.cursor_row(), std::min<int>(video.cursor_column(), kScreenColumns - 1),
                    0};
  // Bit 13 switches the cursor off, and so does a start line below the
  // character cell (0x1000 is the usual way to hide it). A start line below
  // the end line wraps round the cell (0x0701: the bottom and top lines), a
  // cursor as tall as a block.
  constexpr int kCellLines = 16;
  if ((shape & 0x2000) != 0 || start >= kCellLines || state.row >= kScreenRows) {
    return {-1, -1, 0};
  }
  state.visibility = start > end || end - start >= 3 ? 2 : 1;
  return state;
}

bool Renderer::render(const machine::Video& video, const machine::MouseDriver& mouse,
                      int64_t now_ms) {
  bool changed = false;
  if (!bells_known_ || video.bells() != bells_) {
    if (bells_known_) beep();
    bells_ = video.bells();
    bells_known_ = true;
  }

  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows != rows_ || columns != columns_) {
    rows_ = rows;
    columns_ = columns;
    valid_ = false;
  }
  if (rows < kScreenRows || columns < kScreenColumns) {
    changed = render_too_small(rows, columns);
    if (changed) last_frame_ms_ = now_ms;
    drawn_once_ = true;
    return changed;
  }
  small_shown_ = false;

  const Inputs inputs = inputs_of(video, mouse);
  if (valid_ && inputs == last_inputs_ &&
      std::memcmp(video.page(), last_page_.data(), last_page_.size()) == 0) {
    drawn_once_ = true;
    return false;
  }
  last_inputs_ = inputs;
  std::memcpy(last_page_.data(), video.page(), last_page_.size());

  bool mono_mode = video.mode() == 7;
  if (mono_mode != mono_mode_ || video.blink() != blink_) {
    mono_mode_ = mono_mode;
    blink_ = video.blink();
    valid_ = false;
  }
  if (!valid_) {
    clearok(curscr, TRUE);
    werase(stdscr);
    changed = true;
  }

  const uint8_t* page = video.page();
  int pointer = -1;
  if (inputs.pointer) pointer = inputs.pointer_row * kScreenColumns + inputs.pointer_column;
  for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
    uint32_t cell = uint32_t(page[2 * i] | page[2 * i + 1] << 8);
    if (i == pointer) cell |= kInverted;
    if (valid_ && shown_[i] == cell) continue;
    shown_[i] = cell;
    put_cell(i / kScreenColumns, i % kScreenColumns, cell);
    changed = true;
  }
  valid_ = true;

  CursorState cursor = cursor_of(video);
  if (cursor.visibility != cursor_.visibility) {
    // Not every terminal has a very visible cursor; the normal one will do.
    if (curs_set(cursor.visibility) == ERR && cursor.visibility == 2) curs_set(1);
    changed = true;
  }
  if (!(cursor == cursor_)) changed = true;
  cursor_ = cursor;
  if (!changed) {
    drawn_once_ = true;
    return false;
  }
  if (cursor.visibility > 0) wmove(stdscr, cursor.row, cursor.column);
  wrefresh(stdscr);
  last_frame_ms_ = now_ms;
  drawn_once_ = true;
  return true;
}

bool Renderer::render_too_small(int rows, int columns) {
  if (small_shown_ && valid_) return false;
  std::string text = "korvex needs a terminal of at least 80 x 25 (now " + std::to_string(columns) +
                     "x" + std::to_string(rows) + ")";
  clearok(curscr, TRUE);
  werase(stdscr);
  int length = std::min<int>(int(text.size()), columns);
  int row = rows / 2;
  int column = (columns - length) / 2;
  wattr_set(stdscr, A_BOLD, 0, nullptr);
  mvwaddnstr(stdscr, row, column, text.c_str(), length);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  curs_set(0);
  cursor_ = {-1, -1, 0};
  wrefresh(stdscr);
  small_shown_ = true;
  valid_ = true;
  return true;
}

void Renderer::put_cell(int row, int column, uint32_t cell) {
  uint8_t ch = cell & 0xFF;
  uint8_t attr = cell >> 8 & 0xFF;
  int fg = attr & 0x0F;
  int bg = attr >> 4 & 0x07;
  attr_t attrs = (cell & kInverted) != 0 ? A_REVERSE : A_NORMAL;
  if ((attr & 0x80) != 0) {
    if (blink_) {
      attrs |= A_BLINK;
    } else {
      bg |= 8;
    }
  }
  short pair = 0;
  if (mono_mode_ || depth_ == ColourDepth::Mono) {
    // The monochrome adapter's meaning of the attribute: a background
    // makes reverse video, foreground 1 underlines, bit 3 brightens.
    if ((bg & 7) != 0) attrs ^= A_REVERSE;  // the pointer turns it back
    if (mono_mode_ && (attr & 0x07) == 1) attrs |= A_UNDERLINE;
    if ((fg & 8) != 0) attrs |= A_BOLD;
    if (depth_ != ColourDepth::Mono) pair = pair_number(7, 0, pair_stride_);
  } else {
    if (depth_ == ColourDepth::Eight) {
      if ((fg & 8) != 0) attrs |= A_BOLD;
      fg &= 7;
      bg &= 7;
    }
    pair = pair_number(fg, bg, pair_stride_);
  }
  wchar_t glyph[2] = {wchar_t(cp437_to_unicode(ch)), 0};
  if (!utf8_ || wcwidth(glyph[0]) != 1) glyph[0] = wchar_t(cp437_to_ascii(ch));
  cchar_t c;
  setcchar(&c, glyph, attrs, pair, nullptr);
  // The bottom-right cell cannot advance the cursor; curses still stores it.
  mvwadd_wch(stdscr, row, column, &c);
}

}  // namespace korvex::host
