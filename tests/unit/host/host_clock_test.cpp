/*
 * Compares HostClock with direct readings of the system's wall clock and monotonic clock, allowing
 * for the time that passes between the two readings.
 */
#include "host/host_clock.h"

#include <gtest/gtest.h>
#include <time.h>

namespace korvex::host {
namespace {

TEST(HostClock, LocalTimeIsTheHostsLocalTime) {
  HostClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_t now = time(nullptr);
    tm want{};
    localtime_r(&now, &want);
    machine::LocalTime got = clock.local_time();
    // A clock whose minute is simply wrong is skipped here too, and ends at the failure below
    // after three attempts.
    if (got.minute != want.tm_min) continue;  // the minute turned in between
    EXPECT_EQ(got.year, want.tm_year + 1900);
    EXPECT_EQ(got.month, want.tm_mon + 1);
    EXPECT_EQ(got.day, want.tm_mday);
    EXPECT_EQ(got.weekday, want.tm_wday);
    EXPECT_EQ(got.hour, want.tm_hour);
    EXPECT_GE(got.hundredths, 0);
    EXPECT_LT(got.hundredths, 100);
    return;
  }
  FAIL() << "the minute kept changing";
}

TEST(HostClock, MonotonicMillisecondsFollowTheMonotonicClock) {
  HostClock clock;
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  int64_t ms = clock.monotonic_ms();
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &after);
  // Both bounds drop the fraction of a millisecond, so a clock that rounds down always lies
  // between them, even when all three readings share one millisecond.
  EXPECT_GE(ms, int64_t(before.tv_sec) * 1000 + before.tv_nsec / 1'000'000);
  EXPECT_LE(ms, int64_t(after.tv_sec) * 1000 + after.tv_nsec / 1'000'000);
}

}  // namespace
}  // namespace korvex::host
