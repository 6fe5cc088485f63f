// Which Codec2 mode a line carries, and how many codec frames go in a
// packet.
//
// The line is 8N1: a byte takes 10 bits, so it carries bps/10 bytes a
// second. Each packet costs kPacketOverheadBytes (29) beyond its codec
// frames. With the frames per packet below, one direction uses at the
// slowest speed of each mode:
//   Codec2 3200 (8 bytes per 20 ms), 10 frames = 200 ms, 5 packets/s:
//     109 bytes/packet, 545 bytes/s = 5450 line bits/s, 57% of 9600
//   Codec2 1300 (7 bytes per 40 ms), 6 frames = 240 ms, 4.17 packets/s:
//     71 bytes/packet, 296 bytes/s = 2958 line bits/s, 62% of 4800
//   Codec2 700C (4 bytes per 40 ms), 15 frames = 600 ms, 1.67 packets/s:
//     89 bytes/packet, 148 bytes/s = 1483 line bits/s, 62% of 2400
// (a keep-alive, 29 bytes, goes the other way every 2 s). Below 2400 bps
// even 700C does not fit (at 1200 bps: 124% of the line): the call still
// runs and says so.
#pragma once

#include <cstdint>
#include <optional>

namespace korvex::qz7 {

struct CodecMode {
  int codec2_mode;        // CODEC2_MODE_*
  const char* name;       // "3200", "1300", "700C"
  int samples_per_frame;  // at 8000 samples a second
  int bytes_per_frame;
  int frames_per_packet;
};

// The mode for a line of `bps` (the lower of the two sides' proposals).
CodecMode codec_mode_for_line(uint32_t bps);

// Line bits a second one direction needs in `mode` while talking.
double line_bits_per_second(const CodecMode& mode);

// The line speed from KORVEX_LINE_BPS: a decimal number of bits a second;
// nothing or anything else gives nullopt.
std::optional<uint32_t> parse_line_bps(const char* text);

}  // namespace korvex::qz7
