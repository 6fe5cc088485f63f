#include "app/quit_question.h"

#include "app/session.h"
#include "app/session_control.h"
#include "ui/key_bar.h"
#include "ui/widgets.h"

namespace korvex::app {

void quit_question(Session& s) {
  s.key_events.quit_on = false;
  const drivers::CursorWord bios = s.tb.cursor_get();
  const drivers::CursorWord pos = s.screen.CursorPos;
  // Flushes the keyboard, waits for the buttons to be let go, asks, and
  // redraws the key bar; an Esc answer turns the text into "*".
  std::string answer = "<ESC> to resume program. ";
  ui::confirm_on_status_line(s.ui, answer);
  if (answer != "*") throw ExitRequested{};
  s.key_events.quit_on = true;
  s.screen.CursorPos = pos;
  s.tb.cursor_set(bios);
}

}  // namespace korvex::app
