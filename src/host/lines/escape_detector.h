// The Hayes escape to command mode while online: a guard time of silence,
// three escape characters (S2, "+") less than a guard time apart, and a
// guard time of silence again. The characters themselves are data and go
// to the far side.
//
// It sees the program's bytes at the moment the modem takes them and keeps
// its own deadline, so nothing on the receive side (a program that does not
// read) holds it up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "host/lines/hayes_commands.h"

namespace korvex::host {

class EscapeDetector {
 public:
  using Clock = std::chrono::steady_clock;

  // The call starts, or the modem goes back online: the guard time before a
  // first escape character counts from now.
  void restart(Clock::time_point now) {
    last_byte_ = now;
    pluses_ = 0;
    armed_ = false;
  }

  // A byte from the program while online.
  void sent(uint8_t byte, Clock::time_point now, const HayesSettings& settings) {
    auto guard = std::chrono::milliseconds(settings.guard_ms());
    bool escape_char = settings.escape_char() <= 127 && byte == settings.escape_char();
    if (!escape_char) {
      pluses_ = 0;
    } else if (pluses_ >= 1 && pluses_ < 3 && now - last_plus_ < guard) {
      ++pluses_;
    } else if (pluses_ == 3) {
      pluses_ = 0;  // a fourth one spoils the escape
    } else {
      // A first one counts only after the guard time of silence.
      pluses_ = now - last_byte_ >= guard ? 1 : 0;
    }
    if (pluses_ > 0) last_plus_ = now;
    armed_ = pluses_ == 3;
    if (armed_) due_ = now + guard;
    last_byte_ = now;
  }

  // When the escape takes effect unless another byte comes first.
  std::optional<Clock::time_point> due() const {
    return armed_ ? std::optional<Clock::time_point>(due_) : std::nullopt;
  }

  // True, once, when the guard time after the third character has passed.
  bool fires(Clock::time_point now) {
    if (!armed_ || now < due_) return false;
    armed_ = false;
    pluses_ = 0;
    return true;
  }

 private:
  Clock::time_point last_byte_{};
  Clock::time_point last_plus_{};
  int pluses_ = 0;
  // When armed: the escape's moment (a flag beside it rather than an
  // optional, which GCC 12 takes for uninitialised when optimising).
  bool armed_ = false;
  Clock::time_point due_{};
};

}  // namespace korvex::host
