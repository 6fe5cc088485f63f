/*
 * Turns time elapsed on the monotonic clock into a number of capture samples, sleeping until they
 * are due.
 */
#include "voice_samples.h"

#include <thread>

namespace korvex::qz7 {

CapturePace::Clock::time_point CapturePace::due(uint64_t count) const {
  return began_ + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(double(count) / rate_));
}

size_t CapturePace::wait_for(size_t n, Clock::time_point deadline) {
  if (!running_) return 0;
  const auto all_due = due(given_ + n);
  if (all_due <= deadline) {
    std::this_thread::sleep_until(all_due);
    given_ += n;
    return n;
  }
  std::this_thread::sleep_until(deadline);
  const double elapsed = std::chrono::duration<double>(deadline - began_).count();
  // At 8000 Hz, a deadline 250 ms into the turn makes 2000 due; with 1900 already given, a request
  // for 160 gets 100.
  const uint64_t by_then = uint64_t(std::max(0.0, elapsed) * rate_);
  const size_t count = by_then > given_ ? size_t(std::min<uint64_t>(by_then - given_, n)) : 0;
  given_ += count;
  return count;
}

}  // namespace korvex::qz7
