/*
 * Recognises the help and quit keys and runs their handlers; the query and the server share one
 * lookup, so they agree on what counts as an event.
 */
#include "app/key_events.h"

#include "app/command_keys.h"
#include "app/feature_hooks.h"
#include "app/quit_question.h"
#include "app/session.h"
#include "ui/mouse_input.h"

namespace korvex::app {

void run_help(Session& s) {
  s.key_events.help_on = false;
  s.features->view_document(s);
  ui::move_pointer_to(s.ui, 25, 5);
  s.key_events.help_on = true;
}

namespace {

enum class Event { None, Help, Quit };

Event event_of(const Session& s, const std::string& key) {
  // An extended key is a zero byte and a scan code; typed characters and empty reads leave here,
  // before key[1] is touched.
  if (key.size() != 2 || key[0] != '\0') return Event::None;
  const uint8_t code = uint8_t(key[1]);
  if ((code == scan::kF1 || code == scan::kAltH) && s.key_events.help_on) return Event::Help;
  if ((code == scan::kF10 || code == scan::kAltX) && s.key_events.quit_on) return Event::Quit;
  return Event::None;
}

}  // namespace

bool is_key_event(const Session& s, const std::string& key) {
  return event_of(s, key) != Event::None;
}

bool serve_key_event(Session& s, const std::string& key) {
  switch (event_of(s, key)) {
    case Event::Help:
      run_help(s);
      return true;
    case Event::Quit:
      // Returns only when the user resumes; otherwise ExitRequested passes through to the caller.
      quit_question(s);
      return true;
    case Event::None:
      break;
  }
  return false;
}

}  // namespace korvex::app
