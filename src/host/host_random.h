// The machine's random source on Linux: the kernel's random pool.
#pragma once

#include "machine/random_source.h"

namespace korvex::host {

class HostRandom : public machine::RandomSource {
 public:
  // getrandom(2), which waits only until the pool was first seeded at boot.
  // A kernel that does not answer ends the program with an exception rather
  // than hand out a guessable key.
  void random_bytes(std::span<uint8_t> buffer) override;
};

}  // namespace korvex::host
