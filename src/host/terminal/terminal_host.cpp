#include "host/terminal/terminal_host.h"

#include <algorithm>
#include <array>

namespace korvex::host {

namespace {
// What one poll takes from the terminal at most.
constexpr size_t kReadChunk = 4096;
}  // namespace

TerminalHost::TerminalHost(bool mouse)
    : terminal_(mouse), renderer_(terminal_.utf8()), mouse_enabled_(mouse) {}

void TerminalHost::bind(machine::Video& video, machine::Keyboard& keyboard,
                        machine::MouseDriver& mouse, machine::Clock& clock) {
  video_ = &video;
  keyboard_ = &keyboard;
  mouse_ = &mouse;
  clock_ = &clock;
  mouse.set_vector(mouse_enabled_ ? machine::MouseDriver::Vector::Driver
                                  : machine::MouseDriver::Vector::Null);
}

void TerminalHost::gather_input(int64_t now_ms) {
  // No byte makes more than one key (a held ESC makes one more), so reading
  // no more bytes than the keyboard buffer has room for loses nothing:
  // pasted text waits in the terminal until the keys before it are taken.
  int room = machine::Keyboard::kCapacity - 1 - keyboard_->count() - 1;
  std::array<uint8_t, kReadChunk> buffer;
  if (room > 0) {
    size_t n = terminal_.read_input(buffer.data(), std::min<size_t>(buffer.size(), size_t(room)));
    for (size_t i = 0; i < n; ++i) decoder_.feed(buffer[i], now_ms);
  }
  decoder_.tick(now_ms);
  for (const InputEvent& event : decoder_.take_events()) {
    if (event.kind == InputEvent::Kind::Key) {
      keyboard_->push(event.key);
    } else if (mouse_enabled_) {
      mouse_->host_move(event.column, event.row);
      mouse_->host_buttons(event.buttons);
    }
  }
}

void TerminalHost::poll() {
  if (video_ == nullptr || terminal_.suspended()) return;
  int64_t now = clock_->monotonic_ms();
  if (terminal_.take_resize()) renderer_.invalidate();
  gather_input(now);
  renderer_.draw(*video_, *mouse_, now);
}

void TerminalHost::idle() {
  poll();
  terminal_.wait_input(kIdleSleepMs);
}

void TerminalHost::present() {
  if (video_ == nullptr || terminal_.suspended()) return;
  if (terminal_.take_resize()) renderer_.invalidate();
  renderer_.present(*video_, *mouse_, clock_->monotonic_ms());
}

void TerminalHost::resume() {
  terminal_.resume();
  renderer_.invalidate();
}

}  // namespace korvex::host
