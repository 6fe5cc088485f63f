// Changes the sample rate of one mono stream between the device rate and the
// tick rate, in blocks whose sizes the caller sets: each call takes the
// samples of one block and gives exactly `out_count` samples back, so the
// caller's clock (not the converter's) decides how many samples there are.
//
// libsamplerate (SRC_SINC_FASTEST) does the work where it can (ratios up to
// 256 either way); beyond that each output takes the nearest input. The
// converter's delay is absorbed by a small stage: until the first converted
// samples come out, the last sample (silence at first) is repeated, so a
// stream starts a few milliseconds late and then keeps its count exactly.
#pragma once

#include <cstddef>
#include <vector>

struct SRC_STATE_tag;

namespace korvex::host {

class RateConverter {
 public:
  RateConverter() = default;
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;
  ~RateConverter();

  // ratio = output rate / input rate; blocks of at most max_in samples in and
  // max_out out. Allocates.
  void reset(double ratio, size_t max_in, size_t max_out);
  // Converts one block. Never allocates.
  void convert(const float* in, size_t in_count, float* out, size_t out_count);

 private:
  void nearest(const float* in, size_t in_count, float* out, size_t out_count);

  SRC_STATE_tag* src_ = nullptr;
  double ratio_ = 1.0;
  std::vector<float> stage_;  // converted samples not yet given out
  size_t staged_ = 0;
  float last_ = 0.0f;
};

}  // namespace korvex::host
