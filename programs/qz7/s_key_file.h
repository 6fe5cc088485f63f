// The parameter file S.KEY the terminal leaves for qz7: 104 lines, each
// ending in CR LF:
//   1       the serial port base, hexadecimal (e.g. 3F8)
//   2       the port's IRQ, decimal
//   3       the sound card base, hexadecimal (e.g. 220)
//   4       the sampling rate the two sides agreed, decimal
//   5..102  the 98 key-stream values, decimal 0..255
//   103     the volume step, decimal 0..255
//   104     "O" on the side that asked for the secure call, "A" on the other
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::qz7 {

constexpr size_t kSKeyLines = 104;

struct SKeyParameters {
  uint16_t port_base = 0;
  int port_irq = 0;
  uint16_t sound_base = 0;
  int sample_rate = 0;
  std::array<uint8_t, 98> key_stream{};
  int volume_step = 0;
  bool originator = false;

  ~SKeyParameters();
};

// Parses the file's text. False, with a message naming the line, when a
// line is missing, does not end in CR LF or holds what it must not.
bool parse_s_key(std::string_view text, SKeyParameters& parameters, std::string& error);

// Reads the file at `path` (at most a few kilobytes: a longer one is
// refused), overwrites it with zeros and deletes it at once, whatever it
// held, then parses what was read.
bool read_s_key(const std::string& path, SKeyParameters& parameters, std::string& error);

}  // namespace korvex::qz7
