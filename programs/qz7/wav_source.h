// A WAV file (any rate, channel count and sample format libsndfile reads)
// read as 8000 Hz 16-bit mono: channels are averaged; a file at 8000 Hz is
// read as its samples are (a mono 16-bit file exactly), any other rate is
// resampled (rate_converter.h). After its end it gives silence.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/rate_clock.h"
#include "host/audio/rate_converter.h"

namespace korvex::qz7 {

class WavSource {
 public:
  WavSource() = default;
  ~WavSource();
  WavSource(const WavSource&) = delete;
  WavSource& operator=(const WavSource&) = delete;

  // False with the reason in `error` when the file cannot be read.
  bool open(const std::string& path, std::string& error);
  // Fills out with the next n samples. Allocates nothing after open().
  void read(int16_t* out, size_t n);
  bool ended() const { return ended_; }
  int file_rate() const { return info_.samplerate; }

 private:
  // At most this many samples per step of read().
  static constexpr size_t kBlock = 1024;
  size_t read_block(int16_t* out, size_t n);

  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  bool ended_ = false;
  bool resampling_ = false;
  host::RateClock clock_;  // samples to file frames
  host::RateConverter converter_;
  std::vector<short> shorts_;  // as read, all channels
  std::vector<float> floats_;
  std::vector<float> mono_;
  std::vector<float> converted_;
};

}  // namespace korvex::qz7
