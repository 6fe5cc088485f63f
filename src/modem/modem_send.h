// Sending text to the modem: unpaced, paced for a modem's command
// interpreter, and the line break.
#pragma once

#include <string_view>

#include "drivers/serial_driver.h"
#include "ui/ui_context.h"

namespace korvex::modem {

// Every byte of the text; a byte the transmitter does not take in time is
// offered again until it does. Nothing is sent while the port is closed.
void modem_send(drivers::SerialDriver& serial, std::string_view text);

// As modem_send, with a pause of at least a tenth of a second after each
// byte: modem commands, "+++" and the terminal's answers.
void modem_send_slow(ui::UiContext& ui, drivers::SerialDriver& serial, std::string_view text);

// Holds the line in the break state for about 0.7 s. Nothing while the port
// is closed.
void send_break(ui::UiContext& ui, drivers::SerialDriver& serial);

}  // namespace korvex::modem
