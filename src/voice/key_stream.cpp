/*
 * Both generators walk two indices down a ring of bytes, adding one element into the other modulo
 * 256. They change their input in place, so a second call with the same object starts from a
 * different state.
 */
#include "voice/key_stream.h"

namespace korvex::voice {

namespace {

constexpr int kPoolSlots = ui::SeedRecord::kLastSlot;  // slots 1 ... 63

int down_one(int index, int wrap_to) {
  return index - 1 == 0 ? wrap_to : index - 1;
}

int lag_of(size_t length) {
  if (length == 31) return 13;
  if (length == 23) return 9;
  return 4;
}

}  // namespace

std::vector<uint8_t> random_key_bytes(ui::SeedRecord& seeds, int32_t tenths_since_midnight,
                                      int count) {
  int j = 3;
  int i = kPoolSlots;
  ui::advance_pool_index(seeds);
  auto step = [&] {
    seeds.set_SeedPool(j, int16_t((seeds.SeedPool(i) + seeds.SeedPool(j)) & 0xFF));
    i = down_one(i, kPoolSlots);
    j = down_one(j, kPoolSlots);
  };
  for (int32_t n = tenths_since_midnight & 4095; n > 0; --n) step();
  std::vector<uint8_t> out;
  for (int k = 0; k < count; ++k) {
    step();
    // The step has already moved j, so this is not the slot just written: without stirring, the
    // first step writes slot 3 and slot 2 is taken.
    out.push_back(uint8_t(seeds.SeedPool(j) & 0xFF));
  }
  return out;
}

KeyStream expand_key_stream(std::vector<uint8_t>& key) {
  KeyStream stream{};
  const int k = int(key.size());
  if (k == 0) return stream;
  // S[1 ... K] is key[0 ... K-1].
  int a = k;
  // Keeps the index inside a key shorter than its lag: 2 bytes give b = 2, not 4.
  int b = lag_of(key.size()) > k ? k : lag_of(key.size());
  auto s = [&](int index) -> uint8_t& { return key[size_t(index - 1)]; };
  auto step = [&] {
    s(b) = uint8_t(s(a) + s(b));
    a = down_one(a, k);
    b = down_one(b, k);
  };
  // The count is fixed before the steps alter s(k): a last byte of 10 gives 265 steps.
  for (int n = s(k) + 255; n > 0; --n) step();
  for (int n = 0; n < kKeyStreamLength; ++n) {
    step();
    stream[size_t(n)] = s(b);
  }
  return stream;
}

}  // namespace korvex::voice
