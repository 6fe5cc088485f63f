// A count at one rate from a count at another, kept exact from block to
// block: after any run of blocks the counts given add up to
// floor(counted * num / den), the remainder carried, so a minute of frames
// at one rate is a minute of samples at the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex::host {

class RateClock {
 public:
  // Counts num / den for every one counted, starting from nothing carried.
  void reset(uint64_t num, uint64_t den) {
    num_ = num;
    den_ = den == 0 ? 1 : den;
    rest_ = 0;
  }
  // What `counted` more bring at the other rate.
  size_t advance(size_t counted) {
    const uint64_t total = rest_ + uint64_t(counted) * num_;
    rest_ = total % den_;
    return size_t(total / den_);
  }

 private:
  uint64_t num_ = 1;
  uint64_t den_ = 1;
  uint64_t rest_ = 0;
};

}  // namespace korvex::host
