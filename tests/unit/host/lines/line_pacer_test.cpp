#include "host/lines/line_pacer.h"

#include <gtest/gtest.h>

namespace korvex::host {
namespace {

using namespace std::chrono_literals;
using Clock = LinePacer::Clock;

TEST(LinePacer, CarriesBaudOverTenBytesASecond) {
  const Clock::time_point t0 = Clock::time_point{} + 1h;
  for (uint32_t baud : {300u, 9600u, 19200u, 57600u, 115200u}) {
    LinePacer pacer;
    pacer.start(baud, true, t0);
    EXPECT_EQ(pacer.allowance(t0), 0u) << baud;
    // Taking what is allowed every millisecond for ten seconds.
    size_t carried = 0;
    for (auto t = t0; t <= t0 + 10s; t += 1ms) {
      size_t n = pacer.allowance(t);
      pacer.take(n, t);
      carried += n;
    }
    EXPECT_NEAR(double(carried), baud, baud * 0.001 + 1) << baud;
  }
}

TEST(LinePacer, AnIdleLineSavesUpOnlyAFewMilliseconds) {
  const Clock::time_point t0 = Clock::time_point{} + 1h;
  LinePacer pacer;
  pacer.start(115200, true, t0);
  // 4 ms at 11520 bytes a second, however long it was idle.
  EXPECT_EQ(pacer.allowance(t0 + 10s), 46u);
  pacer.take(46, t0 + 10s);
  EXPECT_EQ(pacer.allowance(t0 + 10s), 0u);
  EXPECT_GT(pacer.next_due(), t0 + 10s);
  EXPECT_LE(pacer.next_due(), t0 + 10s + 100us);
  // At a slow speed the saving is two bytes.
  pacer.start(300, true, t0);
  EXPECT_EQ(pacer.allowance(t0 + 1h), 2u);
}

TEST(LinePacer, UnpacedCarriesEverythingAtOnce) {
  LinePacer pacer;
  pacer.start(300, false, Clock::now());
  EXPECT_GT(pacer.allowance(Clock::now()), 1u << 30);
  pacer.take(1 << 20, Clock::now());
  EXPECT_GT(pacer.allowance(Clock::now()), 1u << 30);
}

}  // namespace
}  // namespace korvex::host
