/*
 * Fills a buffer with bytes cut from std::random_device words.
 */
#include "machine/random_source.h"

#include <random>

namespace korvex::machine {

void DeviceRandom::random_bytes(std::span<uint8_t> buffer) {
  std::random_device device;
  size_t at = 0;
  while (at < buffer.size()) {
    uint32_t word = device();
    // The inner size test drops leftover bytes: 6 bytes take two words.
    for (int i = 0; i < 4 && at < buffer.size(); ++i, word >>= 8) buffer[at++] = uint8_t(word);
  }
}

}  // namespace korvex::machine
