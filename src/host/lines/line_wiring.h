// What the host options say a UART is wired to: `modem`, `tty:DEVICE`,
// `tcp:HOST:PORT`, `listen:[ADDR:]PORT` or `pty`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace korvex::host {

struct LineWiring {
  enum class Kind { modem, tty, tcp, listen, pty };
  Kind kind = Kind::modem;
  std::string device;  // tty: the device path
  std::string host;    // tcp: the host to call; listen: the address (empty: every one)
  uint16_t port = 0;   // tcp, listen (0: one the system picks)
  bool operator==(const LineWiring&) const = default;
};

// Parses the text after BASE= in --line. False with a message in error when
// the text is none of the kinds above.
bool parse_line_wiring(const std::string& text, LineWiring& wiring, std::string& error);

// Parses `[ADDR:]PORT` (ADDR may be [IPv6] in brackets). PORT is 1-65535,
// or 0 (any free port) when allow_any.
bool parse_address_port(const std::string& text, std::string& address, uint16_t& port,
                        bool allow_any = false);

// The UART base address in hex: 3F8, 0x3F8, 2f8h.
bool parse_uart_base(const std::string& text, uint16_t& base);

// The standard UART base addresses (COM1-COM4).
inline constexpr uint16_t kStandardUartBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

using LineMap = std::map<uint16_t, LineWiring>;

}  // namespace korvex::host
