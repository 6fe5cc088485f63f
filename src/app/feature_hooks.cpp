/*
 * Connects the terminal's commands to the modules that carry them out: dialler, transfers, chat,
 * scripts, voice and the document viewer. A typical method builds the context its module wants
 * from the session, makes the call and lets the context go on return, so lasting state stays in
 * Session. The voice methods first ask sound_card_answers, which reports a silent card on the
 * screen itself, so their callers need no message of their own.
 */
#include "app/feature_hooks.h"

#include "app/dialer_glue.h"
#include "app/session.h"
#include "app/setup_dialogs.h"
#include "app/start_directory.h"
#include "app/transfer_glue.h"
#include "chat/chat_mode.h"
#include "dialer/dialling_passes.h"
#include "dialer/directory_screen.h"
#include "script/connect_script.h"
#include "transfer/file_commands.h"
#include "transfer/protocol_menu.h"
#include "ui/widgets.h"
#include "utilities/document_viewer.h"
#include "voice/secure_voice.h"

namespace korvex::app {

namespace {

constexpr const char* kDocumentName = "VOXMURE.DOC";
constexpr int kMessageRow = 1;
constexpr uint8_t kBright = 0x08;

// Whether the configured sound card answers; when it does not, row 1 says
// so (and where to look), the cursor staying where it was.
bool sound_card_answers(Session& s) {
  const uint16_t base = uint16_t(s.config.SoundBase);
  // The card is asked afresh on each call and the answer is not kept, so a changed result shows at
  // the next key press.
  if (s.sampler.card_answers(base)) return true;
  const std::string why =
      base == 0 ? std::string("No sound card is set up: see F3 SET UP.")
                : "No sound card answers at " + s.tb.hex_text(base) + ": see --sound.";
  const drivers::CursorWord bios = s.tb.cursor_get();
  const drivers::CursorWord pos = s.screen.CursorPos;
  // Flips the intensity bit for the message; the same XOR after it restores the attribute exactly,
  // whatever it was, so the two must stay paired.
  s.screen.TextAttr ^= kBright;
  ui::show_centered(s.ui, why, kMessageRow);
  s.screen.TextAttr ^= kBright;
  s.screen.CursorPos = pos;
  s.tb.cursor_set(bios);
  return false;
}

}  // namespace

void FeatureHooks::view_document(Session& s) {
  utilities::ViewerContext c{
      .ui = s.ui,
      .document = start_or_shipped_file(s.ui, s.derived, kDocumentName),
      .start_dir = s.derived.StartDir,
      .TextChars = s.derived.TextChars,
  };
  utilities::view_document(c);
}

int16_t FeatureHooks::choose_protocol(Session& s, int16_t current) {
  return int16_t(transfer::choose_protocol(s.ui, s.tables.ProtocolNames, current));
}

std::string FeatureHooks::protocol_name(Session& s, int16_t index) {
  const auto& names = s.tables.ProtocolNames;
  // Entry 0 is not a choice. For it, or an index past the table, the label now on the key bar is
  // returned, so a caller that writes the result back changes nothing.
  if (index < 1 || size_t(index) >= names.size()) return s.ui.KeyBarLabels[10];
  return names[size_t(index)];
}

void FeatureHooks::phone_directory(Session& s) {
  // One context serves both the directory and the passes that follow it.
  dialer::DialerContext c = dialer_context(s);
  dialer::phone_directory(c);
  // The passes start at once with what was marked (nothing after Esc).
  dialer::dialling_passes(c);
}

// Runs the passes without showing the directory first.
void FeatureHooks::dialling_pass(Session& s) {
  dialer::DialerContext c = dialer_context(s);
  dialer::dialling_passes(c);
}

std::string FeatureHooks::entry_password(Session& s) {
  // Returned by value, so the carriage return dispatch_command_key appends does not reach the
  // stored password.
  return s.dial.EntryPassword;
}

void FeatureHooks::run_connect_script(Session& s) {
  script::run_connect_script(s.terminal, s.dial.CurrentEntry);
}

bool FeatureHooks::secure_call_chosen(Session& s) {
  // Reads the session's choice without starting anything; the request itself is made by
  // secure_request.
  return s.secure_state.SecureChoice != voice::kNoSecureChoice;
}

void FeatureHooks::secure_request(Session& s) {
  voice::secure_request(s.secure);
}

void FeatureHooks::choose_secure_key(Session& s) {
  voice::choose_secure_key(s.secure);
}

void FeatureHooks::chat_mode(Session& s) {
  // The callbacks hold the session by reference, which is enough because the context does not
  // outlive this call. Viewing goes through s.features, the same hooks the command keys use.
  chat::ChatContext c{
      .t = s.terminal,
      .help_event = s.key_events.help_on,
      .macros = s.flags.MacroStrings,
      .view_document = [&s] { s.features->view_document(s); },
      .dos_shell = [&s] { dos_shell(s); },
  };
  chat::chat_mode(c);
}

void FeatureHooks::capture_toggle(Session& s) {
  transfer::TransferContext c = transfer_context(s);
  transfer::capture_toggle(c);
}

void FeatureHooks::upload(Session& s) {
  transfer::TransferContext c = transfer_context(s);
  transfer::upload(c);
}

void FeatureHooks::download(Session& s) {
  transfer::TransferContext c = transfer_context(s);
  transfer::download(c);
}

// Asking for voice, talking and the record test need a card that answers;
// ending a session does not.
void FeatureHooks::voice_request_or_end(Session& s) {
  // VoiceMode 0 means this call asks for a session. In any other mode the card is not even
  // queried, so a session can still be ended when the card has stopped answering.
  if (s.flags.VoiceMode == 0 && !sound_card_answers(s)) return;
  s.voice.voice_request_or_end();
}

void FeatureHooks::voice_talk_turn(Session& s) {
  // The card is queried only during a session; Alt-T comes here just in that case, so from the
  // keyboard a silent card stops the turn before it starts.
  if (s.flags.VoiceMode != 0 && !sound_card_answers(s)) return;
  s.voice.voice_talk_turn();
}

void FeatureHooks::record_test(Session& s) {
  if (!sound_card_answers(s)) return;
  s.voice.record_test();
}

}  // namespace korvex::app
