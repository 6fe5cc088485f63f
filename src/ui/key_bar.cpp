#include "ui/key_bar.h"

#include <algorithm>

#include "ui/mouse_input.h"

namespace korvex::ui {

namespace {
constexpr int kKeyBarRow = 25;
}  // namespace

void init_key_bar_labels(UiContext& ui) {
  ui.KeyBarLabels = {"",          "F",         "1 HELP   ", "3 SET UP ", "4 HANG UP", "6 DIAL # ",
                     "7 SHELL  ", "8 ANSWER ", "10 QUIT  ", "PgUp/PgDn", "       "};
}

void draw_key_bar(UiContext& ui) {
  hide_pointer(ui);
  const drivers::CursorWord cursor = ui.tb.cursor_get();
  for (int i = 1; i <= 10; ++i) {
    std::string label = ui.KeyBarLabels[i];
    const KeyBarCell& cell = kKeyBarCells[i];
    if (label.empty()) continue;
    // A shorter label (a protocol name over "PgUp/PgDn") fills the cells of
    // the label it replaced, so nothing of that one is left behind.
    const int cells = (i < 10 ? kKeyBarCells[i + 1].column : 81) - cell.column;
    if (int(label.size()) < cells) label.resize(size_t(cells), ' ');
    // A label that a caller made longer stops at the right edge of the row.
    const int length = std::min<int>(int(label.size()), 81 - cell.column);
    ui.tb.screen_write_at(label, ui.screen.VideoSegment, kKeyBarRow, cell.column, length,
                          uint8_t(cell.background * 16 + cell.foreground));
  }
  if (ui.CaptureOn != nullptr && *ui.CaptureOn != 0) {
    const std::string mark = kCaptureMark;
    ui.tb.screen_write_at(mark, ui.screen.VideoSegment, kKeyBarRow, kKeyBarCells[9].column,
                          int(mark.size()), kCaptureMarkAttr);
  }
  show_pointer(ui);
  ui.tb.cursor_set(cursor);
}

}  // namespace korvex::ui
