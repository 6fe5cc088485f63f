// Real time as frames at a fixed rate, for a device thread of its own that
// feeds a stream in chunks as time brings them (a WAV file has no clock).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace korvex::host {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts counting now.
  FramePacer(double frames_per_second, uint64_t chunk)
      : rate_(frames_per_second), chunk_(std::max<uint64_t>(1, chunk)), began_(Clock::now()) {}

  // Calls step(frames) for the frames real time has brought since the last
  // call, in chunks of at most `chunk`. Far behind (the machine was
  // suspended), what was missed is gone, as with a sound card.
  template <class Step>
  void catch_up(Step step) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - began_).count();
    const uint64_t due = uint64_t(elapsed * rate_);
    if (due > done_ + uint64_t(rate_)) done_ = due - chunk_;
    while (done_ < due) {
      const uint64_t frames = std::min(due - done_, chunk_);
      step(size_t(frames));
      done_ += frames;
    }
  }
  // When the next chunk is due.
  Clock::time_point next() const {
    return began_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(done_ + chunk_) / rate_));
  }

 private:
  const double rate_;
  const uint64_t chunk_;
  const Clock::time_point began_;
  uint64_t done_ = 0;
};

}  // namespace korvex::host
