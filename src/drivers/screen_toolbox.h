// The screen and system toolbox: the small, fast routines through which the
// rest of the program touches the text screen, the cursor, the mouse driver,
// the keyboard, the clock and a few number conversions.
//
// The toolbox keeps no terminal state: positions, attributes and regions come
// in as arguments and new cursor positions go back as results. Its own state
// is only `PointerShown` and the keyboard poll counter `PollCounter`.
//
// Texts are strings of CP437 bytes. Rows and columns are 1-based unless a
// routine says otherwise; every position returned is a `CursorWord`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace korvex::drivers {

// Packed cursor: high byte the 0-based row, low byte the 0-based column. The
// column may be 80: just past the right edge, waiting for the next character.
using CursorWord = uint16_t;

constexpr CursorWord make_cursor(int row0, int column0) {
  return CursorWord((row0 & 0xFF) << 8 | (column0 & 0xFF));
}
constexpr int cursor_word_row(CursorWord c) {
  return c >> 8;
}
constexpr int cursor_word_column(CursorWord c) {
  return c & 0xFF;
}

class Toolbox {
 public:
  explicit Toolbox(machine::Machine& machine) : m_(machine) {}
  machine::Machine& machine() { return m_; }

  // ---- Screen output and screen memory ----

  // Terminal character output within the scroll region (0-based rows top and
  // bottom): interprets CR, LF, 30, TAB, 11, BEL, BS and FF, writes every
  // other code as a glyph, wraps and scrolls; returns the new cursor.
  CursorWord screen_put_char(int top, int bottom, uint8_t attr, uint8_t ch, uint32_t segment,
                             CursorWord cursor, int16_t compatible_video);
  // screen_put_char for each of a run of glyphs (codes it writes as they
  // are: not 7-13, 30 or 31), with the BIOS cursor set once at the end.
  CursorWord screen_put_glyphs(int top, int bottom, uint8_t attr, std::span<const uint8_t> glyphs,
                               uint32_t segment, CursorWord cursor, int16_t compatible_video);
  // The same for one glyph, when it goes straight to video memory and fits
  // on the cursor's row (no wrap to do): the cursor after it. False, and
  // nothing done, otherwise.
  bool put_glyph_in_row(uint8_t attr, uint8_t glyph, uint32_t segment, CursorWord& cursor,
                        int16_t compatible_video) {
    const int r = cursor_word_row(cursor);
    const int c = cursor_word_column(cursor);
    if (compatible_video != 0 || c >= machine::kScreenColumns || r >= machine::kScreenRows) {
      return false;
    }
    // One 16-bit store of character and attribute, as they lie in memory.
    const uint16_t cell = uint16_t(glyph | attr << 8);
    std::memcpy(m_.video.memory(uint16_t(segment)) + r * machine::kRowBytes + c * 2, &cell, 2);
    cursor = make_cursor(r, c + 1);
    m_.video.set_cursor(uint8_t(r), uint8_t(c + 1));
    return true;
  }
  // Teletype output of the first `length` bytes of the text through the BIOS
  // in the fixed window rows 1-24, from the BIOS cursor.
  CursorWord screen_print_string(int length, uint8_t attr, const std::string& text);
  // The BIOS write-string service at the BIOS cursor.
  CursorWord screen_write_bios_string(int length, uint8_t attr, const std::string& text);
  // Stores `length` characters of the text with one attribute straight into
  // video memory from (row, column) on, continuing on the next row; the BIOS
  // cursor goes to the cell after the last character.
  CursorWord screen_write_at(const std::string& text, uint32_t segment, int row, int column,
                             int length, uint8_t attr);
  int screen_char_at(int row, int column, uint32_t segment);
  void screen_fill_attr(uint8_t attr, int right, int bottom, int left, int top, uint32_t segment);
  // Saved rectangle: byte 0 width - 1, byte 1 height - 1, then the cells row
  // by row, two bytes each. The buffer is resized to hold it.
  void screen_save_rect(std::string& buffer, int right, int bottom, int left, int top,
                        uint32_t segment);
  void screen_restore_rect(const std::string& buffer, int column, int row, uint32_t segment);
  // Each row's characters followed by CR LF.
  void screen_rect_text(std::string& text, int right, int bottom, int left, int top,
                        uint32_t segment);

  // ---- Cursor and video mode ----

  // (These few are on the path of every received sequence, so they are
  // written here, where the compiler can fold them into their callers.)
  CursorWord cursor_get() { return m_.video.cursor(); }
  void cursor_set(CursorWord cursor) {
    m_.video.set_cursor(uint8_t(std::min(cursor_word_row(cursor), machine::kScreenRows - 1)),
                        uint8_t(std::min(cursor_word_column(cursor), machine::kScreenColumns)));
  }
  int cursor_row(int max_row) { return std::min<int>(m_.video.cursor_row() + 1, max_row); }
  int cursor_column() {
    return std::min<int>(m_.video.cursor_column() + 1, machine::kScreenColumns);
  }
  CursorWord cursor_word(int row, int column, int rows) {
    const int r = std::clamp<int>(uint8_t(row), 1, std::max<int>(uint8_t(rows), 1));
    const int c = std::clamp<int>(uint8_t(column), 1, machine::kScreenColumns);
    return make_cursor(r - 1, c - 1);
  }
  void cursor_shape(uint16_t shape);
  void screen_set_mode(int mode);
  void screen_load_font16();
  void screen_set_blink(int flag) { m_.video.set_blink(flag != 0); }

  // ---- Mouse driver ----

  // Raw driver call. Low word: buttons in the high byte, the low byte of the
  // first result in the low byte; high word: pointer column in the high byte
  // and row in the low byte, both 1-based cells.
  uint32_t pointer_query(uint16_t service, uint16_t second, uint16_t third, uint16_t fourth);
  void pointer_move(int column, int row);
  void pointer_hide();
  void pointer_show(int background, int glyph_selector);
  int16_t PointerShown = 0;

  // ---- Keyboard ----

  // Increments `PollCounter`; selector 0 asks whether a key is waiting (-1 or
  // 0), any other selector returns the counter.
  int16_t keyboard_poll(int selector);
  uint8_t PollCounter = 0;

  // ---- Clock, date and files ----

  int32_t tenths_since_midnight();
  // Monotonic tenths of a second: the base for every deadline, never wraps.
  int64_t monotonic_tenths();
  // "MM-DD-YYYY" into the buffer; returns the weekday, 0 = Sunday.
  int date_text(std::string& buffer);
  // "HH:MM:SS" from the real-time clock.
  void rtc_time_text(std::string& buffer);
  // 1 found, 0 no match, -1 path not found; mask read-only, hidden, system, archive.
  int file_find_first(machine::FindData& area, const std::string& path);

  // ---- Numbers and memory ----

  // ';'-separated decimal numbers; values past the end of the array are
  // neither stored nor counted.
  int parse_number_list(std::span<int16_t> destination, std::string_view text, int length);
  uint32_t parse_first_number(int length, const std::string& text);
  // Right-aligned digits in a field of exactly 10 characters; positions left of
  // the digits are untouched.
  void format_hex(uint32_t value, std::string& field);
  void format_decimal(uint32_t value, std::string& field);
  // Divides the multi-limb number (least significant limb first) in place,
  // walking from the most significant limb; returns the low 16 bits of the
  // remainder.
  uint32_t bignum_div_small(std::span<uint32_t> limbs, uint32_t divisor, uint32_t limb_base);
  void copy_longs(const uint32_t* source, uint32_t* destination, int count);

  std::string hex_text(uint16_t value);
  std::string clock_text();

  // ---- Poll points ----

  // A loop that found nothing to do and waits only for events (a key, the
  // mouse, bytes or a status change on the line) calls this: the host draws
  // and sleeps until one comes.
  void idle() { m_.host.idle(machine::HostPort::kNoDeadline); }
  // The same for a loop that also waits for a time: it sleeps no longer than
  // until the monotonic millisecond (Clock::monotonic_ms) or tenth
  // (monotonic_tenths()) given.
  void idle_until_ms(int64_t deadline_ms) { m_.host.idle(deadline_ms); }
  void idle_until_tenths(int64_t deadline_tenths) { m_.host.idle(deadline_tenths * 100); }
  // Draws what changed before the program blocks.
  void present() { m_.host.present(); }

 private:
  void scroll_region(uint8_t* mem, int top, int bottom, uint8_t attr);
  // One glyph at (r, c) within the region (0-based, already clamped),
  // wrapping first when the column is past the edge; moves r and c on.
  void put_glyph(uint8_t* mem, int top, int bottom, int& r, int& c, uint8_t ch, uint8_t attr,
                 int16_t compatible_video);

  machine::Machine& m_;
};

}  // namespace korvex::drivers
