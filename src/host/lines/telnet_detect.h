// Whether the far side of a call speaks telnet, judged once per call from
// the first bytes it sent on its own, before anything of ours could have
// come back.
//
// A telnet server opens with option negotiation: IAC followed by WILL, WONT,
// DO or DONT, or a subnegotiation (IAC SB) of some option. Anything else is
// a raw link - including an echo of the call-progress signals this modem
// sends while ringing (IAC SB kCallProgress ...), which is what a raw echo
// server gives back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/lines/telnet_codec.h"

namespace korvex::host {

namespace telnet {
// The unassigned option whose subnegotiations carry the call-progress
// signals between two copies of the modem.
constexpr uint8_t kCallProgress = 0xD4;
}  // namespace telnet

enum class TelnetGuess { undecided, telnet, raw };

// undecided only while the bytes could still open either way (a lone IAC, or
// IAC SB without its option yet).
inline TelnetGuess guess_telnet(const uint8_t* bytes, size_t count) {
  if (count == 0) return TelnetGuess::undecided;
  if (bytes[0] != telnet::kIac) return TelnetGuess::raw;
  if (count < 2) return TelnetGuess::undecided;
  uint8_t verb = bytes[1];
  if (verb >= telnet::kWill) return verb == telnet::kIac ? TelnetGuess::raw : TelnetGuess::telnet;
  if (verb != telnet::kSb) return TelnetGuess::raw;
  if (count < 3) return TelnetGuess::undecided;
  return bytes[2] == telnet::kCallProgress ? TelnetGuess::raw : TelnetGuess::telnet;
}

}  // namespace korvex::host
