/*
 * Holds secrets in a vector that is zeroed before its memory is released; moves hand the buffer
 * over and leave the source empty.
 */
#include "secret_bytes.h"

#include <sodium.h>

#include <utility>

namespace korvex::keytools {

SecretBytes::SecretBytes(size_t size) : bytes_(size), size_(size) {}

SecretBytes::~SecretBytes() {
  clear();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {
  other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // Must precede the move, which would release the old buffer unwiped.
    clear();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::shrink(size_t size) {
  if (size >= size_) return;
  // The vector keeps its length, so nothing is reallocated: shrinking 32 to 20 zeroes the last 12
  // bytes and lowers only size_.
  sodium_memzero(bytes_.data() + size, bytes_.size() - size);
  size_ = size;
}

void SecretBytes::clear() {
  if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
  bytes_.clear();
  bytes_.shrink_to_fit();
  size_ = 0;
}

void wipe(std::string& text) {
  // Growing within the room already there moves nothing.
  text.resize(text.capacity());
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace korvex::keytools
