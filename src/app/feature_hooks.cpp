#include "app/feature_hooks.h"

#include "app/session.h"
#include "app/start_directory.h"
#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"

namespace korvex::app {

namespace {
constexpr const char* kDocumentName = "VOXMURE.DOC";
}  // namespace

void FeatureHooks::view_document(Session& s) {
  // What the viewer itself does when the document is missing; with the
  // document there but no viewer built in, nothing is shown.
  if (ui::probe_file(s.ui, program_file(s.derived, kDocumentName)) >= 1) return;
  ui::SavedScreen saved = ui::save_screen(s.ui);
  ui::show_message_and_wait(
      s.ui, std::string(kDocumentName) + " Not Found in " + s.derived.StartDir + " !");
  ui::restore_screen(s.ui, saved);
}

int16_t FeatureHooks::choose_protocol(Session&, int16_t current) {
  return current;
}

std::string FeatureHooks::protocol_name(Session& s, int16_t index) {
  const auto& names = s.tables.ProtocolNames;
  if (index < 1 || size_t(index) >= names.size()) return s.ui.KeyBarLabels[10];
  return names[size_t(index)];
}

void FeatureHooks::phone_directory(Session&) {}

void FeatureHooks::dialling_pass(Session& s) {
  s.flags.DialPending = 0;
}

std::string FeatureHooks::entry_password(Session&) {
  return {};
}

void FeatureHooks::run_connect_script(Session&) {}

bool FeatureHooks::secure_call_chosen(Session&) {
  return false;
}

void FeatureHooks::secure_request(Session&) {}
void FeatureHooks::choose_secure_key(Session&) {}
void FeatureHooks::chat_mode(Session&) {}
void FeatureHooks::capture_toggle(Session&) {}
void FeatureHooks::upload(Session&) {}
void FeatureHooks::download(Session&) {}
void FeatureHooks::voice_request_or_end(Session&) {}
void FeatureHooks::voice_talk_turn(Session&) {}
void FeatureHooks::record_test(Session&) {}

}  // namespace korvex::app
