#include "ui/terminal_output.h"

namespace korvex::ui {

void terminal_print(UiContext& ui, const std::string& text) {
  if (text.empty()) return;
  ScreenState& s = ui.screen;
  // Both BIOS paths start at the BIOS cursor; the terminal's cursor is ours.
  ui.tb.cursor_set(s.CursorPos);
  const bool one_call =
      s.CompatibleVideo == 0 && text.find('\t') == std::string::npos && s.CursorPos < 0x1700;
  const int length = int(text.size());
  s.CursorPos = one_call ? ui.tb.screen_write_bios_string(length, s.TextAttr, text)
                         : ui.tb.screen_print_string(length, s.TextAttr, text);
}

}  // namespace korvex::ui
