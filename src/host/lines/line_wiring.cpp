/*
 * Turns option text into ports, addresses, UART bases and LineWiring values. parse_line_wiring
 * picks the kind by what stands before the first colon and gives the rest of tcp and listen to
 * parse_address_port, which splits at the last colon. A number counts only if its whole text is
 * used up.
 */
#include "host/lines/line_wiring.h"

#include <cctype>
#include <charconv>

namespace korvex::host {

namespace {

bool parse_port(const std::string& text, uint16_t& port, bool allow_any) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "23x". The range check must precede the narrowing, which would turn 65536 into 0.
  if (ec != std::errc() || end != text.data() + text.size() || (value == 0 && !allow_any) ||
      value > 65535)
    return false;
  port = uint16_t(value);
  return true;
}

}  // namespace

bool parse_address_port(const std::string& text, std::string& address, uint16_t& port,
                        bool allow_any) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    // Cleared even when the port then turns out bad.
    address.clear();
    return parse_port(text, port, allow_any);
  }
  std::string host = text.substr(0, colon);
  // "[::1]:23" gives ::1 and 23.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string::npos)
    return false;  // an IPv6 address needs brackets
  // ":23" is refused; leaving the address out means leaving out its colon too.
  if (host.empty()) return false;
  if (!parse_port(text.substr(colon + 1), port, allow_any)) return false;
  address = host;
  return true;
}

bool parse_uart_base(const std::string& text, uint16_t& base) {
  std::string digits = text;
  // from_chars takes no 0x prefix itself. Only one marker is removed, so "0x3F8h" fails.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H'))
    digits.pop_back();
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // Up to 0xFFF8, base + 7 still fits in 16 bits.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 ||
      value > 0xFFF8)
    return false;
  base = uint16_t(value);
  return true;
}

bool parse_line_wiring(const std::string& text, LineWiring& wiring, std::string& error) {
  size_t colon = text.find(':');
  std::string kind = text.substr(0, colon);
  std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  LineWiring parsed;
  if (kind == "modem" && colon == std::string::npos) {
    parsed.kind = LineWiring::Kind::modem;
  } else if (kind == "pty" && colon == std::string::npos) {
    parsed.kind = LineWiring::Kind::pty;
  } else if (kind == "tty" && !rest.empty()) {
    parsed.kind = LineWiring::Kind::tty;
    parsed.device = rest;
  } else if (kind == "tcp" && colon != std::string::npos) {
    parsed.kind = LineWiring::Kind::tcp;
    // A lone port parses with an empty host, which tcp cannot call.
    if (!parse_address_port(rest, parsed.host, parsed.port) || parsed.host.empty()) {
      error = "tcp wants HOST:PORT, not \"" + rest + "\"";
      return false;
    }
  } else if (kind == "listen" && colon != std::string::npos) {
    parsed.kind = LineWiring::Kind::listen;
    // Port 0: one the system picks.
    if (!parse_address_port(rest, parsed.host, parsed.port, true)) {
      error = "listen wants [ADDR:]PORT, not \"" + rest + "\"";
      return false;
    }
  } else {
    error = "\"" + text + "\" is not modem, tty:DEVICE, tcp:HOST:PORT, listen:PORT or pty";
    return false;
  }
  // Reached only on success, so a failure leaves the caller's wiring untouched.
  wiring = parsed;
  return true;
}

}  // namespace korvex::host
