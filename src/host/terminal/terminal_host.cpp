#include "host/terminal/terminal_host.h"

#include <algorithm>
#include <array>
#include <vector>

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

bool TerminalHost::gather_input(int64_t now_ms) {
  // No byte makes more than one key (a held ESC makes one more, a held
  // part of a paste's end marker at most a marker's length), so reading no
  // more bytes than the keyboard buffer has room for loses nothing: pasted
  // text waits in the terminal until the keys before it are taken.
  int room =
      machine::Keyboard::kCapacity - 1 - keyboard_->count() - int(InputDecoder::kPasteMarker);
  std::array<uint8_t, kReadChunk> buffer;
  size_t n = 0;
  if (room > 0) {
    n = terminal_.read_input(buffer.data(), std::min<size_t>(buffer.size(), size_t(room)));
    for (size_t i = 0; i < n; ++i) decoder_.feed(buffer[i], now_ms);
  }
  decoder_.tick(now_ms);
  const std::vector<InputEvent> events = decoder_.take_events();
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::Key) {
      keyboard_->push(event.key);
    } else if (mouse_enabled_) {
      mouse_->host_move(event.column, event.row);
      mouse_->host_buttons(event.buttons);
    }
  }
  return n > 0 || !events.empty();
}

bool TerminalHost::poll_now() {
  if (video_ == nullptr || terminal_.suspended()) return false;
  int64_t now = clock_->monotonic_ms();
  bool resized = terminal_.take_resize();
  if (resized) renderer_.invalidate();
  bool input = gather_input(now);
  renderer_.draw(*video_, *mouse_, now);
  if (resized || input) input_since_idle_ = true;
  return resized || input;
}

void TerminalHost::poll() {
  poll_now();
}

void TerminalHost::idle(int64_t deadline_ms) {
  // Input gathered since the last idle (by this poll or by a key test the
  // caller made) is for the caller to look at first.
  poll_now();
  if (input_since_idle_) {
    input_since_idle_ = false;
    return;
  }
  int64_t until = deadline_ms;
  if (video_ != nullptr && !terminal_.suspended()) {
    if (auto due = decoder_.deadline_ms()) until = std::min(until, *due);
    if (auto due = renderer_.next_frame_ms(*video_, *mouse_)) until = std::min(until, *due);
  }
  int timeout = -1;
  if (until != machine::HostPort::kNoDeadline) {
    const int64_t now = clock_ != nullptr ? clock_->monotonic_ms() : 0;
    // A deadline already passed (or a frame already due) is the caller's
    // to act on at once.
    timeout = int(std::clamp<int64_t>(until - now, 0, 24 * 3600 * 1000));
    if (timeout == 0) return;
  }
  terminal_.wait_input(timeout);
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
