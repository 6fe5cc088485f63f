// The host audio device through PortAudio (the terminal's device choice and
// quiet start, portaudio_support.h): one stream from open to close, at 8000
// Hz mono when the device takes it, else at its own rate (the default, 48000
// or 44100) resampled both ways; duplex when there is an input device, else
// output only and capture records silence at the device's pace. The stream's
// callback feeds a VoiceStream in blocks of kDevicePeriod (device_rate.h).
#include <chrono>
#include <cmath>
#include <vector>

#include "device_rate.h"
#include "host/audio/portaudio_support.h"
#include "host/audio/tick_stream.h"
#include "voice_backends.h"
#include "voice_stream.h"

namespace korvex::qz7 {

namespace {

constexpr std::chrono::milliseconds kDevicePeriod{10};

class PortAudioVoice : public VoiceIo {
 public:
  explicit PortAudioVoice(std::string name) : name_(std::move(name)) {}
  ~PortAudioVoice() override {
    host::close_portaudio_stream(pa_stream_);
    if (started_) host::stop_portaudio();
  }
  PortAudioVoice(const PortAudioVoice&) = delete;
  PortAudioVoice& operator=(const PortAudioVoice&) = delete;

  bool open(std::string& error);

  void start_capture() override { stream_.start_capture(); }
  void stop_capture() override { stream_.stop_capture(); }
  size_t capture(int16_t* samples, size_t n, int timeout_ms) override {
    return stream_.capture(samples, n, timeout_ms);
  }
  void play(const int16_t* samples, size_t n) override { stream_.play(samples, n); }
  void drain(int timeout_ms) override { stream_.drain(timeout_ms); }
  std::string describe() override;

  // PortAudio's thread.
  void callback(const float* in, float* out, size_t frames);

 private:
  const std::string name_;
  bool started_ = false;
  host::PortAudioDevices devices_;
  host::PortAudioFormat format_;
  void* pa_stream_ = nullptr;
  VoiceStream stream_;

  DeviceRate device_rate_;
  size_t period_ = 0;  // device frames per step
  std::vector<float> in_mono_, out_mono_;
};

void stream_callback(void* voice, const float* in, float* out, size_t frames) {
  static_cast<PortAudioVoice*>(voice)->callback(in, out, frames);
}

bool PortAudioVoice::open(std::string& error) {
  std::string problem;
  const std::string what =
      "audio: " + (name_.empty() ? std::string("the default device") : "\"" + name_ + "\"");
  if (!host::start_portaudio(problem)) {
    error = what + ": " + problem;
    return false;
  }
  started_ = true;
  if (!host::choose_portaudio_devices(name_, devices_, problem)) {
    error = what + ": " + problem;
    return false;
  }
  if (!host::choose_portaudio_format(devices_, kVoiceRate, host::kSameRateTolerance,
                                     host::kMinDeviceRate, host::kMaxDeviceRate, format_)) {
    error = what + ": the device takes none of the formats tried";
    return false;
  }
  period_ = host::portaudio_block_frames(format_.rate, kDevicePeriod);
  device_rate_.reset(uint32_t(std::lround(format_.rate)), period_);
  in_mono_.assign(period_, 0.0f);
  out_mono_.assign(period_, 0.0f);
  if (!host::open_portaudio_stream(devices_, format_, period_, stream_callback, this, pa_stream_,
                                   problem)) {
    error = what + ": " + problem;
    return false;
  }
  return true;
}

std::string PortAudioVoice::describe() {
  return host::describe_portaudio(name_, devices_, pa_stream_ != nullptr ? &format_ : nullptr,
                                  device_rate_.resampling());
}

// ---- PortAudio's thread ----

void PortAudioVoice::callback(const float* in, float* out, size_t frames) {
  host::for_each_mono_block(in, out, frames, format_, period_, in_mono_.data(), out_mono_.data(),
                            [this](const float* mono_in, float* mono_out, size_t n) {
                              device_rate_.process(stream_, mono_in, mono_out, n);
                            });
}

}  // namespace

std::unique_ptr<VoiceIo> open_portaudio_voice(const std::string& device, std::string& error) {
  auto voice = std::make_unique<PortAudioVoice>(device);
  if (!voice->open(error)) return nullptr;
  return voice;
}

}  // namespace korvex::qz7
