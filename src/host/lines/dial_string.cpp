// What follows ATD: a host, an address or a phone number.
#include <string_view>

#include "host/lines/command_chars.h"
#include "host/lines/hayes_commands.h"

namespace korvex::host {
namespace {

bool ends_with_nocase(const std::string& text, const std::string& suffix) {
  // Without this check the unsigned subtraction below would wrap for a text shorter than the
  // suffix.
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (command_upper(text[text.size() - suffix.size() + i]) != command_upper(suffix[i]))
      return false;
  }
  return true;
}

}  // namespace

// Works on a local copy and assigns target only on success, so a false return leaves the caller's
// target as it was.
bool parse_dial_string(const std::string& raw, DialTarget& target) {
  DialTarget parsed;
  std::string text;
  for (char c : raw) {
    if (c != ' ') text += c;
  }
  if (!text.empty() && (command_upper(text[0]) == 'T' || command_upper(text[0]) == 'P'))
    text.erase(0, 1);
  // Goes before the suffix test: "host/raw;" ends in "/raw" only once the semicolon is off.
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (ends_with_nocase(text, "/telnet")) {
    parsed.telnet = TelnetMode::on;
    text.resize(text.size() - 7);
  } else if (ends_with_nocase(text, "/raw")) {
    parsed.telnet = TelnetMode::off;
    text.resize(text.size() - 4);
  }
  if (text.empty()) return false;

  bool number = true;
  for (char c : text) {
    if (!command_digit(c) && std::string_view("-(),*#!@Ww").find(c) == std::string_view::npos) {
      number = false;
    }
  }
  if (number) {
    for (char c : text) {
      if (command_digit(c) || c == '*' || c == '#') parsed.number += c;
    }
    // Punctuation alone, such as "--", has nothing to dial.
    if (parsed.number.empty()) return false;
    target = parsed;
    return true;
  }

  std::string port_text;
  if (text[0] == '[') {
    size_t close = text.find(']');
    // Refuses an unclosed bracket and the empty "[]".
    if (close == std::string::npos || close == 1) return false;
    parsed.host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port_text = rest.substr(1);
      if (port_text.empty()) return false;
    }
  } else {
    size_t colon = text.find(':');
    // With two or more colons no port can be told apart, so an IPv6 address needs brackets to
    // carry one: "[::1]:23" gives host "::1" and port 23.
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
      parsed.host = text;  // a bare IPv6 address
    } else {
      // Without a colon the position is npos, and substr takes the whole text.
      parsed.host = text.substr(0, colon);
      if (colon != std::string::npos) {
        port_text = text.substr(colon + 1);
        if (port_text.empty()) return false;
      }
    }
  }
  if (parsed.host.empty()) return false;
  for (char c : parsed.host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' &&
        c != ':' && c != '%') {
      return false;
    }
  }
  if (!port_text.empty()) {
    // Five digits reach at most 99999, so the sum cannot overflow before the range check.
    if (port_text.size() > 5) return false;
    int port = 0;
    for (char c : port_text) {
      if (!command_digit(c)) return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    parsed.port = uint16_t(port);
  }
  target = parsed;
  return true;
}

}  // namespace korvex::host
