// The pace of one direction of the virtual modem's line: baud/10 bytes a
// second (8 data bits, a start and a stop bit), or no pace at all.
//
// Time the line stood idle is saved up for a few milliseconds' worth of
// bytes only (the worker's timer granularity, and at least two bytes so that
// no fraction of a byte time is lost at slow speeds), so a quiet line does
// not burst afterwards.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace korvex::host {

class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  void start(uint32_t baud, bool paced, Clock::time_point now) {
    paced_ = paced;
    byte_time_ = std::chrono::nanoseconds(10'000'000'000LL / std::max<uint32_t>(baud, 1));
    burst_ = std::max<std::chrono::nanoseconds>(byte_time_ * 2, std::chrono::milliseconds(4));
    clock_ = now;
  }
  bool paced() const { return paced_; }

  // How many bytes the line may carry at now.
  size_t allowance(Clock::time_point now) const {
    if (!paced_) return std::numeric_limits<size_t>::max();
    Clock::time_point from = std::max(clock_, now - burst_);
    if (now <= from) return 0;
    return size_t((now - from) / byte_time_);
  }
  // count bytes went out at now.
  void take(size_t count, Clock::time_point now) {
    if (!paced_) return;
    clock_ = std::max(clock_, now - burst_) + byte_time_ * int64_t(count);
  }
  // When the next byte may go (now or earlier when one may go at once).
  Clock::time_point next_due() const { return paced_ ? clock_ + byte_time_ : Clock::time_point{}; }

 private:
  bool paced_ = true;
  std::chrono::nanoseconds byte_time_{1'041'666};  // 9600 bit/s
  std::chrono::nanoseconds burst_{std::chrono::milliseconds(4)};
  Clock::time_point clock_{};
};

}  // namespace korvex::host
