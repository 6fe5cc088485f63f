#include "terminal/receive_request.h"

#include "terminal/download_start.h"

namespace korvex::terminal {

namespace {

void voice_command(TerminalContext& t, const ReceiveRequest& r) {
  VoiceCommands& v = t.voice;
  switch (r.p1) {
    case 0:
      v.voice_answer_request(r.p1, r.p2, r.row, r.column);
      break;
    case 1:
      v.voice_accept_rate(r.p1, r.p2, r.row, r.column);
      break;
    case 2:
      v.voice_listen(r.p1, r.p2, r.row, r.column);
      break;
    case 3:
      v.voice_ended_by_peer(r.p1, r.p2, r.row, r.column);
      break;
    case 4:
      v.secure_receive(r.p1, r.p2, r.row, r.column);
      break;
    default:
      return;
  }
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
