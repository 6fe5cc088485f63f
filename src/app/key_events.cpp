/*
 * Serves F1 and F10 ahead of the key's reader, using switches that also guard against re-entry.
 */
#include "app/key_events.h"

#include "app/command_keys.h"
#include "app/feature_hooks.h"
#include "app/quit_question.h"
#include "app/session.h"
#include "ui/mouse_input.h"

namespace korvex::app {

void run_help(Session& s) {
  // Off while the viewer reads keys, so that F1 there cannot start a second viewer.
  s.key_events.help_on = false;
  s.features->view_document(s);
  ui::move_pointer_to(s.ui, 25, 5);
  s.key_events.help_on = true;
}

bool serve_key_event(Session& s, const std::string& key) {
  // Extended keys arrive as a zero byte plus scan code; anything else stays with the reader.
  if (key.size() != 2 || key[0] != '\0') return false;
  const uint8_t code = uint8_t(key[1]);
  if (code == scan::kF1 && s.key_events.help_on) {
    run_help(s);
    return true;
  }
  if (code == scan::kF10 && s.key_events.quit_on) {
    quit_question(s);
    return true;
  }
  return false;
}

}  // namespace korvex::app
