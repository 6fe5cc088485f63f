// The parts of a PortAudio device every user of the host audio hardware
// shares: starting PortAudio with nothing reaching the terminal, choosing
// the devices by part of their name, choosing a stream format and its block
// length, opening and closing the stream, the channel handling of the
// callback, and what the device is, for the user.
//
// The terminal belongs to curses: nothing ALSA, JACK or PortAudio say may
// reach it. File descriptor 2 points at /dev/null (QuietStderr) while
// PortAudio starts, opens, starts, stops and closes streams, and ALSA's
// error handler is silenced for the messages it gives while a stream runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace korvex::host {

// Points file descriptor 2 at /dev/null while it lives.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Pa_Initialize with ALSA's messages silenced and fd 2 off the screen.
// False with the reason in `problem` when it fails. Every true answer is
// matched by one stop_portaudio().
bool start_portaudio(std::string& problem);
void stop_portaudio();

// The devices a stream uses: the default output and input, or for a name
// the first output device whose name contains it (any case), and that
// device for input when it records, else the first other such device that
// does. in < 0: no input.
struct PortAudioDevices {
  int out = -1;
  int in = -1;
  std::string name;  // the output device's own name
};
// After start_portaudio(). False with the reason in `problem` when there is
// no output device.
bool choose_portaudio_devices(const std::string& name, PortAudioDevices& devices,
                              std::string& problem);

// A stream's rate and channel counts (in_channels 0: output only).
struct PortAudioFormat {
  double rate = 0;
  int in_channels = 0;
  int out_channels = 0;
};
// The first format the devices take, 32-bit float samples, one or two
// channels: recording matters more than the rate, so every rate duplex
// before any output-only; the rates are `wanted` (when it is whole within
// `tolerance` of its size), the output device's default rate, 48000, 44100
// (each within min_rate..max_rate).
bool choose_portaudio_format(const PortAudioDevices& devices, double wanted, double tolerance,
                             double min_rate, double max_rate, PortAudioFormat& format);

// The frames of a callback block `period` long at `rate` (at least 16).
size_t portaudio_block_frames(double rate, std::chrono::milliseconds period);

// What a device is, for the user: "audio: default device" or "audio:
// \"NAME\"", the device's own name, and for an open stream (`stream`, null
// when none is open) its rate, whether it is resampled and whether it has
// no input.
std::string describe_portaudio(const std::string& name, const PortAudioDevices& devices,
                               const PortAudioFormat* stream, bool resampling);

// Called on PortAudio's thread with interleaved float frames (in may be
// null when the stream has no input).
using PortAudioCallback = void (*)(void* user, const float* in, float* out, size_t frames);

// Opens and starts a stream with blocks of frames_per_buffer frames. On
// success `stream` holds it; else false, the reason in `problem`.
bool open_portaudio_stream(const PortAudioDevices& devices, const PortAudioFormat& format,
                           size_t frames_per_buffer, PortAudioCallback callback, void* user,
                           void*& stream, std::string& problem);
// Stops (when started) and closes a stream opened above; null does nothing.
void close_portaudio_stream(void*& stream);

// The mean of the channels of `frames` interleaved frames, into mono; and
// mono copied into every channel.
void mix_to_mono(const float* in, size_t channels, size_t frames, float* mono);
void spread_mono(const float* mono, size_t channels, size_t frames, float* out);

// A callback's channel handling: step(mono_in, mono_out, n) for each block
// of at most `period` frames, with what was recorded mixed to mono (mono_in
// null when the stream has no input) and what step leaves in mono_out
// copied into every channel. in_mono and out_mono hold `period` samples.
template <class Step>
void for_each_mono_block(const float* in, float* out, size_t frames, const PortAudioFormat& format,
                         size_t period, float* in_mono, float* out_mono, Step step) {
  const size_t in_channels = in != nullptr ? size_t(format.in_channels) : 0;
  const size_t out_channels = size_t(format.out_channels);
  for (size_t done = 0; done < frames;) {
    const size_t n = frames - done < period ? frames - done : period;
    const float* mono_in = nullptr;
    if (in_channels == 1) {
      mono_in = in + done;
    } else if (in_channels > 1) {
      mix_to_mono(in + done * in_channels, in_channels, n, in_mono);
      mono_in = in_mono;
    }
    float* mono_out = out_channels == 1 ? out + done : out_mono;
    step(mono_in, mono_out, n);
    if (out_channels > 1) spread_mono(mono_out, out_channels, n, out + done * out_channels);
    done += n;
  }
}

}  // namespace korvex::host
