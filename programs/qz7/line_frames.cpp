/*
 * Builds the line's frames and finds them again among incoming bytes. FrameReader gathers bytes in
 * feed() and offers a frame from next(); the caller tests it and answers with accept() or
 * reject(). Without an answer, next() offers the same frame again, because start_ still stands on
 * its marker.
 */
#include "line_frames.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace korvex::qz7 {
namespace {

// The body range of each kind; false for a kind this program does not know.
bool body_range(uint8_t kind, size_t& low, size_t& high) {
  // Any byte may be cast to FrameKind, whose underlying type is uint8_t; an unknown one matches no
  // case and falls through to false.
  switch (FrameKind(kind)) {
    case FrameKind::hello:
      low = high = kHelloBodyBytes;
      return true;
    case FrameKind::confirm:
      low = high = kConfirmBodyBytes;
      return true;
    case FrameKind::different_key:
      low = high = kDifferentKeyBodyBytes;
      return true;
    case FrameKind::sealed:
      low = kMinSealedBodyBytes;
      high = 255;
      return true;
  }
  return false;
}

void check_of(const uint8_t* data, size_t n, uint8_t out[kFrameCheckBytes]) {
  uint8_t hash[crypto_generichash_BYTES_MIN];
  crypto_generichash(hash, sizeof hash, data, n, nullptr, 0);
  std::memcpy(out, hash, kFrameCheckBytes);
}

}  // namespace

std::vector<uint8_t> make_frame(FrameKind kind, std::span<const uint8_t> body) {
  // The length field is one byte, so the body may hold at most 255 bytes.
  std::vector<uint8_t> frame{kMarker0, kMarker1, uint8_t(kind), uint8_t(body.size())};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::vector<uint8_t> make_checked_frame(FrameKind kind, std::span<const uint8_t> body) {
  std::vector<uint8_t> frame = make_frame(kind, body);
  // Set before hashing, because the check covers the header too: a 32-byte tag gives length 36.
  frame[3] = uint8_t(body.size() + kFrameCheckBytes);  // the check is part of the body
  uint8_t check[kFrameCheckBytes];
  check_of(frame.data(), frame.size(), check);
  frame.insert(frame.end(), check, check + kFrameCheckBytes);
  return frame;
}

bool frame_check_holds(std::span<const uint8_t> frame) {
  if (frame.size() < kFrameHeaderBytes + kFrameCheckBytes) return false;
  uint8_t check[kFrameCheckBytes];
  check_of(frame.data(), frame.size() - kFrameCheckBytes, check);
  return std::memcmp(check, frame.data() + frame.size() - kFrameCheckBytes, kFrameCheckBytes) == 0;
}

void FrameReader::feed(const uint8_t* data, size_t n) {
  // Consumed bytes are dropped only once they make up half the buffer, which keeps the moving
  // cheap. Spans from next() point into buffer_, so none may be used after feed().
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + long(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + n);
}

std::span<const uint8_t> FrameReader::next() {
  offered_ = 0;
  while (start_ < buffer_.size()) {
    const uint8_t* begin = buffer_.data() + start_;
    const size_t left = buffer_.size() - start_;
    const uint8_t* marker = static_cast<const uint8_t*>(std::memchr(begin, kMarker0, left));
    if (marker == nullptr) {
      skipped_ += left;
      start_ = buffer_.size();
      break;
    }
    skipped_ += size_t(marker - begin);
    start_ += size_t(marker - begin);
    const size_t have = buffer_.size() - start_;
    if (have < 2) break;
    if (marker[1] != kMarker1) {
      // Only one byte is passed over: in A7 A7 5C the second A7 may begin a real frame.
      ++skipped_;
      ++start_;
      continue;
    }
    if (have < kFrameHeaderBytes) break;
    size_t low = 0;
    size_t high = 0;
    if (!body_range(marker[2], low, high) || marker[3] < low || marker[3] > high) {
      ++skipped_;
      ++start_;
      continue;
    }
    const size_t length = kFrameHeaderBytes + marker[3];
    // start_ stays on the marker until the rest arrives; a sealed body of 25 bytes needs 29 in
    // all.
    if (have < length) break;
    offered_ = length;
    return {marker, length};
  }
  return {};
}

void FrameReader::accept() {
  start_ += offered_;
  offered_ = 0;
}

void FrameReader::reject() {
  if (offered_ == 0) return;
  ++skipped_;
  ++start_;
  offered_ = 0;
}

}  // namespace korvex::qz7
