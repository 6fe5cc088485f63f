// What the fuzz targets share: a check that ends the run naming the broken
// property, and a reader that takes the fields of an input from its front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvex::fuzz {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

// Like assert, but also in optimised builds.
#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::korvex::fuzz::check_failed(#condition, __FILE__, __LINE__))

// The input as a sequence of fields. Past the end every field reads as zero
// or empty, so that any input is a complete one.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t left() const { return size_ - at_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to `count` bytes.
  std::string take(size_t count) {
    const size_t n = count < left() ? count : left();
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }
  std::string rest() { return take(left()); }
  // The bytes up to the next `end` (which is dropped), or the rest.
  std::string until(char end) {
    std::string text;
    while (at_ < size_) {
      const char c = char(data_[at_++]);
      if (c == end) break;
      text += c;
    }
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace korvex::fuzz
