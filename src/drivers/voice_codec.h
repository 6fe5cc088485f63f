// The one-bit voice coding: each sample becomes one bit, 1 when it rose
// above the sample before it, eight samples to a byte, the first in bit 7.
// The player turns each bit back into a step of the output level, up or down
// by the volume step, clamped to 0..255.
//
// The sampling driver applies these rules one sample per tick; the whole-buffer
// forms are for the tools and the tests that code or decode offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex::drivers {

// The bit of a sample: whether it rose (unsigned) above the previous one.
inline bool sample_rose(uint8_t sample, uint8_t previous) {
  return sample > previous;
}

// The output level after one bit: up or down by the step, within 0..255.
inline uint8_t step_level(uint8_t level, bool up, uint8_t step) {
  const int next = up ? int(level) + step : int(level) - step;
  return uint8_t(next > 255 ? 255 : next < 0 ? 0 : next);
}

// The step of a volume word (step in the high byte, starting level in the
// low byte): a step of 0 plays as 1.
inline uint8_t volume_step(uint16_t volume) {
  const uint8_t step = uint8_t(volume >> 8);
  return step == 0 ? 1 : step;
}

// The previous sample the recorder and the talker start from.
constexpr uint8_t kRecordStartSample = 127;
constexpr uint8_t kTalkStartSample = 63;

// Codes samples (the count rounded down to whole bytes) starting from the
// given previous sample.
std::vector<uint8_t> encode_samples(const uint8_t* samples, size_t count, uint8_t previous);

// The levels the player outputs for packed bytes, from a starting level.
std::vector<uint8_t> decode_levels(const uint8_t* bytes, size_t count, uint8_t level, uint8_t step);

// The signal tone, as raw 8-bit samples: 1292 samples repeated until there
// are at least 4000 (5168 in all).
std::vector<uint8_t> signal_tone();

}  // namespace korvex::drivers
