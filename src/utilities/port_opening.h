// Opening the serial port the way every part of the program does it.
#pragma once

#include <cstdint>

#include "drivers/serial_driver.h"

namespace korvex::utilities {

// Opens the port at `base` with the speed and IRQ (8 data bits, no parity),
// marks it open in PortOpen (-1), then switches DTR on and after it RTS.
void open_port(drivers::SerialDriver& driver, int16_t& PortOpen, uint16_t base, uint32_t baud,
               int irq);

}  // namespace korvex::utilities
