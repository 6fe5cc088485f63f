// The settings of the built-in virtual modem that the host options carry.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::host {

enum class TelnetMode { automatic, on, off };

struct ModemOptions {
  std::string listen_address;   // empty: the loopback interface only
  uint16_t listen_port = 2323;  // 0: any free port
  std::string phonebook;        // empty: none
  bool pacing = true;
  TelnetMode telnet = TelnetMode::automatic;
  bool operator==(const ModemOptions&) const = default;
};

}  // namespace korvex::host
