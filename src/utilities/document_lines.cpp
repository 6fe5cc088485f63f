/*
 * Serves a file's text line by line from a window of up to 4096 bytes, which byte_at refills at
 * whatever position is asked for. next moves position_ past the line end it consumed, so position_
 * marks the start of the following line. Once a read fails, broken_ ends the text for good, even
 * after a seek back.
 */
#include "utilities/document_lines.h"

namespace korvex::utilities {

namespace {
constexpr int kReadSize = 4096;
constexpr int kEndOfText = 0x1A;
}  // namespace

void DocumentLines::seek(int64_t position) {
  position_ = position < 1 ? 1 : position;
}

int DocumentLines::byte_at(int64_t position) {
  const int64_t end = buffer_start_ + int64_t(buffer_.size());
  if (position < buffer_start_ || position >= end) {
    if (broken_) return -1;
    if (!dos_.read_bytes(file_, position, kReadSize, buffer_)) {
      broken_ = true;
      buffer_.clear();
      return -1;
    }
    buffer_start_ = position;
    if (buffer_.empty()) return -1;
  }
  const int c = uint8_t(buffer_[size_t(position - buffer_start_)]);
  return c == kEndOfText ? -1 : c;
}

bool DocumentLines::at_end() {
  return byte_at(position_) < 0;
}

bool DocumentLines::next(std::string& line) {
  line.clear();
  int c = byte_at(position_);
  if (c < 0) return false;
  // A line of exactly 255 characters still has its CR LF consumed below, so no empty line follows
  // it.
  while (c >= 0 && c != '\r' && c != '\n' && line.size() < kMaxLineLength) {
    line += char(c);
    c = byte_at(++position_);
  }
  if (c == '\r') {
    if (byte_at(++position_) == '\n') ++position_;
  } else if (c == '\n') {
    ++position_;
  }
  return true;
}

}  // namespace korvex::utilities
