/*
 * Fits a voice stream to a sound device: process() turns a recorded block into 16-bit voice
 * samples, passes them through the stream and turns the result into the device's floats. reset()
 * must come first, as it sizes the buffers process() writes into.
 */
#include "device_rate.h"

#include <algorithm>

#include "voice_io.h"
#include "voice_samples.h"

namespace korvex::qz7 {

void DeviceRate::reset(uint32_t device_rate, size_t max_frames) {
  const uint32_t rate = std::max<uint32_t>(1, device_rate);
  resampling_ = rate != uint32_t(kVoiceRate);
  clock_.reset(kVoiceRate, rate);
  // 480 frames at 48000 Hz give 80 + 2 = 82; the 2 covers the dropped fraction and the clock's
  // carried remainder.
  const size_t voice_max = size_t(uint64_t(max_frames) * kVoiceRate / rate) + 2;
  if (resampling_) {
    const double ratio = double(kVoiceRate) / double(rate);
    capture_converter_.reset(ratio, max_frames, voice_max);
    playback_converter_.reset(1.0 / ratio, voice_max, max_frames);
  }
  const size_t room = std::max(voice_max, max_frames);
  voice_float_.assign(room, 0.0f);
  voice_in_.assign(room, 0);
  voice_out_.assign(room, 0);
}

void DeviceRate::process(VoiceStream& stream, const float* in, float* out, size_t frames) {
  const size_t voice = resampling_ ? clock_.advance(frames) : frames;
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
  // voice_float_ can be reused here because the recorded samples are already in voice_in_.
  float* at_voice_rate = resampling_ ? voice_float_.data() : out;
  for (size_t i = 0; i < voice; ++i) at_voice_rate[i] = to_float(voice_out_[i]);
  if (resampling_) playback_converter_.convert(voice_float_.data(), voice, out, frames);
}

}  // namespace korvex::qz7
