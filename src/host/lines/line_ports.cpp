/*
 * Turns a UART base address into the serial line behind it, making the line on the first request
 * and returning the same object afterwards. The wiring map decides first, then whether the base is
 * a standard one; modem bases go through the factory, other wired bases through make_line.
 * Destruction closes the lines that were made.
 */
#include "host/lines/line_ports.h"

#include <algorithm>
#include <iterator>

#include "host/lines/pty_line.h"
#include "host/lines/tcp_line.h"
#include "host/lines/tty_line.h"
#include "host/lines/virtual_modem.h"
#include "machine/null_line.h"

namespace korvex::host {

namespace {

bool is_standard(uint16_t base) {
  return std::find(std::begin(kStandardUartBases), std::end(kStandardUartBases), base) !=
         std::end(kStandardUartBases);
}

}  // namespace

std::unique_ptr<machine::SerialLine> make_line(const LineWiring& wiring) {
  switch (wiring.kind) {
    case LineWiring::Kind::tty:
      return std::make_unique<TtyLine>(wiring.device);
    case LineWiring::Kind::tcp:
      return std::make_unique<TcpLine>(wiring.host, wiring.port);
    case LineWiring::Kind::listen:
      return std::make_unique<ListenLine>(wiring.host, wiring.port);
    case LineWiring::Kind::pty:
      return std::make_unique<PtyLine>();
    case LineWiring::Kind::modem:
      break;
  }
  return std::make_unique<machine::NullLine>("virtual modem: not available");
}

std::unique_ptr<machine::SerialLine> make_virtual_modem(const ModemOptions& options) {
  return std::make_unique<VirtualModem>(VirtualModemSettings::from_options(options));
}

LinePorts::LinePorts(const HostOptions& options)
    : LinePorts(options.lines, options.modem, make_virtual_modem) {}

LinePorts::LinePorts(LineMap lines, ModemOptions modem, ModemFactory make_modem)
    : wiring_(std::move(lines)), modem_(std::move(modem)), make_modem_(std::move(make_modem)) {}

LinePorts::~LinePorts() {
  for (auto& [base, line] : lines_) line->close();
}

machine::SerialLine& LinePorts::line_at(uint16_t base) {
  // A new base gets an empty slot here, which one of the branches below has to fill before the
  // return dereferences it.
  auto& line = lines_[base];
  if (line) return *line;
  auto it = wiring_.find(base);
  if (it == wiring_.end() && !is_standard(base)) {
    line = std::make_unique<machine::NullLine>();
  } else if (it == wiring_.end() || it->second.kind == LineWiring::Kind::modem) {
    if (make_modem_) line = make_modem_(modem_);
    // Reached without a factory or when it returned null. A default LineWiring has kind modem, for
    // which make_line gives a NullLine, so there is still a line to return.
    if (!line) line = make_line(LineWiring{});
  } else {
    line = make_line(it->second);
  }
  return *line;
}

}  // namespace korvex::host
