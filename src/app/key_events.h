// The asynchronous F1 (help) and F10 (quit) key events, with Alt-H and
// Alt-X, their stand-ins where the desktop takes F1 or F10. While an event
// is on, its keys are served wherever a key is read from the keyboard (the
// main loop, the start screen, every menu, field and question), before the
// reader sees it, and between the steps of long waits (a connect script's
// DELAY, WAIT, SAVE and BLAST, the modem's answers, every pause); the
// hang-up routine switches both off while it talks to the modem, and each
// handler keeps its own event off while it runs.
#pragma once

#include <string>

#include "modem/hang_up.h"

namespace korvex::app {

class Session;

class KeyEventSwitch : public modem::KeyEvents {
 public:
  void enable_help_and_quit(bool on) override {
    help_on = on;
    quit_on = on;
  }
  bool help_on = false;
  bool quit_on = false;
};

// Whether the key is the key of an event that is on.
bool is_key_event(const Session& s, const std::string& key);

// Serves the key when it is the key of an event that is on: F1 and Alt-H
// run the help (the viewer on the documentation file, the mouse parked, F1
// on again), F10 and Alt-X the quit question. True when the key was taken
// by an event. The session installs both as its user interface's
// `is_key_event` and `serve_key_event`.
bool serve_key_event(Session& s, const std::string& key);

// The help of F1, Alt-H and the F1 event.
void run_help(Session& s);

}  // namespace korvex::app
