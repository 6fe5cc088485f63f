/*
 * Turns sampling rates into timer divisors and in-band commands, clamping this side's own rate
 * first.
 */
#include "voice/voice_rates.h"

#include <algorithm>

namespace korvex::voice {

int usable_rate(int rate) {
  return std::clamp(rate, kMinSampleRate, kMaxSampleRate);
}

uint16_t timer_divisor(int rate) {
  // The clamp keeps the quotient between 59 and 397, so it fits 16 bits.
  return uint16_t(kDivisorClock / uint32_t(usable_rate(rate)));
}

std::string rate_offer(int rate) {
  return "\x1b[1;" + std::to_string(usable_rate(rate) / 100) + "V";
}

std::string voice_request(int rate) {
  return "\x1b[0V " + rate_offer(rate);
}

OfferOutcome take_offer(int own_rate, int p2) {
  const int64_t offered = int64_t(p2) * 100;
  if (offered < kMinSampleRate) return {false, 0};
  // Own rate 8050 against P2 = 80 gives 8000.
  return {true, int(std::min<int64_t>(usable_rate(own_rate), offered))};
}

}  // namespace korvex::voice
