#include <array>

#include "chat/chat_screen.h"
#include "drivers/receive_ring.h"
#include "ui/screen_save.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

namespace korvex::chat {

namespace {

// A page is full once the printed text reaches this row.
constexpr int kPageEndRow = 19;
constexpr char kTextStart = 127;  // where the received text begins in an unwrapped ring

int cursor_row(const ui::ScreenState& s) {
  return drivers::cursor_word_row(s.CursorPos) + 1;
}

// The pause prompt on row 25, below the THEM window.
void pause(ChatContext& c) {
  ui::ScreenState& s = c.t.ui.screen;
  const int rows = s.TerminalRows;
  s.TerminalRows = 24;
  ui::pause_for_key(c.t.ui);
  s.TerminalRows = rows;
}

void next_page(ChatContext& c, ChatState& st) {
  pause(c);
  ui::clear_work_area(c.t.ui);
  draw_status_row(c, st);
}

// One line up to and including its CR. A line longer than the window goes
// on over the next page, so that nothing is printed below the THEM window.
void print_line(ChatContext& c, ChatState& st, const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    ui::terminal_print(c.t.ui, std::string(1, line[i]));
    if (i + 1 < line.size() && cursor_row(c.t.ui.screen) >= kThemRows) next_page(c, st);
  }
  if (cursor_row(c.t.ui.screen) >= kPageEndRow) next_page(c, st);
}

}  // namespace

void play_back(ChatContext& c, ChatState& st) {
  ui::ScreenState& s = c.t.ui.screen;
  const uint8_t saved_attr = s.TextAttr;
  const drivers::CursorWord saved_cursor = s.CursorPos;
  s.TextAttr = s.NormalAttr;
  ui::SavedScreen saved = ui::save_screen(c.t.ui);
  ui::clear_work_area(c.t.ui);
  draw_status_row(c, st);

  std::array<uint8_t, drivers::kRingSize> buffer{};
  c.t.serial.comm_copy_history(buffer.data());
  const std::string text(buffer.begin(), buffer.end());
  const size_t marker = text.find(kTextStart);
  size_t from = marker == std::string::npos ? 0 : marker + 1;
  for (;;) {
    const size_t cr = text.find('\r', from);
    if (cr == std::string::npos) break;
    print_line(c, st, text.substr(from, cr + 1 - from));
    from = cr + 1;
  }
  if (cursor_row(s) < kPageEndRow) pause(c);

  ui::restore_screen(c.t.ui, saved);
  s.TextAttr = saved_attr;
  s.CursorPos = saved_cursor;
  draw_status_row(c, st);
}

}  // namespace korvex::chat
