// Conversions between 16-bit samples and the float samples of devices and
// converters (-1..1), and the real-time pace of a capture with no device
// clock behind it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace korvex::qz7 {

inline int16_t to_sample(float x) {
  if (std::isnan(x)) return 0;
  return int16_t(std::lrint(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)));
}

inline float to_float(int16_t sample) {
  return float(sample) / 32768.0f;
}

// Capture paced by the host's monotonic clock: the k-th sample of a turn is
// due k / rate s after the turn began (start()); after stop(), none is.
class CapturePace {
 public:
  using Clock = std::chrono::steady_clock;

  void start(int rate) {
    rate_ = rate;
    began_ = Clock::now();
    given_ = 0;
    running_ = true;
  }
  void stop() { running_ = false; }
  // Sleeps until the next n samples are due, or until the deadline when
  // that comes first; returns how many are due by then (at most n). 0 at
  // once when stopped.
  size_t wait_for(size_t n, Clock::time_point deadline);

 private:
  Clock::time_point due(uint64_t count) const;

  int rate_ = 1;
  Clock::time_point began_{};
  uint64_t given_ = 0;
  bool running_ = false;
};

}  // namespace korvex::qz7
