// Rectangles of the text screen: save, restore, text form and recolouring.
#include <algorithm>
#include <cstring>

#include "drivers/screen_toolbox.h"

namespace korvex::drivers {

using machine::kRowBytes;
using machine::kScreenColumns;
using machine::kScreenRows;

namespace {
// A rectangle given by 1-based inclusive corners, clipped to the screen and
// turned 0-based. Empty when the corners are crossed.
struct Rect {
  int top, left, width, height;
  bool empty() const { return width <= 0 || height <= 0; }
};

Rect clip(int right, int bottom, int left, int top) {
  left = std::max(left, 1) - 1;
  top = std::max(top, 1) - 1;
  right = std::min(right, kScreenColumns) - 1;
  bottom = std::min(bottom, kScreenRows) - 1;
  return {top, left, right - left + 1, bottom - top + 1};
}
}  // namespace

void Toolbox::screen_fill_attr(uint8_t attr, int right, int bottom, int left, int top,
                               uint32_t /*segment*/) {
  // This one picks its segment from the video mode, as the BIOS mode says
  // where text memory is.
  Rect r = clip(right, bottom, left, top);
  if (r.empty()) return;
  uint8_t* mem =
      m_.video.memory(m_.video.mode() == 7 ? machine::kMonoSegment : machine::kColourSegment);
  for (int row = r.top; row < r.top + r.height; ++row) {
    uint8_t* cell = mem + row * kRowBytes + r.left * 2;
    for (int i = 0; i < r.width; ++i) cell[i * 2 + 1] = attr;
  }
}

void Toolbox::screen_save_rect(std::string& buffer, int right, int bottom, int left, int top,
                               uint32_t segment) {
  Rect r = clip(right, bottom, left, top);
  if (r.empty()) {
    buffer.assign(2, '\0');
    buffer[0] = buffer[1] = char(0xFF);  // marks "nothing saved"
    return;
  }
  const uint8_t* mem = m_.video.memory(uint16_t(segment));
  buffer.resize(2 + 2 * r.width * r.height);
  buffer[0] = char(r.width - 1);
  buffer[1] = char(r.height - 1);
  char* out = buffer.data() + 2;
  for (int row = r.top; row < r.top + r.height; ++row, out += 2 * r.width) {
    std::memcpy(out, mem + row * kRowBytes + r.left * 2, 2 * r.width);
  }
}

void Toolbox::screen_restore_rect(const std::string& buffer, int column, int row,
                                  uint32_t segment) {
  if (buffer.size() < 2) return;
  const int width = uint8_t(buffer[0]) + 1;
  const int height = uint8_t(buffer[1]) + 1;
  if (width > kScreenColumns || height > kScreenRows) return;  // not a saved rectangle
  const int left = std::max(column, 1) - 1;
  const int top = std::max(row, 1) - 1;
  // Copy only what the buffer holds and what fits on the screen.
  const int rows = std::min({height, kScreenRows - top, int(buffer.size() - 2) / (2 * width)});
  const int cells = std::min(width, kScreenColumns - left);
  if (rows <= 0 || cells <= 0) return;
  uint8_t* mem = m_.video.memory(uint16_t(segment));
  const char* in = buffer.data() + 2;
  for (int i = 0; i < rows; ++i, in += 2 * width) {
    std::memcpy(mem + (top + i) * kRowBytes + left * 2, in, 2 * cells);
  }
}

void Toolbox::screen_rect_text(std::string& text, int right, int bottom, int left, int top,
                               uint32_t segment) {
  text.clear();
  Rect r = clip(right, bottom, left, top);
  if (r.empty()) return;
  const uint8_t* mem = m_.video.memory(uint16_t(segment));
  text.reserve(r.height * (r.width + 2));
  for (int row = r.top; row < r.top + r.height; ++row) {
    for (int i = 0; i < r.width; ++i) text += char(mem[row * kRowBytes + (r.left + i) * 2]);
    text += "\r\n";
  }
}

}  // namespace korvex::drivers
