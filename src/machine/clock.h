// The clocks: the DOS time of day and date and the CMOS real-time clock, both
// from the host's local time, and a monotonic base for every deadline.
#pragma once

#include <cstdint>

namespace korvex::machine {

struct LocalTime {
  int year = 1980;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int weekday = 2;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime local_time() = 0;
  // Milliseconds on a clock that never jumps (not even at midnight).
  virtual int64_t monotonic_ms() = 0;
};

// A CMOS real-time-clock register (0 seconds, 2 minutes, 4 hours, 6 weekday,
// 7 day, 8 month, 9 year) in BCD, as read through ports 0x70/0x71.
uint8_t cmos_register(const LocalTime& time, uint8_t reg);

}  // namespace korvex::machine
