/*
 * Runs a sample device over a PortAudio stream, with stream_ converting between the card's ticks
 * and the host's frames. ready() starts PortAudio and picks the devices, start() opens a stream
 * for a divisor, and PortAudio's thread then feeds stream_ through the callback. When no stream
 * can be opened, stream_ is still started and told of the failure, so the card's clock goes on.
 */
#include "host/audio/portaudio_device.h"

#include <portaudio.h>

#include <cmath>

namespace korvex::host {

namespace {

// The rate the sample clock is given when no stream opens (it then runs on
// the host clock, so any rate does).
constexpr uint32_t kUnopenedRate = 48000;

void stream_callback(void* device, const float* in, float* out, size_t frames) {
  static_cast<PortAudioDevice*>(device)->callback(in, out, frames);
}

}  // namespace

PortAudioDevice::PortAudioDevice(std::string name) : name_(std::move(name)) {}

PortAudioDevice::~PortAudioDevice() {
  stop();
  shut_down();
}

// A running stream is left alone; otherwise the devices are chosen again on each call. This is
// where PortAudio gets started, as open() does not do it.
bool PortAudioDevice::ready() {
  if (stream_.running()) return true;
  if (!initialised_) {
    if (!start_portaudio(problem_)) return false;
    initialised_ = true;
  }
  return choose_devices();
}

bool PortAudioDevice::choose_devices() {
  if (!choose_portaudio_devices(name_, devices_, problem_)) return false;
  problem_.clear();
  return true;
}

void PortAudioDevice::start(uint16_t divisor) {
  // A new divisor needs a new stream, so the old one is drained and closed first.
  stop();
  QuietStderr quiet;
  open(divisor);
}

void PortAudioDevice::open(uint16_t divisor) {
  const double tick_rate = machine::tick_rate(divisor);
  if (devices_.out == paNoDevice && !choose_devices()) {
    stream_.start(divisor, kUnopenedRate);
    stream_.device_failed(problem_);
    return;
  }
  PortAudioFormat format;
  if (!choose_portaudio_format(devices_, tick_rate, kSameRateTolerance, kMinDeviceRate,
                               kMaxDeviceRate, format)) {
    stream_.start(divisor, kUnopenedRate);
    stream_.device_failed("the device takes none of the formats tried");
    return;
  }
  format_ = format;
  // stream_ and the mono buffers must be set up before the PortAudio stream opens, because the
  // callback uses them from another thread.
  stream_.start(divisor, uint32_t(std::lround(format.rate)));
  period_frames_ = portaudio_block_frames(format.rate, kPeriod);
  in_mono_.assign(period_frames_, 0.0f);
  out_mono_.assign(period_frames_, 0.0f);
  std::string why;
  if (!open_portaudio_stream(devices_, format, period_frames_, stream_callback, this, pa_stream_,
                             why))
    stream_.device_failed(why);
}

// The order matters: drain() needs the callback still running, and the PortAudio stream is closed
// before stream_ stops, so no callback finds it stopped.
void PortAudioDevice::stop() {
  if (!stream_.running()) return;
  if (pa_stream_ != nullptr) stream_.drain();
  close();
  stream_.stop();
  // A JACK client would go on being woken every period.
  if (Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0) shut_down();
}

void PortAudioDevice::close() {
  close_portaudio_stream(pa_stream_);
}

void PortAudioDevice::shut_down() {
  if (!initialised_) return;
  stop_portaudio();
  initialised_ = false;
  // Device choices do not outlive the PortAudio session they came from, so they are cleared and
  // chosen anew.
  devices_ = PortAudioDevices{};
}

std::string PortAudioDevice::describe() {
  std::string text = describe_portaudio(name_, devices_, pa_stream_ != nullptr ? &format_ : nullptr,
                                        stream_.resampling());
  if (!problem_.empty()) text += ": " + problem_;
  if (!stream_.clock_note().empty()) text += "; " + stream_.clock_note();
  return text;
}

// ---- PortAudio's thread ----

void PortAudioDevice::callback(const float* in, float* out, size_t frames) {
  // The work is split into blocks that fit the mono buffers, which hold period_frames_ each, so a
  // larger host request needs no allocation here.
  for_each_mono_block(in, out, frames, format_, period_frames_, in_mono_.data(), out_mono_.data(),
                      [this](const float* mono_in, float* mono_out, size_t n) {
                        stream_.process(mono_in, mono_out, n);
                      });
}

}  // namespace korvex::host
