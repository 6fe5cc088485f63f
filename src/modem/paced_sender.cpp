/*
 * Each byte carries its own pacing flag, but one earliest-send time gates the whole queue, so an
 * unpaced byte behind a paced one still waits out the pause.
 */
#include "modem/paced_sender.h"

#include "modem/modem_send.h"

namespace korvex::modem {

void PacedSender::add(std::string_view text, bool paced) {
  for (char ch : text) waiting_.push_back({ch, paced});
}

std::optional<int64_t> PacedSender::due_ms() const {
  if (waiting_.empty()) return std::nullopt;
  return next_ms_;
}

void PacedSender::send_due(drivers::SerialDriver& serial, int64_t now_ms) {
  while (!waiting_.empty() && now_ms >= next_ms_) {
    const Byte byte = waiting_.front();
    waiting_.pop_front();
    modem_send(serial, std::string_view(&byte.ch, 1));
    // Ends the loop for now: a paced byte sent at 1000 holds back the next one until 1100, while
    // unpaced bytes leave next_ms_ alone.
    if (byte.paced) next_ms_ = now_ms + kPauseMs;
  }
}

void PacedSender::finish(ui::UiContext& ui, drivers::SerialDriver& serial) {
  machine::Clock& clock = ui.machine().clock;
  while (!waiting_.empty()) {
    const int64_t now = clock.monotonic_ms();
    if (now < next_ms_) {
      ui.tb.idle_until_ms(next_ms_);
      continue;
    }
    send_due(serial, now);
  }
}

}  // namespace korvex::modem
