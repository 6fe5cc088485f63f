/*
 * Resamples block by block through a staging buffer: convert() appends what libsamplerate produces
 * to stage_, hands out exactly the count asked for from its front and moves the remainder down.
 * reset() must come first, as it sizes the stage and decides whether libsamplerate or nearest()
 * does the work.
 */
#include "host/audio/rate_converter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvex::host {

RateConverter::~RateConverter() {
  if (src_ != nullptr) src_delete(src_);
}

void RateConverter::reset(double ratio, size_t max_in, size_t max_out) {
  ratio_ = ratio;
  staged_ = 0;
  last_ = 0.0f;
  // src_delete returns null, so a ratio refused below leaves src_ null and convert() falls back to
  // nearest().
  if (src_ != nullptr) src_ = src_delete(src_);
  if (src_is_valid_ratio(ratio)) {
    int error = 0;
    src_ = src_new(SRC_SINC_FASTEST, 1, &error);
  }
  // Room for one block's worth of converted samples on top of what the
  // converter's delay leaves staged.
  const size_t produced = size_t(std::ceil(double(max_in) * ratio)) + 64;
  stage_.assign(2 * std::max(produced, max_out) + 4096, 0.0f);
}

void RateConverter::convert(const float* in, size_t in_count, float* out, size_t out_count) {
  if (src_ == nullptr) {
    nearest(in, in_count, out, out_count);
    return;
  }
  SRC_DATA data{};
  data.src_ratio = ratio_;
  while (in_count > 0 && staged_ < stage_.size()) {
    data.data_in = in;
    data.input_frames = long(in_count);
    data.data_out = stage_.data() + staged_;
    data.output_frames = long(stage_.size() - staged_);
    data.end_of_input = 0;
    if (src_process(src_, &data) != 0) break;
    // Without progress in either direction, another pass would loop forever.
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
    in += data.input_frames_used;
    in_count -= size_t(data.input_frames_used);
    staged_ += size_t(data.output_frames_gen);
  }
  const size_t given = std::min(staged_, out_count);
  std::memcpy(out, stage_.data(), given * sizeof(float));
  if (given > 0) last_ = out[given - 1];
  // A shortfall is filled by holding the last sample, which avoids a jump to zero.
  std::fill(out + given, out + out_count, last_);
  staged_ -= given;
  std::memmove(stage_.data(), stage_.data() + given, staged_ * sizeof(float));
}

void RateConverter::nearest(const float* in, size_t in_count, float* out, size_t out_count) {
  if (in_count == 0) {
    std::fill(out, out + out_count, last_);
    return;
  }
  // Four samples in and eight out read indices 0, 0, 1, 1, 2, 2, 3, 3.
  for (size_t j = 0; j < out_count; ++j) out[j] = in[j * in_count / out_count];
  if (out_count > 0) last_ = out[out_count - 1];
}

}  // namespace korvex::host
