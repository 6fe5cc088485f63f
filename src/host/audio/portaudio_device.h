// A sound card's device on the host's audio hardware, through PortAudio.
//
// PortAudio starts at the card's first reset (ready()), not with the
// program, and stays up while the program runs (with no stream open it runs
// nothing), except where its JACK back end is in use: a JACK client is woken
// every period even with no stream, so PortAudio is shut down after each
// session there and started again at the next reset. The device list is the
// one PortAudio found when it started.
//
// ready() says whether there is an output device to play on: the default
// one, or the first whose name contains the name given (any case). The input
// is the default input device; for a named device, that device when it
// records, else the first other device with the name that does. Without one
// the card records silence.
//
// start() opens a stream at the tick rate when the device takes it (within
// the sample clock's tolerance), else at the device's own default rate with
// resampling; mono, or the first two channels where a device insists. Its
// callback feeds the sample clock (tick_stream.h) in blocks of kPeriod. A
// stream that cannot be opened or started leaves the program paced by the
// host clock with silent input, and describe() says why. stop() lets the
// levels already written play, then closes the stream.
//
// The terminal belongs to curses: nothing ALSA, JACK or PortAudio say may
// reach it. File descriptor 2 points at /dev/null while PortAudio starts,
// opens, starts, stops and closes streams, and ALSA's error handler is
// silenced for the messages it gives while a stream runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/portaudio_support.h"
#include "host/audio/tick_stream.h"
#include "machine/sound.h"

namespace korvex::host {

// The length of the blocks the stream's callback gets.
constexpr std::chrono::milliseconds kPeriod{5};

class PortAudioDevice : public machine::SampleDevice {
 public:
  // name: part of the device's name; empty: the default device.
  explicit PortAudioDevice(std::string name = "");
  ~PortAudioDevice() override;
  PortAudioDevice(const PortAudioDevice&) = delete;
  PortAudioDevice& operator=(const PortAudioDevice&) = delete;

  bool ready() override;
  void start(uint16_t divisor) override;
  void stop() override;
  void wait_tick() override {}
  uint8_t input() override { return stream_.input(); }
  void output(uint8_t level) override { stream_.output(level); }
  void speaker(bool on) override { stream_.speaker(on); }
  std::string describe() override;

  TickStream::Counters counters() const { return stream_.counters(); }

  // Called by PortAudio on its thread.
  void callback(const float* in, float* out, size_t frames);

 private:
  bool choose_devices();
  void open(uint16_t divisor);
  void close();
  void shut_down();

  const std::string name_;
  TickStream stream_;
  bool initialised_ = false;
  PortAudioDevices devices_;
  std::string problem_;
  void* pa_stream_ = nullptr;  // open and started
  PortAudioFormat format_;
  size_t period_frames_ = 0;
  std::vector<float> in_mono_;
  std::vector<float> out_mono_;
};

}  // namespace korvex::host
