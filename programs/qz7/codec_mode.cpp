/*
 * Picks the Codec2 mode and packet size for a line speed, works out how many line bits that choice
 * costs, and reads the speed from text.
 */
#include "codec_mode.h"

#include <codec2/codec2.h>

#include <cstdlib>
#include <cstring>

#include "sealed_packets.h"

namespace korvex::qz7 {

CodecMode codec_mode_for_line(uint32_t bps) {
  if (bps >= 9600) return {CODEC2_MODE_3200, "3200", 160, 8, 10};
  if (bps >= 4800) return {CODEC2_MODE_1300, "1300", 320, 7, 6};
  return {CODEC2_MODE_700C, "700C", 320, 4, 15};
}

double line_bits_per_second(const CodecMode& mode) {
  const double packet_seconds = double(mode.frames_per_packet * mode.samples_per_frame) / 8000.0;
  const double packet_bytes =
      double(kPacketOverheadBytes) + double(mode.frames_per_packet * mode.bytes_per_frame);
  return packet_bytes * 10.0 / packet_seconds;
}

std::optional<uint32_t> parse_line_bps(const char* text) {
  // Nine digits give at most 999999999, which fits uint32_t; the leading digit shuts out the
  // spaces and signs strtoul would accept.
  if (text == nullptr || *text < '0' || *text > '9' || std::strlen(text) > 9) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0) return std::nullopt;
  return uint32_t(value);
}

}  // namespace korvex::qz7
