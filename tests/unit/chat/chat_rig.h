// Chat on the fake machine: a terminal rig with the help event, the macro
// strings and counters for the viewer and the shell chat opens.
#pragma once

#include <string>

#include "chat/chat_mode.h"
#include "unit/terminal/terminal_rig.h"

namespace korvex::chat {

inline std::string ext(uint8_t scan) {
  return std::string{'\0', char(scan)};
}
inline const std::string kAltW = ext(0x11);

struct ChatRig : terminal::TerminalRig {
  bool help_event = true;
  script::MacroStrings macros;
  int documents = 0;
  int shells = 0;
  ChatContext c{t, help_event, macros, [this] { ++documents; }, [this] { ++shells; }};

  // Runs chat until the scripted keys end it (the script must hold Alt-W).
  void run() {
    chat_mode(c);
    EXPECT_TRUE(fm.host.script_done());
  }
  // A key, `gap_ms` after the previous step.
  void key(const std::string& k, int64_t gap_ms = 20) { fm.host.key(k, gap_ms); }
  void type(const std::string& text) { fm.host.type(text); }
  // Runs the action as a script step, `gap_ms` after the previous one.
  void then(int64_t gap_ms, std::function<void()> act) {
    fm.host.then(gap_ms, [act](machine::Machine&) { act(); });
  }
  std::string text_row(int r) const { return fm.row_text(r); }
  // Columns 1-75 of a YOU row, trailing blanks cut.
  std::string you(int r) const {
    std::string text = fm.row_text(r).substr(0, 75);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  int bios_row() { return drivers::cursor_word_row(tb.cursor_get()) + 1; }
  int bios_column() { return drivers::cursor_word_column(tb.cursor_get()) + 1; }
};

}  // namespace korvex::chat
