// The features the main loop starts but does not own: the document viewer,
// the protocol menu, the phone directory and the dialler, chat, capture and
// the transfers, the connect script, voice and secure voice. Each one is a
// named operation here; the defaults run the feature as it is built in, and
// a test (or a smaller terminal) replaces what it wants to watch or leave
// out. Built in: voice and secure voice (the session's voice sessions and
// the secure hand-off of voice/secure_voice.h), the phone directory and the
// dialler (dialer/), connect scripts (script/), chat (chat/), the document
// viewer (utilities/), the protocol menu, capture and the transfers
// (transfer/).
#pragma once

#include <cstdint>
#include <string>

namespace korvex::app {

class Session;

class FeatureHooks {
 public:
  virtual ~FeatureHooks() = default;

  // F1, Alt-H and the F1 event: the manual (VOXMURE.DOC of the start
  // directory, else the one shipped with the program) in the viewer, or the
  // viewer's message when neither is there.
  virtual void view_document(Session& s);

  // F2, Alt-F: the protocol menu; returns the protocol chosen (1-8).
  virtual int16_t choose_protocol(Session& s, int16_t current);
  // The name of a protocol as the menu lists it; the key bar shows its first
  // seven characters. A number outside the table: the label the bar shows.
  virtual std::string protocol_name(Session& s, int16_t index);

  // F6, Alt-D with the port closed: the phone directory screen, then the
  // dialling passes over the entries marked there.
  virtual void phone_directory(Session& s);
  // The dialling passes over the entries still pending, until one connects
  // (OnlineSession set, the entry gone from the list) or the user quits (the
  // list emptied).
  virtual void dialling_pass(Session& s);
  // Alt-P: the password of the entry last connected, without trailing
  // spaces. Nothing connected yet: empty.
  virtual std::string entry_password(Session& s);

  // Online session start: the connect script of the entry connected
  // (DialState::CurrentEntry; KORVXnnn.SPT in the current directory), run
  // when it exists.
  virtual void run_connect_script(Session& s);
  // Whether a secure call was chosen (a public key or a pass phrase; the
  // secure request then follows the connection).
  virtual bool secure_call_chosen(Session& s);
  // The secure-voice request; does nothing when nothing was chosen.
  virtual void secure_request(Session& s);
  // Ctrl-Enter in the directory, Alt-S: how the session key of the next
  // secure call is agreed (the peer's public key or a pass phrase).
  virtual void choose_secure_key(Session& s);

  // Alt-W with the port open: chat mode (chat/chat_mode.h).
  virtual void chat_mode(Session& s);
  // Alt-L: capture on or off.
  virtual void capture_toggle(Session& s);
  // PgUp, PgDn with the port open: send a file, receive files.
  virtual void upload(Session& s);
  virtual void download(Session& s);

  // Alt-V with the port open, Alt-T in a voice session, Alt-R: the session's
  // voice sessions (voice/voice_sessions.h). Without a sound card that
  // answers at the configured base, a request, a turn and the record test
  // only say so on row 1 ("No sound card answers at 220: see --sound.").
  virtual void voice_request_or_end(Session& s);
  virtual void voice_talk_turn(Session& s);
  virtual void record_test(Session& s);
};

}  // namespace korvex::app
