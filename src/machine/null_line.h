// The line of a UART that is wired to nothing: it never receives, DCD stays
// low, and the transmitter takes every byte, which goes nowhere. The modem
// control lines keep what was last written, as the register of a UART would.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "machine/line.h"

namespace korvex::machine {

class NullLine : public SerialLine {
 public:
  // `why` is what describe() tells the user.
  explicit NullLine(std::string why = "not connected") : why_(std::move(why)) {}

  void open(uint32_t baud, LineReceiver* receiver) override;
  void close() override {}
  bool wait_transmitter(int max_wait_us) override;
  void send(uint8_t byte) override;
  uint8_t modem_control() override { return mcr_; }
  void set_modem_control(uint8_t mcr) override { mcr_ = mcr; }
  uint8_t modem_status() override { return 0; }
  void set_break(bool on) override;
  void divert(LineReceiver* receiver) override;
  std::string describe() override;

 private:
  std::string why_;
  uint8_t mcr_ = 0;
};

}  // namespace korvex::machine
