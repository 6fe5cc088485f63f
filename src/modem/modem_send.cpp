#include "modem/modem_send.h"

#include "ui/mouse_input.h"

namespace korvex::modem {

namespace {
constexpr int kSlowPauseMs = 100;
constexpr int kBreakMs = 700;
}  // namespace

void modem_send(drivers::SerialDriver& serial, std::string_view text) {
  for (char ch : text) {
    // A closed port never takes the byte; retrying it would never end.
    while (serial.comm_send_byte(uint8_t(ch)) == 0) {
      if (!serial.is_open()) return;
    }
  }
}

void modem_send_slow(ui::UiContext& ui, drivers::SerialDriver& serial, std::string_view text) {
  for (char ch : text) {
    modem_send(serial, std::string_view(&ch, 1));
    ui::delay_ms(ui, kSlowPauseMs);
  }
}

void send_break(ui::UiContext& ui, drivers::SerialDriver& serial) {
  machine::SerialLine* line = serial.open_line();
  if (line == nullptr) return;
  // The line's reader keeps filling the ring meanwhile; a UART would have
  // its interrupts masked, which a line backend does not need.
  line->set_break(true);
  ui::delay_ms(ui, kBreakMs);
  line->set_break(false);
}

}  // namespace korvex::modem
