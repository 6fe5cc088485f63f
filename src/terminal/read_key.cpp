#include "terminal/read_key.h"

#include "ui/key_input.h"
#include "ui/mouse_input.h"

namespace korvex::terminal {

std::string read_key(ui::UiContext& ui, ui::Click* click) {
  machine::Keyboard& keyboard = ui.machine().keyboard;
  std::string key;
  ui::Click made;
  if (keyboard.key_waiting()) key = ui::take_waiting_key(ui);
  if (key.empty() && ui.has_mouse()) made = ui::mouse_to_key(ui, key);
  if (click != nullptr) *click = made;
  // The status query is what counts the poll; its answer is not needed.
  ui.tb.keyboard_poll(1);
  return key;
}

}  // namespace korvex::terminal
