/*
 * Reads keys for the dialogs and lets the session's handlers claim some of them first. A claimed
 * key comes back as an empty string, just like no key at all, so callers simply keep polling.
 */
#include "ui/key_input.h"

#include "ui/mouse_input.h"

namespace korvex::ui {

std::string take_waiting_key(UiContext& ui) {
  std::string key = machine::key_string(ui.machine().keyboard.take_key());
  if (ui.serve_key_event && ui.serve_key_event(key)) key.clear();
  return key;
}

void serve_waiting_key_events(UiContext& ui) {
  if (!ui.is_key_event || !ui.serve_key_event) return;
  machine::Keyboard& keyboard = ui.machine().keyboard;
  for (;;) {
    // Asks only for keys that is_key_event accepts, so ordinary typing is not consumed here; 0
    // means none is left.
    const uint16_t key = keyboard.take_first(
        [&ui](uint16_t word) { return ui.is_key_event(machine::key_string(word)); });
    if (key == 0) return;
    ui.serve_key_event(machine::key_string(key));
  }
}

std::string poll_key(UiContext& ui) {
  if (ui.tb.keyboard_poll(0) == 0) return {};
  return take_waiting_key(ui);
}

std::string wait_key_or_click(UiContext& ui) {
  for (;;) {
    std::string key = poll_key(ui);
    if (!key.empty()) return key;
    int row = 0, column = 0, buttons = 0;
    read_mouse(ui, row, column, buttons);
    if (buttons != 0) {
      flush_input(ui);  // let go of the button before the caller reads again
      // A click counts as Enter, whichever button it was.
      return std::string(1, kEnter);
    }
    ui.tb.idle();
  }
}

}  // namespace korvex::ui
