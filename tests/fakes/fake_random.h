// A random source for tests: deterministic bytes, settable. Queued bytes
// come first; after them a counter gives `next`, `next + 1`, ...
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "machine/random_source.h"

namespace korvex::fakes {

class FakeRandom : public machine::RandomSource {
 public:
  void random_bytes(std::span<uint8_t> buffer) override {
    ++calls;
    for (uint8_t& b : buffer) {
      if (!queued.empty()) {
        b = queued.front();
        queued.pop_front();
      } else {
        b = next++;
      }
    }
  }
  void queue(const std::vector<uint8_t>& bytes) {
    queued.insert(queued.end(), bytes.begin(), bytes.end());
  }

  std::deque<uint8_t> queued;
  uint8_t next = 0xA0;
  int calls = 0;
};

}  // namespace korvex::fakes
