// Text for the far side sent a byte at a time with a tenth of a second after
// each byte, as modem_send_slow sends it, but by a loop that goes on
// meanwhile: it calls send_due() on every pass and sleeps no longer than
// due_ms(). The main loop sends its answers to the far side's status
// requests this way; what is typed while one is going out follows it,
// unpaced, so that the answer reaches the far side whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "drivers/serial_driver.h"
#include "ui/ui_context.h"

namespace korvex::modem {

class PacedSender {
 public:
  static constexpr int64_t kPauseMs = 100;

  // Queues text to go out paced.
  void add_paced(std::string_view text) { add(text, true); }
  // Queues text to go out as soon as everything before it has.
  void add_unpaced(std::string_view text) { add(text, false); }
  bool empty() const { return waiting_.empty(); }
  // The monotonic millisecond at which the next byte goes; none when nothing
  // is queued.
  std::optional<int64_t> due_ms() const;
  // Sends every byte that is due at `now_ms` (each retried until the
  // transmitter takes it, as modem_send does).
  void send_due(drivers::SerialDriver& serial, int64_t now_ms);
  // Sends all that is queued, waiting out the pauses: before text that must
  // not come between the bytes of an answer.
  void finish(ui::UiContext& ui, drivers::SerialDriver& serial);
  // Forgets what is queued (the line is gone).
  void clear() { waiting_.clear(); }

 private:
  struct Byte {
    char ch;
    bool paced;
  };
  void add(std::string_view text, bool paced);

  std::deque<Byte> waiting_;
  // The next byte goes no earlier than this: a tenth after a paced byte.
  int64_t next_ms_ = 0;
};

}  // namespace korvex::modem
