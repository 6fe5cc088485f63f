// The mouse driver reached through interrupt 33h, in the text-mode pixel grid
// of 640 x 200 (8 x 8 pixels a cell).
#pragma once

#include <cstdint>

namespace korvex::machine {

struct MouseRegs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

class MouseDriver {
 public:
  // What the interrupt-33h vector points at.
  enum class Vector { Null, Iret, Driver };

  explicit MouseDriver(Vector vector = Vector::Null) : vector_(vector) {}

  // The four bytes of the interrupt-vector table entry for 33h (offset low,
  // offset high, segment low, segment high) as offset | segment << 16.
  uint32_t interrupt_vector() const;
  // The code byte at the vector's offset + 2 (0xCF, IRET, for a dummy vector).
  uint8_t vector_code_byte() const;

  // The driver call. Services: 0 reset, 1 show, 2 hide, 3 buttons and
  // position, 4 set position, 10 text pointer, 19 double-speed threshold.
  void call(MouseRegs& regs);
  uint32_t calls() const { return calls_; }

  // --- host side ---
  void set_vector(Vector vector) { vector_ = vector; }
  // Pointer position in text cells (0-based) and buttons (1 left, 2 right, 4 middle).
  void host_move(int column, int row);
  void host_buttons(uint16_t buttons) { buttons_ = buttons; }

  // --- renderer side ---
  bool pointer_visible() const { return vector_ == Vector::Driver && show_count_ >= 0; }
  // Whether the user's mouse has moved since the program last placed the
  // pointer (a reset or set position): a pointer the program parked waits
  // there unseen until the mouse moves.
  bool pointer_moved() const { return moved_; }
  int pointer_column() const { return x_ / 8; }
  int pointer_row() const { return y_ / 8; }
  uint16_t screen_mask() const { return screen_mask_; }
  uint16_t cursor_mask() const { return cursor_mask_; }
  uint16_t buttons() const { return buttons_; }

 private:
  Vector vector_;
  int show_count_ = -1;  // visible at 0, as in every mouse driver
  int x_ = 320;
  int y_ = 96;
  uint16_t buttons_ = 0;
  bool moved_ = false;
  uint16_t screen_mask_ = 0x77FF;
  uint16_t cursor_mask_ = 0x7700;
  uint16_t speed_threshold_ = 64;
  uint32_t calls_ = 0;
};

}  // namespace korvex::machine
