/*
 * Keeps the seed pool as a ring of slots and converts the whole record to and from bytes.
 * feed_seed advances PoolIndex before it writes, so the index names the newest slot.
 */
#include "ui/seed_pool.h"

namespace korvex::ui {

namespace {
bool is_slot(int slot) {
  return slot >= SeedRecord::kFirstSlot && slot <= SeedRecord::kLastSlot;
}
}  // namespace

int16_t SeedRecord::SeedPool(int slot) const {
  return is_slot(slot) ? words[slot] : 0;
}

void SeedRecord::set_SeedPool(int slot, int16_t value) {
  if (is_slot(slot)) words[slot] = value;
}

std::string SeedRecord::serialise() const {
  std::string bytes(kBytes, '\0');
  for (int i = 0; i < kWords; ++i) {
    const auto word = uint16_t(words[i]);
    bytes[i * 2] = char(word & 0xFF);
    bytes[i * 2 + 1] = char(word >> 8);
  }
  return bytes;
}

SeedRecord SeedRecord::parse(const std::string& bytes) {
  SeedRecord record;
  for (int i = 0; i < kWords && size_t(i * 2 + 1) < bytes.size(); ++i) {
    // The uint8_t casts stop sign extension: bytes 80 01 (hex) give 0x0180, where a negative low
    // byte would overwrite the high one.
    record.words[i] = int16_t(uint8_t(bytes[i * 2]) | uint8_t(bytes[i * 2 + 1]) << 8);
  }
  return record;
}

void advance_pool_index(SeedRecord& seeds) {
  // The sum is an int, so a stored 32767 becomes 32768 and restarts the ring.
  const int next = seeds.PoolIndex() + 1;
  if (is_slot(next)) {
    seeds.PoolIndex() = int16_t(next);
  } else {
    seeds.PoolIndex() = SeedRecord::kFirstSlot;
    seeds.PoolFull() = -1;
  }
}

void feed_seed(SeedRecord& seeds, drivers::Toolbox& tb) {
  advance_pool_index(seeds);
  seeds.set_SeedPool(seeds.PoolIndex(), tb.keyboard_poll(1));
}

}  // namespace korvex::ui
