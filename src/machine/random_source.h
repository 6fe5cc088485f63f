// Random bytes from the operating system, for secrets that must not be
// guessed (the session keys of secure voice).
#pragma once

#include <cstdint>
#include <span>

namespace korvex::machine {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills the buffer with unpredictable bytes.
  virtual void random_bytes(std::span<uint8_t> buffer) = 0;
};

// The standard library's non-deterministic source: what a machine uses when
// its host gives it no source of its own.
class DeviceRandom : public RandomSource {
 public:
  void random_bytes(std::span<uint8_t> buffer) override;
};

}  // namespace korvex::machine
