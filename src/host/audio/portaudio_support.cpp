/*
 * Wraps PortAudio in free functions used in a fixed order: start it, choose devices, choose a
 * format, open a stream, close it, stop. The chosen devices and format are handed from one step to
 * the next, and starting, choosing devices and opening give their reason for failing in `problem`,
 * since stderr is hidden while PortAudio starts and opens. While a stream runs, PortAudio's own
 * thread enters through stream_callback, which forwards to the function and user pointer kept in
 * that stream's OpenStream.
 */
#include "host/audio/portaudio_support.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

namespace korvex::host {

namespace {

void silent_alsa(const char*, int, const char*, int, const char*, ...) {}

// The cast to uint8_t matters: std::tolower is undefined for negative values, which a plain char
// can hold for bytes above 127.
std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

// The device must be a valid index, as its info is read unchecked. Both the format query and the
// opening of the stream build their parameters here, so what was found supported is what gets
// opened.
PaStreamParameters parameters(int device, int channels, bool input) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = channels;
  p.sampleFormat = paFloat32;
  p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  return p;
}

// Tries the fewest channels first, so mono wins wherever the device takes it. In duplex the order
// of output and input channels is 1 and 1, 1 and 2, 2 and 1, 2 and 2. `format` is written only on
// success, and devices.in must be a real device when duplex is set.
bool try_format(const PortAudioDevices& devices, double rate, bool duplex,
                PortAudioFormat& format) {
  const int most_out = std::min(2, Pa_GetDeviceInfo(devices.out)->maxOutputChannels);
  const int most_in = duplex ? std::min(2, Pa_GetDeviceInfo(devices.in)->maxInputChannels) : 0;
  for (int out_channels = 1; out_channels <= most_out; ++out_channels) {
    const PaStreamParameters out = parameters(devices.out, out_channels, false);
    if (!duplex) {
      if (Pa_IsFormatSupported(nullptr, &out, rate) != paFormatIsSupported) continue;
      format = {rate, 0, out_channels};
      return true;
    }
    for (int in_channels = 1; in_channels <= most_in; ++in_channels) {
      const PaStreamParameters in = parameters(devices.in, in_channels, true);
      if (Pa_IsFormatSupported(&in, &out, rate) != paFormatIsSupported) continue;
      format = {rate, in_channels, out_channels};
      return true;
    }
  }
  return false;
}

struct CallbackTarget {
  PortAudioCallback callback;
  void* user;
};

// Runs on PortAudio's thread. Returning paContinue each time means the callback never ends the
// stream itself; that is left to close_portaudio_stream.
int stream_callback(const void* in, void* out, unsigned long frames,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* target) {
  const auto* t = static_cast<const CallbackTarget*>(target);
  t->callback(t->user, static_cast<const float*>(in), static_cast<float*>(out), size_t(frames));
  return paContinue;
}

// The stream and what its callback is given, kept together.
struct OpenStream {
  PaStream* pa = nullptr;
  CallbackTarget target{};
  bool started = false;
};

}  // namespace

QuietStderr::QuietStderr() {
  // The copy is numbered 3 or higher, so it can't land on a standard descriptor, and close-on-exec
  // keeps it out of programs started meanwhile.
  saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 2);
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  dup2(saved_, 2);
  close(saved_);
}

bool start_portaudio(std::string& problem) {
  // The handler stays installed after `quiet` has put descriptor 2 back, which is what covers
  // messages given later by a running stream.
  snd_lib_error_set_handler(silent_alsa);
  QuietStderr quiet;
  const PaError error = Pa_Initialize();
  if (error != paNoError) {
    problem = std::string("PortAudio did not start: ") + Pa_GetErrorText(error);
    return false;
  }
  return true;
}

void stop_portaudio() {
  QuietStderr quiet;
  Pa_Terminate();
}

bool choose_portaudio_devices(const std::string& name, PortAudioDevices& devices,
                              std::string& problem) {
  // Clears whatever an earlier choice left, so the paNoDevice tests below see only this search.
  devices = PortAudioDevices{paNoDevice, paNoDevice, ""};
  if (name.empty()) {
    devices.out = Pa_GetDefaultOutputDevice();
    devices.in = Pa_GetDefaultInputDevice();
  } else {
    const std::string wanted = lower(name);
    for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info == nullptr || lower(info->name).find(wanted) == std::string::npos) continue;
      if (devices.out == paNoDevice && info->maxOutputChannels > 0) devices.out = i;
      if (devices.in == paNoDevice && info->maxInputChannels > 0) devices.in = i;
    }
    // The loop picks the first match for each direction separately, so they can differ. With "usb"
    // wanted, device 0 recording only and device 2 doing both, the loop gives out 2 and in 0; this
    // step then moves the input to 2, keeping both directions on one device.
    if (devices.out != paNoDevice && Pa_GetDeviceInfo(devices.out)->maxInputChannels > 0)
      devices.in = devices.out;
  }
  if (devices.out == paNoDevice) {
    problem =
        name.empty() ? "no audio output device" : "no audio output device named \"" + name + "\"";
    return false;
  }
  devices.name = Pa_GetDeviceInfo(devices.out)->name;
  return true;
}

bool choose_portaudio_format(const PortAudioDevices& devices, double wanted, double tolerance,
                             double min_rate, double max_rate, PortAudioFormat& format) {
  std::vector<double> rates;
  // A wanted rate of 22222.22 with a tolerance of 0.001 may be off by about 22, so 22222 goes
  // first in the list. A wanted 0.4 rounds to 0, is off by 0.4 against an allowance of 0.0004, and
  // is left out.
  if (std::fabs(std::round(wanted) - wanted) <= wanted * tolerance)
    rates.push_back(std::round(wanted));
  for (double r : {Pa_GetDeviceInfo(devices.out)->defaultSampleRate, 48000.0, 44100.0})
    if (r >= min_rate && r <= max_rate && std::find(rates.begin(), rates.end(), r) == rates.end())
      rates.push_back(r);
  // With duplex as the outer loop, a pair of devices that records only at 44100 gets 44100 with
  // input, even if the wanted rate would have worked for output alone.
  for (bool duplex : {true, false}) {
    if (duplex && devices.in == paNoDevice) continue;
    for (double rate : rates)
      if (try_format(devices, rate, duplex, format)) return true;
  }
  return false;
}

bool open_portaudio_stream(const PortAudioDevices& devices, const PortAudioFormat& format,
                           size_t frames_per_buffer, PortAudioCallback callback, void* user,
                           void*& stream, std::string& problem) {
  QuietStderr quiet;
  // On the heap because PortAudio keeps the address of `target` for as long as the stream is open,
  // long after this function has returned.
  auto open = std::make_unique<OpenStream>();
  open->target = {callback, user};
  const PaStreamParameters out = parameters(devices.out, format.out_channels, false);
  const PaStreamParameters in = format.in_channels > 0
                                    ? parameters(devices.in, format.in_channels, true)
                                    : PaStreamParameters{};
  PaError error =
      Pa_OpenStream(&open->pa, format.in_channels > 0 ? &in : nullptr, &out, format.rate,
                    frames_per_buffer, paNoFlag, stream_callback, &open->target);
  if (error != paNoError) {
    problem = std::string("the stream did not open (") + Pa_GetErrorText(error) + ")";
    return false;
  }
  // The callback may run on the other thread before this call returns, so whatever `user` points
  // to must be ready beforehand.
  error = Pa_StartStream(open->pa);
  if (error != paNoError) {
    problem = std::string("the stream did not start (") + Pa_GetErrorText(error) + ")";
    // The unique_ptr frees only the OpenStream, so the PortAudio stream has to be closed by hand,
    // and before the target it points at goes away.
    Pa_CloseStream(open->pa);
    return false;
  }
  open->started = true;
  stream = open.release();
  return true;
}

// Clears the caller's pointer, so a second call does nothing. Pa_StopStream waits for the buffers
// already handed over to play, and the OpenStream is freed only after Pa_CloseStream, when no
// callback can still use its target.
void close_portaudio_stream(void*& stream) {
  if (stream == nullptr) return;
  QuietStderr quiet;
  std::unique_ptr<OpenStream> open(static_cast<OpenStream*>(stream));
  stream = nullptr;
  if (open->started) Pa_StopStream(open->pa);
  Pa_CloseStream(open->pa);
}

// At 48000 Hz a 5 ms period gives 240 frames; at 1000 Hz it would give 5, which is raised to 16.
size_t portaudio_block_frames(double rate, std::chrono::milliseconds period) {
  return std::max<size_t>(
      16, size_t(std::lround(rate * std::chrono::duration<double>(period).count())));
}

// For the name "usb" on a device called USB Headset, resampled at 44100 with input, the text is:
// audio: "usb" (USB Headset) at 44100 Hz, resampled.
std::string describe_portaudio(const std::string& name, const PortAudioDevices& devices,
                               const PortAudioFormat* stream, bool resampling) {
  std::string text =
      "audio: " + (name.empty() ? std::string("default device") : "\"" + name + "\"");
  if (!devices.name.empty()) text += " (" + devices.name + ")";
  if (stream != nullptr) {
    text += " at " + std::to_string(std::lround(stream->rate)) + " Hz";
    if (resampling) text += ", resampled";
    if (stream->in_channels == 0) text += ", no input";
  }
  return text;
}

// Dividing by the channel count keeps full-scale input within full scale: 1.0 and 0.5 give 0.75,
// not 1.5. `channels` must be at least 1.
void mix_to_mono(const float* in, size_t channels, size_t frames, float* mono) {
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (size_t c = 0; c < channels; ++c) sum += in[i * channels + c];
    mono[i] = sum / float(channels);
  }
}

// `mono` must not overlap `out`: with two channels, the first frame written would already
// overwrite mono[1].
void spread_mono(const float* mono, size_t channels, size_t frames, float* out) {
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c) out[i * channels + c] = mono[i];
}

}  // namespace korvex::host
