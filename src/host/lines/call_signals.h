// The call-progress signals between two copies of the virtual modem: telnet
// subnegotiations of an unassigned option (IAC SB 0xD4 c IAC SE), which
// telnet clients and servers skip.
//
// From the answering side: 'R' ringing, 'B' busy, and when it answers 'A'
// (it speaks raw unless the caller negotiates telnet) or 'T' (it speaks
// telnet). From the caller, at once after the answer: 'C' (a copy of the
// modem that speaks raw), unless it opens telnet negotiation instead. So two
// copies agree on the link without waiting for the answer grace time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/lines/telnet_detect.h"

namespace korvex::host::call_signals {

constexpr uint8_t kRing = 'R', kBusy = 'B', kAnswerRaw = 'A', kAnswerTelnet = 'T';
constexpr uint8_t kCallerRaw = 'C';
constexpr size_t kSize = 6;

inline std::vector<uint8_t> bytes(uint8_t code) {
  return {telnet::kIac, telnet::kSb, telnet::kCallProgress, code, telnet::kIac, telnet::kSe};
}

// How many of the bytes can still be the start of one of the signals (0:
// they are not one), or kSize when a whole signal is there.
template <typename Codes>
size_t match(const uint8_t* data, size_t count, const Codes& codes) {
  const uint8_t pattern[] = {telnet::kIac, telnet::kSb, telnet::kCallProgress, 0,
                             telnet::kIac, telnet::kSe};
  size_t n = std::min(count, kSize);
  for (size_t i = 0; i < n; ++i) {
    if (i == 3) {
      if (std::find(std::begin(codes), std::end(codes), data[i]) == std::end(codes)) return 0;
    } else if (data[i] != pattern[i]) {
      return 0;
    }
  }
  return n;
}

}  // namespace korvex::host::call_signals
