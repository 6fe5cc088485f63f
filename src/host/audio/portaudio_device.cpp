#include "host/audio/portaudio_device.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace korvex::host {

namespace {

// Points file descriptor 2 at /dev/null while it lives.
class QuietStderr {
 public:
  QuietStderr() {
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// The rate the sample clock is given when no stream opens (it then runs on
// the host clock, so any rate does).
constexpr uint32_t kUnopenedRate = 48000;

void silent_alsa(const char*, int, const char*, int, const char*, ...) {}

int stream_callback(const void* in, void* out, unsigned long frames,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* device) {
  static_cast<PortAudioDevice*>(device)->callback(static_cast<const float*>(in),
                                                  static_cast<float*>(out), size_t(frames));
  return paContinue;
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

PaStreamParameters parameters(int device, int channels, bool input) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = channels;
  p.sampleFormat = paFloat32;
  p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  return p;
}

}  // namespace

PortAudioDevice::PortAudioDevice(std::string name) : name_(std::move(name)) {}

PortAudioDevice::~PortAudioDevice() {
  stop();
  shut_down();
}

bool PortAudioDevice::ready() {
  if (stream_.running()) return true;
  if (!initialised_) {
    snd_lib_error_set_handler(silent_alsa);
    QuietStderr quiet;
    const PaError error = Pa_Initialize();
    if (error != paNoError) {
      problem_ = std::string("PortAudio did not start: ") + Pa_GetErrorText(error);
      return false;
    }
    initialised_ = true;
  }
  return choose_devices();
}

bool PortAudioDevice::choose_devices() {
  out_device_ = in_device_ = paNoDevice;
  device_name_.clear();
  if (name_.empty()) {
    out_device_ = Pa_GetDefaultOutputDevice();
    in_device_ = Pa_GetDefaultInputDevice();
  } else {
    const std::string wanted = lower(name_);
    for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info == nullptr || lower(info->name).find(wanted) == std::string::npos) continue;
      if (out_device_ == paNoDevice && info->maxOutputChannels > 0) out_device_ = i;
      if (in_device_ == paNoDevice && info->maxInputChannels > 0) in_device_ = i;
    }
    if (out_device_ != paNoDevice && Pa_GetDeviceInfo(out_device_)->maxInputChannels > 0)
      in_device_ = out_device_;
  }
  if (out_device_ == paNoDevice) {
    problem_ =
        name_.empty() ? "no audio output device" : "no audio output device named \"" + name_ + "\"";
    return false;
  }
  device_name_ = Pa_GetDeviceInfo(out_device_)->name;
  problem_.clear();
  return true;
}

bool PortAudioDevice::try_format(double rate, bool duplex, Choice& choice) const {
  const int most_out = std::min(2, Pa_GetDeviceInfo(out_device_)->maxOutputChannels);
  const int most_in = duplex ? std::min(2, Pa_GetDeviceInfo(in_device_)->maxInputChannels) : 0;
  for (int out_channels = 1; out_channels <= most_out; ++out_channels) {
    const PaStreamParameters out = parameters(out_device_, out_channels, false);
    if (!duplex) {
      if (Pa_IsFormatSupported(nullptr, &out, rate) != paFormatIsSupported) continue;
      choice = {rate, 0, out_channels};
      return true;
    }
    for (int in_channels = 1; in_channels <= most_in; ++in_channels) {
      const PaStreamParameters in = parameters(in_device_, in_channels, true);
      if (Pa_IsFormatSupported(&in, &out, rate) != paFormatIsSupported) continue;
      choice = {rate, in_channels, out_channels};
      return true;
    }
  }
  return false;
}

bool PortAudioDevice::choose_format(double tick_rate, Choice& choice) const {
  std::vector<double> rates;
  if (std::fabs(std::round(tick_rate) - tick_rate) <= tick_rate * kSameRateTolerance)
    rates.push_back(std::round(tick_rate));
  for (double r : {Pa_GetDeviceInfo(out_device_)->defaultSampleRate, 48000.0, 44100.0})
    if (r >= kMinDeviceRate && r <= kMaxDeviceRate &&
        std::find(rates.begin(), rates.end(), r) == rates.end())
      rates.push_back(r);
  // Recording matters more than the rate: a duplex stream at any rate first.
  for (bool duplex : {true, false}) {
    if (duplex && in_device_ == paNoDevice) continue;
    for (double rate : rates)
      if (try_format(rate, duplex, choice)) return true;
  }
  return false;
}

void PortAudioDevice::start(uint16_t divisor) {
  stop();
  QuietStderr quiet;
  open(divisor);
}

void PortAudioDevice::open(uint16_t divisor) {
  const double tick_rate = machine::tick_rate(divisor);
  if (out_device_ == paNoDevice && !choose_devices()) {
    stream_.start(divisor, kUnopenedRate);
    stream_.device_failed(problem_);
    return;
  }
  Choice choice;
  if (!choose_format(tick_rate, choice)) {
    stream_.start(divisor, kUnopenedRate);
    stream_.device_failed("the device takes none of the formats tried");
    return;
  }
  choice_ = choice;
  stream_.start(divisor, uint32_t(std::lround(choice.rate)));
  period_frames_ = std::max<size_t>(
      16, size_t(std::lround(choice.rate * std::chrono::duration<double>(kPeriod).count())));
  in_mono_.assign(period_frames_, 0.0f);
  out_mono_.assign(period_frames_, 0.0f);

  const PaStreamParameters out = parameters(out_device_, choice.out_channels, false);
  const PaStreamParameters in = choice.in_channels > 0
                                    ? parameters(in_device_, choice.in_channels, true)
                                    : PaStreamParameters{};
  PaStream* pa = nullptr;
  PaError error = Pa_OpenStream(&pa, choice.in_channels > 0 ? &in : nullptr, &out, choice.rate,
                                period_frames_, paNoFlag, stream_callback, this);
  if (error != paNoError) {
    stream_.device_failed(std::string("the stream did not open (") + Pa_GetErrorText(error) + ")");
    return;
  }
  pa_stream_ = pa;
  error = Pa_StartStream(pa);
  if (error != paNoError) {
    stream_.device_failed(std::string("the stream did not start (") + Pa_GetErrorText(error) + ")");
    Pa_CloseStream(pa);
    pa_stream_ = nullptr;
    return;
  }
  stream_started_ = true;
}

void PortAudioDevice::stop() {
  if (!stream_.running()) return;
  if (stream_started_) stream_.drain();
  close();
  stream_.stop();
  // A JACK client would go on being woken every period.
  if (Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0) shut_down();
}

void PortAudioDevice::close() {
  if (pa_stream_ == nullptr) return;
  QuietStderr quiet;
  PaStream* pa = static_cast<PaStream*>(pa_stream_);
  if (stream_started_) Pa_StopStream(pa);
  Pa_CloseStream(pa);
  pa_stream_ = nullptr;
  stream_started_ = false;
}

void PortAudioDevice::shut_down() {
  if (!initialised_) return;
  QuietStderr quiet;
  Pa_Terminate();
  initialised_ = false;
  out_device_ = in_device_ = paNoDevice;
}

std::string PortAudioDevice::describe() {
  std::string text =
      "audio: " + (name_.empty() ? std::string("default device") : "\"" + name_ + "\"");
  if (!device_name_.empty()) text += " (" + device_name_ + ")";
  if (pa_stream_ != nullptr) {
    text += " at " + std::to_string(stream_.device_rate()) + " Hz";
    if (stream_.resampling()) text += ", resampled";
    if (choice_.in_channels == 0) text += ", no input";
  }
  if (!problem_.empty()) text += ": " + problem_;
  if (!stream_.clock_note().empty()) text += "; " + stream_.clock_note();
  return text;
}

// ---- PortAudio's thread ----

void PortAudioDevice::callback(const float* in, float* out, size_t frames) {
  const size_t in_channels = in != nullptr ? size_t(choice_.in_channels) : 0;
  const size_t out_channels = size_t(choice_.out_channels);
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(frames - done, period_frames_);
    const float* mono_in = nullptr;
    if (in_channels == 1) {
      mono_in = in + done;
    } else if (in_channels == 2) {
      for (size_t i = 0; i < n; ++i)
        in_mono_[i] = 0.5f * (in[(done + i) * 2] + in[(done + i) * 2 + 1]);
      mono_in = in_mono_.data();
    }
    if (out_channels == 1) {
      stream_.process(mono_in, out + done, n);
    } else {
      stream_.process(mono_in, out_mono_.data(), n);
      for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < out_channels; ++c) out[(done + i) * out_channels + c] = out_mono_[i];
    }
    done += n;
  }
}

}  // namespace korvex::host
