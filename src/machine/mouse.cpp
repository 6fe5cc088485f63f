#include "machine/mouse.h"

#include <algorithm>

namespace korvex::machine {

namespace {
constexpr int kMaxX = 639;
constexpr int kMaxY = 199;
// Where the dummy and the real vector point (segment:offset). Only "null or
// not" and the IRET test are ever looked at.
constexpr uint32_t kDriverVector = 0xC800'0010;
}  // namespace

uint32_t MouseDriver::interrupt_vector() const {
  return vector_ == Vector::Null ? 0 : kDriverVector;
}

uint8_t MouseDriver::vector_code_byte() const {
  return vector_ == Vector::Iret ? 0xCF : 0x55;
}

void MouseDriver::host_move(int column, int row) {
  x_ = std::clamp(column, 0, 79) * 8;
  y_ = std::clamp(row, 0, 24) * 8;
  moved_ = true;
}

void MouseDriver::call(MouseRegs& regs) {
  ++calls_;
  if (vector_ != Vector::Driver) return;  // nothing answers
  switch (regs.ax) {
    case 0:  // reset: installed, two buttons; pointer hidden and centred
      regs.ax = 0xFFFF;
      regs.bx = 2;
      show_count_ = -1;
      x_ = 320;
      y_ = 96;
      moved_ = false;
      screen_mask_ = 0x77FF;
      cursor_mask_ = 0x7700;
      break;
    case 1:
      if (show_count_ < 0) ++show_count_;
      break;
    case 2:
      --show_count_;
      break;
    case 3:
      regs.bx = buttons_;
      regs.cx = uint16_t(x_);
      regs.dx = uint16_t(y_);
      break;
    case 4:
      x_ = std::clamp<int>(int16_t(regs.cx), 0, kMaxX) & ~7;
      y_ = std::clamp<int>(int16_t(regs.dx), 0, kMaxY) & ~7;
      moved_ = false;
      break;
    case 10:
      if (regs.bx == 0) {  // software text pointer
        screen_mask_ = regs.cx;
        cursor_mask_ = regs.dx;
      }
      break;
    case 19:
      speed_threshold_ = regs.dx;
      break;
    default:
      break;
  }
}

}  // namespace korvex::machine
