// A user interface on the fake machine: toolbox, screen state, port flag
// and seed pool, with helpers to put text on the screen and press the mouse.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"
#include "ui/mouse_input.h"
#include "ui/ui_context.h"

namespace korvex::ui {

// One user interface on its own fake machine; a table-driven test can make a
// fresh one per case so that each case's script starts at virtual time 0.
struct UiRig {
  fakes::FakeMachine fm;
  drivers::Toolbox tb{fm.machine};
  ScreenState screen;
  int16_t port_open = 0;
  SeedRecord seeds;
  UiContext ui{tb, screen, port_open, seeds};

  void with_mouse() {
    fm.machine.mouse.set_vector(machine::MouseDriver::Vector::Driver);
    init_mouse(ui);
    ASSERT_EQ(ui.MousePresent, -1);
  }

  // Writes text straight into the page at a 1-based cell, attribute 7.
  void put_text(int row, int column, const std::string& text) {
    uint8_t* page = fm.machine.video.page();
    for (size_t i = 0; i < text.size(); ++i) {
      page[(row - 1) * 160 + (column - 1 + int(i)) * 2] = uint8_t(text[i]);
      page[(row - 1) * 160 + (column - 1 + int(i)) * 2 + 1] = 7;
    }
  }

  // The mouse is held down on the cell now and let go hold_ms after the
  // script's last step (on a fresh rig: after hold_ms).
  void press_now(int row, int column, uint16_t buttons, int64_t hold_ms = 50) {
    fm.machine.mouse.host_move(column - 1, row - 1);
    fm.machine.mouse.host_buttons(buttons);
    fm.host.then(hold_ms, [](machine::Machine& m) { m.mouse.host_buttons(0); });
  }

  // The pointer cell, 1-based.
  int pointer_row() const { return fm.machine.mouse.pointer_row() + 1; }
  int pointer_column() const { return fm.machine.mouse.pointer_column() + 1; }
};

class UiFixture : public ::testing::Test, public UiRig {};

}  // namespace korvex::ui
