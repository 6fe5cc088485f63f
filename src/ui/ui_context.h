// What the user-interface routines share: the toolbox they draw through, the
// screen state and port flag of the session, the seed pool that keystrokes
// feed, and the few values that belong to the user interface itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "drivers/screen_toolbox.h"
#include "machine/dos.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"

namespace korvex::ui {

struct UiContext {
  UiContext(drivers::Toolbox& toolbox, ScreenState& screen_state, int16_t& port_open,
            SeedRecord& seed_record)
      : tb(toolbox), screen(screen_state), PortOpen(port_open), seeds(seed_record) {}
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  drivers::Toolbox& tb;
  ScreenState& screen;
  int16_t& PortOpen;  // -1 while the serial port is open
  SeedRecord& seeds;

  int16_t MousePresent = 0;  // -1 once init_mouse found and reset a driver
  // The labels of the function-key bar, 1-10 (element 0 unused).
  std::array<std::string, 11> KeyBarLabels;
  // The session's capture flag, when it has one: while it is set the key
  // bar shows kCaptureMark.
  const int16_t* CaptureOn = nullptr;
  // The find-data area of the file probe; the directory listing reads it.
  machine::FindData FindArea;
  // Keys the program serves wherever a key is taken from the keyboard, before
  // the reader sees it, and between the steps of long waits (the help and
  // quit keys while their events are on): true when the key was taken.
  // Unset, every key goes to its reader.
  std::function<bool(const std::string& key)> serve_key_event;
  // Whether serve_key_event would take the key now (without serving it).
  std::function<bool(const std::string& key)> is_key_event;

  machine::Machine& machine() { return tb.machine(); }
  bool has_mouse() const { return MousePresent != 0; }
};

}  // namespace korvex::ui
