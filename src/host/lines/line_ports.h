// The machine's serial lines by UART base address, as the host options wire
// them: a base named by --line gets that backend, every other standard base
// (0x3F8, 0x2F8, 0x3E8, 0x2E8) the virtual modem, any other base a line that
// never receives. Lines are made when first asked for and live as long as
// the registry, so only the ports a program uses open anything (a modem
// answering calls, a listening socket).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "host/host_options.h"
#include "host/lines/line_wiring.h"
#include "host/lines/modem_options.h"
#include "machine/line.h"

namespace korvex::host {

// Makes a backend other than the virtual modem.
std::unique_ptr<machine::SerialLine> make_line(const LineWiring& wiring);

// Makes the built-in virtual modem with the given settings.
std::unique_ptr<machine::SerialLine> make_virtual_modem(const ModemOptions& options);

class LinePorts : public machine::SerialPorts {
 public:
  using ModemFactory = std::function<std::unique_ptr<machine::SerialLine>(const ModemOptions&)>;

  // The lines the host options ask for, with the built-in virtual modem.
  explicit LinePorts(const HostOptions& options);
  // Without a modem factory the modem bases are wired to nothing.
  LinePorts(LineMap lines, ModemOptions modem, ModemFactory make_modem);
  ~LinePorts() override;

  // Called from the program's thread only.
  machine::SerialLine& line_at(uint16_t base) override;

 private:
  LineMap wiring_;
  ModemOptions modem_;
  ModemFactory make_modem_;
  std::map<uint16_t, std::unique_ptr<machine::SerialLine>> lines_;
};

}  // namespace korvex::host
