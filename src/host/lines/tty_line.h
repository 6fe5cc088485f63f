// A serial device of the host (/dev/ttyS0, /dev/ttyUSB0, ...) with termios:
// 8N1, raw, the speed the program asks for, no flow control in the driver
// (the terminal does its own with XON/XOFF and RTS). DTR and RTS follow the
// modem control register, DCD/CTS/DSR/RI are read from the device, and a
// change of any of them is reported as it happens (modem_line_watch.h).
#pragma once

#include <string>

#include "host/lines/fd_line.h"
#include "host/lines/modem_line_watch.h"

namespace korvex::host {

class TtyLine : public FdLine {
 public:
  explicit TtyLine(std::string device);
  ~TtyLine() override;

  uint8_t modem_status() override;
  void set_break(bool on) override;

 protected:
  void start(uint32_t baud) override;
  void stop() override;
  void on_data_end(int error) override;
  void apply_modem_control(uint8_t old_mcr, uint8_t new_mcr) override;

 private:
  std::string device_;
  // The device has no modem lines (a pseudo-terminal, some adapters): it is
  // taken as a three-wire cable that is always connected.
  bool no_modem_lines_ = false;
  ModemLineWatch watch_{[this] { notify_status(); }};
};

// The standard rate a device runs at for a bit rate: the nearest one (a
// divisor of 5 asks for 23040 bit/s, which no device offers).
uint32_t tty_standard_rate(uint32_t baud);

}  // namespace korvex::host
