#include "host/lines/escape_detector.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::host {
namespace {

using namespace std::chrono_literals;
using Clock = EscapeDetector::Clock;

// A script of bytes the program sends: each step waits `after_ms` of line
// time, then sends the text (byte by byte at once); "!" marks where the
// escape must have happened, "." where it must not (yet).
struct Step {
  int after_ms;
  const char* text;
};
struct EscapeCase {
  const char* name;
  std::vector<Step> steps;
  bool escapes;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, FollowTheGuardTimes) {
  const EscapeCase& c = GetParam();
  HayesSettings settings;  // guard 1000 ms, "+"
  EscapeDetector detector;
  Clock::time_point now = Clock::time_point{} + 1h;
  detector.restart(now);
  bool escaped = false;
  for (const Step& step : c.steps) {
    // Time passes in small steps, as the worker's timer would see it.
    for (int ms = 0; ms < step.after_ms; ++ms) {
      now += 1ms;
      escaped = escaped || detector.fires(now);
    }
    for (const char* p = step.text; *p; ++p) detector.sent(uint8_t(*p), now, settings);
  }
  for (int ms = 0; ms < 3000; ++ms) {
    now += 1ms;
    escaped = escaped || detector.fires(now);
  }
  EXPECT_EQ(escaped, c.escapes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Escapes,
    ::testing::Values(
        EscapeCase{"guarded", {{1000, "+++"}}, true},
        EscapeCase{"spread within the guard", {{1100, "+"}, {900, "+"}, {900, "+"}}, true},
        EscapeCase{"no silence before", {{999, "+++"}}, false},
        EscapeCase{"data right before", {{2000, "x+++"}}, false},
        EscapeCase{"data right after", {{1000, "+++"}, {999, "x"}}, false},
        EscapeCase{"four", {{1000, "++++"}}, false},
        EscapeCase{"too slow between", {{1000, "++"}, {1000, "+"}}, false},
        EscapeCase{"second try after spoiling", {{1000, "+++x"}, {1000, "+++"}}, true},
        EscapeCase{"other character", {{1000, "---"}}, false}));

TEST(EscapeDetector, TakesItsGuardAndCharacterFromTheRegisters) {
  HayesSettings settings;
  settings.s[12] = 5;  // 100 ms
  settings.s[2] = '#';
  EscapeDetector detector;
  Clock::time_point now = Clock::time_point{} + 1h;
  detector.restart(now);
  now += 100ms;
  for (char c : std::string("###")) detector.sent(uint8_t(c), now, settings);
  ASSERT_TRUE(detector.due());
  EXPECT_EQ(*detector.due(), now + 100ms);
  EXPECT_FALSE(detector.fires(now + 99ms));
  EXPECT_TRUE(detector.fires(now + 100ms));
  EXPECT_FALSE(detector.fires(now + 200ms));  // once
  // An escape character above 127 switches the escape off.
  settings.s[2] = 200;
  now += 1s;
  for (int i = 0; i < 3; ++i) detector.sent(200, now, settings);
  EXPECT_FALSE(detector.due());
}

}  // namespace
}  // namespace korvex::host
