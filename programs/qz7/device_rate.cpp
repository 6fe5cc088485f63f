#include "device_rate.h"

#include <algorithm>

#include "voice_io.h"
#include "voice_samples.h"

namespace korvex::qz7 {

void DeviceRate::reset(uint32_t rate, size_t max_frames) {
  rate_ = std::max<uint32_t>(1, rate);
  resampling_ = rate_ != uint32_t(kVoiceRate);
  clock_rest_ = 0;
  const size_t voice_max = size_t(uint64_t(max_frames) * kVoiceRate / rate_) + 2;
  if (resampling_) {
    const double ratio = double(kVoiceRate) / double(rate_);
    capture_converter_.reset(ratio, max_frames, voice_max);
    playback_converter_.reset(1.0 / ratio, voice_max, max_frames);
  }
  const size_t room = std::max(voice_max, max_frames);
  voice_float_.assign(room, 0.0f);
  voice_in_.assign(room, 0);
  voice_out_.assign(room, 0);
}

void DeviceRate::process(VoiceStream& stream, const float* in, float* out, size_t frames) {
  size_t voice = frames;
  if (resampling_) {
    const uint64_t total = clock_rest_ + uint64_t(frames) * kVoiceRate;
    voice = size_t(total / rate_);
    clock_rest_ = total % rate_;
  }
  const int16_t* recorded = nullptr;
  if (in != nullptr) {
    const float* at_voice_rate = in;
    if (resampling_) {
      capture_converter_.convert(in, frames, voice_float_.data(), voice);
      at_voice_rate = voice_float_.data();
    }
    for (size_t i = 0; i < voice; ++i) voice_in_[i] = to_sample(at_voice_rate[i]);
    recorded = voice_in_.data();
  }
  stream.process(recorded, voice_out_.data(), voice);
  float* at_voice_rate = resampling_ ? voice_float_.data() : out;
  for (size_t i = 0; i < voice; ++i) at_voice_rate[i] = to_float(voice_out_[i]);
  if (resampling_) playback_converter_.convert(voice_float_.data(), voice, out, frames);
}

}  // namespace korvex::qz7
