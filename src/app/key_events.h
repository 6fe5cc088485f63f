// The asynchronous F1 (help) and F10 (quit) key events. While an event is
// on, its key is served wherever a key is read from the keyboard (the main
// loop, the start screen, every menu, field and question), before the reader
// sees it; the hang-up routine switches both off while it talks to the
// modem, and each handler keeps its own event off while it runs.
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

// Serves the key when it is the key of an event that is on: F1 runs the help
// (the viewer on the documentation file, the mouse parked, F1 on again), F10
// the quit question. True when the key was taken by an event. The session
// installs it as its user interface's `serve_key_event`.
bool serve_key_event(Session& s, const std::string& key);

// The help of F1, Alt-H and the F1 event.
void run_help(Session& s);

}  // namespace korvex::app
