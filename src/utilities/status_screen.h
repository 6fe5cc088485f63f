// The full-screen summary of the settings shown once at start, with the
// three ways on (set-up, terminal, quit).
#pragma once

#include <string>

#include "ui/ui_context.h"

namespace korvex::utilities {

// The texts the status screen shows, prepared by the start-up.
struct StatusTexts {
  std::string label;              // shown upper-cased in the settings heading
  std::string port_address_text;  // hexadecimal port base, "3F8"
  std::string irq_text;
  std::string baud_text;
  std::string init_text;
  std::string driver_name;  // "GSZ ", "DSZ " or empty
  std::string download_path;
  std::string notice;  // a line of its own below the choices; none when empty
  // What the port is wired to ("pty /dev/pts/4"); shown on row 23 when set.
  std::string line_text;
};

// Rows of the three choices; a click on the Esc row means the set-up, on the
// F10 row quit, anywhere else Enter.
inline constexpr int kStatusSetUpRow = 15;
inline constexpr int kStatusEnterRow = 17;
inline constexpr int kStatusQuitRow = 19;
inline constexpr int kStatusNoticeRow = 21;
// Where the pointer is parked: inside the brackets of the Enter line.
inline constexpr int kStatusPointerColumn = 41;

// Draws the status screen and returns at once, leaving `TextAttr` 7 and the
// cursor hidden.
void show_status_screen(ui::UiContext& ui, const StatusTexts& texts);

}  // namespace korvex::utilities
