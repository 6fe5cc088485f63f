// A sound card's device on a pair of WAV files (libsndfile): it records from
// IN and plays into OUT, paced in real time. Either file may be absent: no
// IN records silence, no OUT keeps nothing.
//
// While started, a thread of its own calls the sample clock (tick_stream.h)
// every kStepTime with the frames that real time has brought; stopped,
// nothing runs. Two modes:
//   normal  the device runs at IN's sample rate (48000 when there is no IN);
//           IN is resampled to the tick rate as a sound card's input would
//           be, and OUT gets what a speaker would play: the card's output
//           stage at the device rate as 16-bit PCM, held levels included.
//   raw     for tests: input() returns the NEXT sample of IN, one per call
//           (8-bit unsigned values as stored; 128 after its end), and OUT
//           receives exactly the levels the program output, in order
//           (8-bit unsigned PCM at the tick rate rounded): no filter, no held
//           ticks, nothing else. The same clock still paces every call, so a
//           talker cannot outrun the line.
//
// The files are opened at the first reset of the card (ready()); one that
// cannot be opened or created keeps the card from answering, and describe()
// says why (the next reset tries again). OUT stays open from session to
// session, which append to it; its header is brought up to date at every
// stop() and by the handler of the signals that end the program
// (wav_headers.h), so a program that is killed leaves a readable file. OUT is
// created at the first reset and gets its WAV header at the first start,
// with that session's rate (raw sessions at other rates append all the
// same). IN goes on where the last session stopped.
#pragma once

#include <sndfile.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/tick_stream.h"
#include "machine/sound.h"

namespace korvex::host {

// How often the device's thread feeds the sample clock.
constexpr std::chrono::milliseconds kStepTime{5};
// The device rate of the normal mode when there is no IN.
constexpr uint32_t kWavDefaultRate = 48000;

struct WavFiles {
  std::string in;   // empty: silence
  std::string out;  // empty: nothing is kept
  bool raw = false;
};

class WavDevice : public machine::SampleDevice {
 public:
  explicit WavDevice(WavFiles files);
  ~WavDevice() override;
  WavDevice(const WavDevice&) = delete;
  WavDevice& operator=(const WavDevice&) = delete;

  bool ready() override;
  void start(uint16_t divisor) override;
  void stop() override;
  void wait_tick() override {}
  uint8_t input() override;
  void output(uint8_t level) override;
  void speaker(bool on) override { stream_.speaker(on); }
  std::string describe() override;

  TickStream::Counters counters() const { return stream_.counters(); }

 private:
  bool open_in();
  bool open_out_fd();
  void open_out(uint32_t rate);
  void run(double frames_per_second);
  void step(size_t frames);
  uint8_t next_raw_input();
  void flush_raw_output();

  const WavFiles files_;
  TickStream stream_;
  std::string problem_;

  SNDFILE* in_ = nullptr;
  SF_INFO in_info_{};
  bool in_ended_ = false;
  int out_fd_ = -1;  // created at the first reset, a WAV file from the first start
  SNDFILE* out_ = nullptr;
  int held_fd_ = -1;  // out_'s descriptor, held for the fatal signals' header fix-up

  // The device's thread.
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<float> in_frames_;  // as read, all channels
  std::vector<float> in_mono_;
  std::vector<float> out_mono_;

  // Raw mode, on the program's thread.
  std::vector<short> raw_in_frames_;  // as read, all channels
  std::vector<short> raw_in_;
  size_t raw_in_next_ = 0;
  std::vector<short> raw_out_;
};

}  // namespace korvex::host
