/*
 * Converts whole buffers between 8-bit samples and one-bit steps, and builds the signal tone. Both
 * directions carry the last sample or level from bit to bit, so a buffer split into pieces needs
 * that value passed on.
 */
#include "drivers/voice_codec.h"

namespace korvex::drivers {

std::vector<uint8_t> encode_samples(const uint8_t* samples, size_t count, uint8_t previous) {
  std::vector<uint8_t> bytes(count / 8);
  for (size_t i = 0; i < bytes.size() * 8; ++i) {
    // An unchanged sample codes as 0, so a flat stretch plays back as a falling level.
    if (sample_rose(samples[i], previous)) bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
    previous = samples[i];
  }
  return bytes;
}

std::vector<uint8_t> decode_levels(const uint8_t* bytes, size_t count, uint8_t level,
                                   uint8_t step) {
  std::vector<uint8_t> levels;
  levels.reserve(count * 8);
  for (size_t i = 0; i < count; ++i) {
    for (uint8_t mask = 0x80; mask != 0; mask >>= 1) {
      level = step_level(level, (bytes[i] & mask) != 0, step);
      levels.push_back(level);
    }
  }
  return levels;
}

// One part is 258 rising, 50 peak, 930 falling and 54 closing samples.
std::vector<uint8_t> signal_tone() {
  std::vector<uint8_t> part;
  auto six = [&part](int value) { part.insert(part.end(), 6, uint8_t(value)); };
  for (int v = 127; v <= 253; v += 3) six(v);
  part.insert(part.end(), 50, uint8_t(255));
  for (int v = 254; v >= 100; --v) six(v);
  for (int v = 101; v <= 125; v += 3) six(v);
  std::vector<uint8_t> tone = part;
  while (tone.size() < 4000) tone.insert(tone.end(), part.begin(), part.end());
  return tone;
}

}  // namespace korvex::drivers
