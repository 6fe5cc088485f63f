// Key strings and reading keys without waiting.
//
// A key string is one character for an ordinary key, or NUL followed by the
// scan code for an extended key (cursor and function keys, Alt combinations).
// A mouse click can also become a string of several digits.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_context.h"

namespace korvex::ui {

constexpr char kEnter = 13;
constexpr char kEsc = 27;
constexpr char kBackspace = 8;

constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanPgDn = 81;
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF2 = 60;
constexpr uint8_t kScanF3 = 61;
constexpr uint8_t kScanF4 = 62;
constexpr uint8_t kScanF6 = 64;
constexpr uint8_t kScanF7 = 65;
constexpr uint8_t kScanF8 = 66;
constexpr uint8_t kScanF10 = 68;
constexpr uint8_t kScanAltF = 33;
constexpr uint8_t kScanAltH = 35;

inline std::string extended_key(uint8_t scan) {
  return std::string{'\0', char(scan)};
}
inline bool is_key(const std::string& key, char ch) {
  return key.size() == 1 && key[0] == ch;
}

// Takes the key waiting in the BIOS buffer (there must be one). A key that
// the program's key events serve (`serve_key_event`) is served here and ""
// returned, so that every reader of the keyboard serves them.
std::string take_waiting_key(UiContext& ui);

// Serves the waiting keys that are the program's key events (is_key_event),
// leaving every other key waiting in its order: the waits of long
// operations (delays, a script's waits, the modem's answers) call it between
// their steps, so that help and quit are at hand while they run.
void serve_waiting_key_events(UiContext& ui);

// The next key of the BIOS buffer, or an empty string when none waits or the
// key was served as a key event. The key-waiting test goes through the
// toolbox poll, so every call counts for the seed pool's poll counter.
std::string poll_key(UiContext& ui);

// Waits for a key (consumed) or, with a mouse, a button; a button counts as
// Enter and the wait ends once it is released again.
std::string wait_key_or_click(UiContext& ui);

}  // namespace korvex::ui
