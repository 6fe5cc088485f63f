// The mouse, click translation, input flushing, waiting and the file probe:
// the small services every screen of the program shares.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_context.h"

namespace korvex::ui {

// Detects and resets the mouse driver and sets `MousePresent`. Called once
// at start; a null interrupt-33h vector or one pointing at a bare IRET means
// no mouse, and the driver is then never called.
void init_mouse(UiContext& ui);

// A driver call with four values in and out: afterwards `service` holds the
// low byte of the driver's first result, `second` its button/count byte,
// `third` the pointer row and `fourth` the pointer column (1-based cells).
void mouse_call(UiContext& ui, int16_t& service, int16_t& second, int16_t& third, int16_t& fourth);

// Pointer cell (1-based) and button bits (1 left, 2 right, 4 middle). Without a
// mouse the three values are left as they were.
void read_mouse(UiContext& ui, int& row, int& column, int& buttons);
void move_pointer_to(UiContext& ui, int row, int column);
void hide_pointer(UiContext& ui);
// Pointer coloured with the background of `TextAttr`; a right arrow while the
// port is open, an up arrow otherwise.
void show_pointer(UiContext& ui);

// A mouse click as it was pressed: the pointer's cell (1-based) and the
// buttons held. No buttons: there was no click.
struct Click {
  int row = 0;
  int column = 0;
  int buttons = 0;
};

// Turns a pressed mouse button into a key string; leaves the key unchanged
// when no button is pressed or there is no mouse.
//
// In the working area a click gives the character under the pointer (the
// letter inside when a "<", "(", ">" or ")" of a label is hit), upper-cased
// while the port is closed; while the port is open a click on a numbered line
// (1 to TerminalRows - 1) types that number. Any button but the left alone
// gives Enter. On row 25 the click gives the key of the key-bar label under
// it.
//
// The key is handed back once the buttons are released, so that the next
// read does not take the same click again; the click returned tells where it
// was made, for screens that decide by the place rather than by the key.
Click mouse_to_key(UiContext& ui, std::string& key);

// Empties the keyboard buffer; with a mouse, then waits until no button is held.
void flush_input(UiContext& ui);

// Waits at least the given time with a resolution of a tenth of a second:
// until the tenths count has passed now + milliseconds / 100. The key events
// are served meanwhile (serve_waiting_key_events).
void delay_ms(UiContext& ui, int32_t milliseconds);

// 1 when a file matches the name or pattern, 0 when none does, -1 when the
// path does not exist. After a 1 `FindArea` describes the match.
int probe_file(UiContext& ui, const std::string& name);

// Today's date as MM-DD-YYYY.
std::string today_text(UiContext& ui);

}  // namespace korvex::ui
