// The function-key bar on row 25.
#pragma once

#include <array>

#include "ui/ui_context.h"

namespace korvex::ui {

// Column and colours of each label of the bar, 1-10 (element 0 unused).
struct KeyBarCell {
  int column;
  int foreground;
  int background;
};
inline constexpr std::array<KeyBarCell, 11> kKeyBarCells{{
    {0, 0, 0},
    {1, 15, 1},   // "F"          white on blue
    {2, 1, 7},    // "1 HELP"     blue on grey
    {11, 15, 5},  // "3 SET UP"   white on magenta
    {20, 5, 7},   // "4 HANG UP"  magenta on grey
    {29, 15, 4},  // "6 DIAL #"   white on red
    {38, 4, 7},   // "7 SHELL"    red on grey
    {47, 15, 2},  // "8 ANSWER"   white on green
    {56, 10, 7},  // "10 QUIT"    light green on grey
    {65, 15, 3},  // "PgUp/PgDn"  white on cyan
    {74, 11, 7},  // protocol     light cyan on grey
}};

// What the key bar shows in the cells of label 9 while capture is on, and
// its colours (bright white on red).
inline constexpr const char* kCaptureMark = "CAPTURING";
inline constexpr uint8_t kCaptureMarkAttr = 0x4F;

// Sets `KeyBarLabels` to the initial texts (label 10, the protocol, blank).
void init_key_bar_labels(UiContext& ui);

// Draws the ten labels on row 25; the BIOS cursor stays where it was. Each
// label fills the cells up to the next one (a short label is padded with
// spaces); an empty label leaves its cells as they are. While the session's
// capture is on, kCaptureMark stands in label 9's cells.
void draw_key_bar(UiContext& ui);

}  // namespace korvex::ui
