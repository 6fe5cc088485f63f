// What chat mode works on: the terminal (screen, line, receive history), the
// help key event it switches off while it runs, the macro strings, and the
// two screens of the main program it opens from inside chat.
#pragma once

#include <functional>

#include "script/macro_files.h"
#include "terminal/terminal_context.h"

namespace korvex::chat {

struct ChatContext {
  terminal::TerminalContext& t;
  // The F1 key event: off while chat runs, so that F1 reaches chat.
  bool& help_event;
  const script::MacroStrings& macros;
  // The documentation file in the viewer (F1, Alt-H).
  std::function<void()> view_document;
  // The user's command processor (Alt-S).
  std::function<void()> dos_shell;
};

}  // namespace korvex::chat
