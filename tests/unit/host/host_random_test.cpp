#include "host/host_random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace korvex::host {
namespace {

// Bytes from the kernel: every buffer filled whole, no two alike, and every
// byte value about as often as the others over a large sample.
TEST(HostRandom, FillsEveryByteUnpredictably) {
  HostRandom random;
  std::vector<uint8_t> a(31), b(31);
  random.random_bytes(a);
  random.random_bytes(b);
  EXPECT_NE(a, b);
  std::vector<uint8_t> large(256 * 400, 0);
  random.random_bytes(large);
  std::array<int, 256> counts{};
  for (uint8_t v : large) ++counts[v];
  for (int v = 0; v < 256; ++v) {
    // 400 expected; a value outside 250 ... 550 is beyond 7 standard
    // deviations.
    EXPECT_GT(counts[size_t(v)], 250) << v;
    EXPECT_LT(counts[size_t(v)], 550) << v;
  }
  std::vector<uint8_t> none;
  random.random_bytes(none);
}

}  // namespace
}  // namespace korvex::host
