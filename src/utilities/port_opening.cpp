// Opening the serial port.
#include "utilities/port_opening.h"

namespace korvex::utilities {

void open_port(drivers::SerialDriver& driver, int16_t& PortOpen, uint16_t base, uint32_t baud,
               int irq) {
  // The port is opened first, so that DTR and RTS are raised on the port just set up.
  driver.comm_open(baud, base, irq);
  PortOpen = -1;
  driver.comm_set_dtr(1);
  driver.comm_set_rts(1);
}

}  // namespace korvex::utilities
