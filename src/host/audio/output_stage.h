// The analogue side of a card's DAC, at the tick rate: the output is
// AC-coupled (a first-order high-pass, so that a level held anywhere in
// 0..255 settles to silence instead of pushing the speaker off centre), then
// smoothed by the reconstruction low-pass (a second-order Butterworth), so
// that the one-bit codec's staircase of levels becomes listenable sound.
#pragma once

#include <cstdint>

namespace korvex::host {

// Corner of the AC coupling.
constexpr double kHighPassHz = 20.0;
// Corner of the reconstruction filter, as a fraction of the tick rate (its
// Nyquist frequency is 0.5).
constexpr double kReconstructionFraction = 0.4;

class OutputStage {
 public:
  // Filters for tick_rate samples a second, at rest on the middle level 128.
  void reset(double tick_rate);
  // The sound of one tick at `level`, about -1..1.
  float next(uint8_t level);

 private:
  double hp_gain_ = 1.0;  // RC / (RC + dt)
  double hp_in_ = 0.0;    // last input, last output
  double hp_out_ = 0.0;
  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double z1_ = 0.0, z2_ = 0.0;  // transposed direct form II
};

}  // namespace korvex::host
