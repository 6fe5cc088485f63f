// The pool of keystroke-timing bytes kept between runs in SEEDS.SEC, the
// source of randomness of the secure-voice key generator.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "drivers/screen_toolbox.h"

namespace korvex::ui {

// 67 little-endian 16-bit words: word 0 reserved, 1-63 the pool slots, 64
// reserved, 65 the slot last written, 66 -1 once the index has wrapped.
struct SeedRecord {
  static constexpr int kWords = 67;
  static constexpr int kBytes = kWords * 2;
  static constexpr int kFirstSlot = 1;
  static constexpr int kLastSlot = 63;

  std::array<int16_t, kWords> words{};

  // Slot 1-63 of `SeedPool`; other numbers reach nothing (reads give 0).
  int16_t SeedPool(int slot) const;
  void set_SeedPool(int slot, int16_t value);
  int16_t& PoolIndex() { return words[65]; }
  int16_t PoolIndex() const { return words[65]; }
  int16_t& PoolFull() { return words[66]; }
  int16_t PoolFull() const { return words[66]; }

  // The 134-byte file form. Parsing takes whatever the bytes hold; a short
  // text leaves the missing words 0 and extra bytes are ignored.
  std::string serialise() const;
  static SeedRecord parse(const std::string& bytes);
};

// Moves `PoolIndex` to the next slot: after 63 (or from any value outside
// the slots, as a file may hold anything) it starts again at 1 and
// `PoolFull` becomes -1.
void advance_pool_index(SeedRecord& seeds);

// Called for every keystroke that contributes randomness: advances the index
// and stores the keyboard poll counter in that slot.
void feed_seed(SeedRecord& seeds, drivers::Toolbox& tb);

}  // namespace korvex::ui
