/*
 * Turns DAC levels into sound one tick at a time, through a high-pass and then a low-pass. Both
 * filters keep state between calls, so reset() comes before a new stream or tick rate.
 */
#include "host/audio/output_stage.h"

#include <cmath>
#include <numbers>

namespace korvex::host {

void OutputStage::reset(double tick_rate) {
  const double dt = 1.0 / tick_rate;
  const double rc = 1.0 / (2.0 * std::numbers::pi * kHighPassHz);
  hp_gain_ = rc / (rc + dt);
  hp_in_ = hp_out_ = 0.0;

  // Bilinear transform of the analogue Butterworth, pre-warped to the corner.
  const double k = std::tan(std::numbers::pi * kReconstructionFraction);
  const double q = std::numbers::sqrt2 / 2.0;
  const double norm = 1.0 / (1.0 + k / q + k * k);
  b0_ = k * k * norm;
  b1_ = 2.0 * b0_;
  b2_ = b0_;
  a1_ = 2.0 * (k * k - 1.0) * norm;
  a2_ = (1.0 - k / q + k * k) * norm;
  z1_ = z2_ = 0.0;
}

float OutputStage::next(uint8_t level) {
  // Level 128 maps to 0, 0 to -1 and 255 to about 0.992.
  const double x = (double(level) - 128.0) / 128.0;
  hp_out_ = hp_gain_ * (hp_out_ + x - hp_in_);
  hp_in_ = x;
  if (std::fabs(hp_out_) < 1e-30) hp_out_ = 0.0;  // a held level: no denormals
  const double y = b0_ * hp_out_ + z1_;
  z1_ = b1_ * hp_out_ - a1_ * y + z2_;
  z2_ = b2_ * hp_out_ - a2_ * y;
  return float(y);
}

}  // namespace korvex::host
