// Text video memory and the BIOS video services of the PC the program runs on.
//
// The page is exactly the 80 x 25 text page of a PC: cell (row, column), both
// 0-based, lies at offset row * 160 + column * 2, character first, then the
// attribute byte. The BIOS services below are what the screen toolbox uses.
#pragma once

#include <array>
#include <cstdint>

namespace korvex::machine {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kRowBytes = 160;
constexpr int kPageBytes = 4000;

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

constexpr uint16_t kHiddenCursorShape = 0x1000;

class Video {
 public:
  Video();

  // Direct access to text video memory. Only the segment of the current mode
  // (0xB000 in mode 7, 0xB800 otherwise) is backed by the visible page; any
  // other segment reaches a detached scratch page that is never shown.
  uint8_t* memory(uint16_t segment) {
    return segment == this->segment() ? page_.data() : scratch_.data();
  }
  const uint8_t* page() const { return page_.data(); }
  uint8_t* page() { return page_.data(); }
  uint16_t segment() const { return mode_ == 7 ? kMonoSegment : kColourSegment; }

  // --- BIOS video service (interrupt 10h) ---
  void set_mode(uint8_t mode);  // clears the page, homes the cursor, page 0
  uint8_t mode() const { return mode_; }
  void load_font16() { font16_ = true; }
  bool font16() const { return font16_; }
  void set_blink(bool blink) { blink_ = blink; }
  bool blink() const { return blink_; }

  void set_cursor(uint8_t row, uint8_t column) {  // page 0
    cursor_ = uint16_t(row << 8 | column);
  }
  uint16_t cursor() const { return cursor_; }  // high byte row, low byte column
  uint8_t cursor_row() const { return cursor_ >> 8; }
  uint8_t cursor_column() const { return cursor_ & 0xFF; }
  void set_cursor_shape(uint16_t shape) { cursor_shape_ = shape; }
  uint16_t cursor_shape() const { return cursor_shape_; }

  // Writes count copies of the character and attribute from the cursor on,
  // without moving the cursor (function 09h).
  void write_char_attr(uint8_t ch, uint8_t attr, int count = 1);
  // Teletype output (function 0Eh): BEL rings, BS moves left, CR and LF move,
  // any other code is written keeping the cell's attribute; wraps and scrolls
  // the whole screen.
  void teletype(uint8_t ch);
  // Write string with one attribute, moving the cursor (function 13h, mode 1):
  // CR, LF, BS and BEL act as in teletype output.
  void write_string(const uint8_t* text, int length, uint8_t attr);
  // Scroll a window up or down (functions 06h and 07h); lines 0 clears it.
  // Corners are 0-based and inclusive and are clamped to the screen.
  void scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right);
  void scroll_down(int lines, uint8_t attr, int top, int left, int bottom, int right);

  // The bell: counted here and sounded by the host renderer.
  void ring_bell() { ++bells_; }
  uint32_t bells() const { return bells_; }

 private:
  void teletype_newline();

  std::array<uint8_t, kPageBytes> page_{};
  std::array<uint8_t, kPageBytes> scratch_{};
  uint16_t cursor_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t mode_ = 3;
  bool blink_ = true;
  bool font16_ = false;
  uint32_t bells_ = 0;
};

}  // namespace korvex::machine
