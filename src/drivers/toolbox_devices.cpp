// Cursor and video mode, the mouse driver, the keyboard poll, the clock and
// the file search of the toolbox.
#include <algorithm>
#include <cstdio>

#include "drivers/screen_toolbox.h"

namespace korvex::drivers {

void Toolbox::cursor_shape(uint16_t shape) {
  m_.video.set_cursor_shape(shape);
}

void Toolbox::screen_set_mode(int mode) {
  m_.video.set_mode(uint8_t(mode));
}

void Toolbox::screen_load_font16() {
  m_.video.load_font16();
}

// Packs the registers the call leaves into one value: AX low byte in bits 0-7, BX low byte in
// 8-15, the row from DX in 16-23 and the column from CX in 24-31. Pixels become one-based cells,
// so CX 632 and DX 8 give column 80, row 2 and a high word of 0x5002.
uint32_t Toolbox::pointer_query(uint16_t service, uint16_t second, uint16_t third,
                                uint16_t fourth) {
  machine::MouseRegs regs{service, second, third, fourth};
  m_.mouse.call(regs);
  const uint32_t low = uint32_t((regs.bx & 0xFF) << 8 | (regs.ax & 0xFF));
  const uint32_t high = uint32_t(((regs.cx / 8 + 1) & 0xFF) << 8 | ((regs.dx / 8 + 1) & 0xFF));
  return high << 16 | low;
}

// Aims at the last pixel of the cell, which pointer_query() maps back to the same cell: column 1
// gives pixel 7, and 7 / 8 + 1 is 1.
void Toolbox::pointer_move(int column, int row) {
  pointer_query(4, 0, uint16_t(8 * column - 1), uint16_t(8 * row - 1));
}

// Mouse drivers count nested hides, so the flag lets through only one hide for each show.
void Toolbox::pointer_hide() {
  if (PointerShown == 0) return;
  pointer_query(2, 0, 0, 0);
  PointerShown = 0;
}

void Toolbox::pointer_show(int background, int glyph_selector) {
  if (PointerShown != 0) return;
  // Keep the cell's background, draw a bright red arrow: up normally, right
  // when the selector asks for it.
  const uint16_t screen_mask = uint16_t((background & 7) * 4096);
  const uint16_t cursor_mask = glyph_selector != 0 ? 0x0C1A : 0x0C18;
  // The shape is set before the pointer is turned on, so it does not appear with the old one.
  pointer_query(10, 0, screen_mask, cursor_mask);
  pointer_query(1, 0, 0, 0);
  PointerShown = -1;
}

// Each call advances the counter, even one that only asks for a waiting key. The selector is
// judged by its low byte, so 256 acts as 0.
int16_t Toolbox::keyboard_poll(int selector) {
  ++PollCounter;
  if ((selector & 0xFF) == 0) return m_.keyboard.key_waiting() ? -1 : 0;
  return PollCounter;
}

// Runs from 0 to 863999 at 23:59:59.99, then starts again at midnight; use monotonic_tenths() for
// intervals.
int32_t Toolbox::tenths_since_midnight() {
  const machine::LocalTime t = m_.clock.local_time();
  return ((t.hour * 60 + t.minute) * 600) + t.second * 10 + t.hundredths / 10;
}

int64_t Toolbox::monotonic_tenths() {
  return m_.clock.monotonic_ms() / 100;
}

int Toolbox::date_text(std::string& buffer) {
  const machine::LocalTime t = m_.clock.local_time();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  buffer.assign(text, 10);
  return t.weekday;
}

void Toolbox::rtc_time_text(std::string& buffer) {
  const machine::LocalTime t = m_.clock.local_time();
  buffer.assign("00:00:00");
  // Hours, minutes and seconds of the CMOS clock, in text order. Each is BCD, so 0x59 gives '5'
  // and '9', and the step of 3 leaves the colons in place.
  const uint8_t registers[3] = {4, 2, 0};
  for (int i = 0; i < 3; ++i) {
    const uint8_t bcd = machine::cmos_register(t, registers[i]);
    buffer[i * 3] = char('0' + (bcd >> 4));
    buffer[i * 3 + 1] = char('0' + (bcd & 0x0F));
  }
}

int Toolbox::file_find_first(machine::FindData& area, const std::string& path) {
  // Directories and volume labels are not in the mask.
  constexpr uint8_t kMask =
      machine::kAttrReadOnly | machine::kAttrHidden | machine::kAttrSystem | machine::kAttrArchive;
  return m_.dos.find_first(area, path, kMask);
}

std::string Toolbox::clock_text() {
  std::string text;
  rtc_time_text(text);
  return text;
}

}  // namespace korvex::drivers
