// The sampling rates of a voice session: the range both sides accept, the
// timer divisor of a rate, the in-band rate offer and the request, and how
// an offer from the peer changes the rate in use.
//
// On the line a rate travels as r = rate / 100 in decimal, without spaces or
// leading zeros: ESC "[1;" r "V". Each side sends one offer and takes the
// lower of its own rate and the one offered, so both end at the lower rate,
// rounded down to hundreds by the offer.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::voice {

constexpr int kMinSampleRate = 3000;
constexpr int kMaxSampleRate = 20000;
// The timer divisor of a rate is this / rate, e.g. 149 for 8000.
constexpr uint32_t kDivisorClock = 1193000;
// The divisor the welcome sample was recorded at (about 8008 samples a second).
constexpr uint16_t kWelcomeDivisor = 149;

// The rate a side works at: its ActiveSampleRate brought into 3000 - 20000.
// The set-up and Alt-U allow nothing else, but a configuration file can hold
// any number, and a rate of 0 would divide by zero.
int usable_rate(int rate);

// 1193000 / usable_rate(rate), in 32 bits.
uint16_t timer_divisor(int rate);

// ESC "[1;" r "V" for the side's rate.
std::string rate_offer(int rate);
// Alt-V's request: ESC "[0V " and the rate offer.
std::string voice_request(int rate);
constexpr const char* kListenCommand = "\x1b[2V";
constexpr const char* kEndCommand = "\x1b[3V";

// The peer's offer of P2: P2 x 100 samples a second, computed without
// overflow whatever P2 is.
//
// An offer below 3000 (P2 of 0 included) is refused: the rate in use stays
// as it is, and so does the session. Taking it would run the sample clock
// outside the accepted range (or divide by zero); clamping it to 3000 would
// leave the two sides at different rates, since the peer works at what it
// offered. An offer above 20000 can only be above this side's rate, so it
// is accepted and leaves the rate unchanged.
struct OfferOutcome {
  bool accepted = false;
  int rate = 0;  // accepted: the rate to use from now on
};
OfferOutcome take_offer(int own_rate, int p2);

}  // namespace korvex::voice
