// The terminal and screen values shared by the terminal output path and the
// widgets. The session owns one of these and hands it to whoever draws.
#pragma once

#include <cstdint>

#include "drivers/screen_toolbox.h"

namespace korvex::ui {

struct ScreenState {
  uint8_t TextAttr = 15;       // attribute of terminal text and of most widgets
  uint8_t NormalAttr = 7;      // light grey on black
  uint8_t ReverseAttr = 0x70;  // black on light grey: fields and highlights
  drivers::CursorWord CursorPos = 0;
  int TerminalRows = 24;  // last row of the working area; row 25 is the key bar
  int ScrollTop = 0;      // 0-based first row of the scroll region
  uint32_t VideoSegment = 0xB800;
  int16_t CompatibleVideo = 0;  // -1: terminal output through the BIOS only
};

}  // namespace korvex::ui
