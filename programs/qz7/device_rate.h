// A VoiceStream (8000 Hz, 16-bit) on a device at its own rate with float
// mono samples: recorded blocks are resampled to 8000 Hz, what is to be
// played is resampled to the device's rate (rate_converter.h), and the
// count of voice samples follows the device's frames exactly (voice samples
// = 8000 * frames / rate, the remainder carried). At 8000 Hz nothing is
// resampled, only converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/audio/rate_clock.h"
#include "host/audio/rate_converter.h"
#include "voice_stream.h"

namespace korvex::qz7 {

class DeviceRate {
 public:
  // Blocks of at most max_frames frames at `rate` frames a second. Allocates.
  void reset(uint32_t rate, size_t max_frames);
  bool resampling() const { return resampling_; }

  // Device side: in (nullptr: silence) and out, `frames` mono samples at the
  // device's rate, frames <= max_frames. Never allocates.
  void process(VoiceStream& stream, const float* in, float* out, size_t frames);

 private:
  bool resampling_ = false;
  host::RateClock clock_;  // device frames to voice samples
  host::RateConverter capture_converter_;
  host::RateConverter playback_converter_;
  std::vector<float> voice_float_;
  std::vector<int16_t> voice_in_, voice_out_;
};

}  // namespace korvex::qz7
