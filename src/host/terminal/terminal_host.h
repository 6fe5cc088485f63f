// The machine's host on a Linux terminal: keys and mouse from the terminal
// into the keyboard buffer and the mouse driver, the text page out to it.
#pragma once

#include <cstdint>

#include "host/terminal/host_terminal.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/renderer.h"
#include "machine/clock.h"
#include "machine/host_port.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "machine/video.h"

namespace korvex::host {

class TerminalHost : public machine::HostPort {
 public:
  // Takes the terminal (see HostTerminal). Without `mouse` no mouse reports
  // are asked for and the machine has no mouse driver.
  explicit TerminalHost(bool mouse);

  // The devices to feed and draw; until then poll() and friends do nothing.
  // Sets the mouse driver's vector to match the mouse option.
  void bind(machine::Video& video, machine::Keyboard& keyboard, machine::MouseDriver& mouse,
            machine::Clock& clock);
  void bind(machine::Machine& machine) {
    bind(machine.video, machine.keyboard, machine.mouse, machine.clock);
  }

  void poll() override;
  void idle(int64_t deadline_ms) override;
  void present() override;
  void wake() override { terminal_.wake(); }

  // Hand the terminal to another program and take it back (see HostTerminal).
  void suspend() { terminal_.suspend(); }
  void resume();

 private:
  // True when it found input or a change of size.
  bool gather_input(int64_t now_ms);
  bool poll_now();

  HostTerminal terminal_;
  Renderer renderer_;
  InputDecoder decoder_;
  bool mouse_enabled_;
  machine::Video* video_ = nullptr;
  machine::Keyboard* keyboard_ = nullptr;
  machine::MouseDriver* mouse_ = nullptr;
  machine::Clock* clock_ = nullptr;
  bool input_since_idle_ = false;
};

}  // namespace korvex::host
