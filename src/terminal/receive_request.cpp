#include "terminal/receive_request.h"

#include <iterator>

#include "terminal/download_start.h"

namespace korvex::terminal {

namespace {

// ESC [ n V for n = 0 ... 4; other numbers are no voice command.
using VoiceHandler = void (VoiceCommands::*)(int, int, int, int);
constexpr VoiceHandler kVoiceHandlers[] = {
    &VoiceCommands::voice_answer_request, &VoiceCommands::voice_accept_rate,
    &VoiceCommands::voice_listen, &VoiceCommands::voice_ended_by_peer,
    &VoiceCommands::secure_receive};

void voice_command(TerminalContext& t, const ReceiveRequest& r) {
  if (r.p1 < 0 || r.p1 >= int(std::size(kVoiceHandlers))) return;
  (t.voice.*kVoiceHandlers[r.p1])(r.p1, r.p2, r.row, r.column);
  // Where the interpreter left the cursor, whatever the command showed.
  ui::ScreenState& s = t.ui.screen;
  s.CursorPos = t.ui.tb.cursor_word(r.row, r.column, s.TerminalRows);
  t.ui.tb.cursor_set(s.CursorPos);
}

}  // namespace

void carry_out(TerminalContext& t, const ReceiveRequest& request) {
  switch (request.kind) {
    case ReceiveRequest::Kind::Voice:
      voice_command(t, request);
      break;
    case ReceiveRequest::Kind::Download:
      start_download(t, request.behind_download);
      break;
    case ReceiveRequest::Kind::Answer:
    case ReceiveRequest::Kind::None:
      break;
  }
}

}  // namespace korvex::terminal
