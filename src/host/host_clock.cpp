/*
 * Reads the system clocks through POSIX calls: wall-clock time broken down into local calendar
 * fields, and a millisecond count that does not jump when the wall clock is set.
 */
#include "host/host_clock.h"

#include <time.h>

namespace korvex::host {

machine::LocalTime HostClock::local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  machine::LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.weekday = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  // Rounds down: 987,654,321 ns gives 98.
  t.hundredths = int(now.tv_nsec / 10'000'000);
  return t;
}

int64_t HostClock::monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace korvex::host
