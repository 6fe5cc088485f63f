// Key material in memory: a buffer of fixed room that is wiped
// (sodium_memzero) when it is shortened, refilled or goes away, so that no
// copy of a key or a pass phrase is left behind in freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex::keytools {

class SecretBytes {
 public:
  SecretBytes() = default;
  // `size` bytes of zeros.
  explicit SecretBytes(size_t size);
  ~SecretBytes();
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  std::span<uint8_t> span() { return {bytes_.data(), size_}; }
  std::span<const uint8_t> span() const { return {bytes_.data(), size_}; }

  // Keeps the first `size` bytes (at most the room there is) and wipes the rest.
  void shrink(size_t size);
  // Wipes everything and frees the room.
  void clear();

 private:
  std::vector<uint8_t> bytes_;  // never grown once made: no stray copies
  size_t size_ = 0;
};

// Wipes a string's characters, its whole room included, and empties it.
void wipe(std::string& text);

}  // namespace korvex::keytools
