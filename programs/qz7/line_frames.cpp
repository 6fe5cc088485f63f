/*
 * Builds the frames that go out on the line and picks frames out of the bytes that come in. The
 * reader works over one growing buffer: feed() appends, next() offers the first whole frame of the
 * right shape not yet refused, and the caller answers with accept() or reject() before asking
 * again. Positions kept between calls are offsets into that buffer, so they move together when
 * feed() drops the used front. A span from next() points into the buffer and holds until the next
 * feed().
 */
#include "line_frames.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace korvex::qz7 {
namespace {

// The body range of each kind; false for a kind this program does not know.
bool body_range(uint8_t kind, size_t& low, size_t& high) {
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
  // BLAKE2b mixes the digest length into its result, so the 4 bytes kept depend on asking for this
  // length: another one would give checks the other side refuses.
  crypto_generichash(hash, sizeof hash, data, n, nullptr, 0);
  std::memcpy(out, hash, kFrameCheckBytes);
}

}  // namespace

std::vector<uint8_t> make_frame(FrameKind kind, std::span<const uint8_t> body) {
  std::vector<uint8_t> frame{kMarker0, kMarker1, uint8_t(kind), uint8_t(body.size())};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::vector<uint8_t> make_checked_frame(FrameKind kind, std::span<const uint8_t> body) {
  std::vector<uint8_t> frame = make_frame(kind, body);
  // The length must count the check before the hash is taken, since the check covers the header
  // too. An empty different_key body gives A7 5C 03 04 and then 4 check bytes, 8 in all.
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
  // The used front is dropped only once it is half the buffer, which keeps the moving of bytes
  // cheap.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + long(start_));
    // No refused place lies before start_, so this cannot wrap.
    for (size_t& at : refused_) at -= start_;
    offered_at_ -= std::min(offered_at_, start_);
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + n);
}

FrameReader::Found FrameReader::find(size_t& at, size_t& length) const {
  while (at < buffer_.size()) {
    const uint8_t* begin = buffer_.data() + at;
    const uint8_t* marker =
        static_cast<const uint8_t*>(std::memchr(begin, kMarker0, buffer_.size() - at));
    if (marker == nullptr) {
      at = buffer_.size();
      return Found::none;
    }
    at += size_t(marker - begin);
    const size_t have = buffer_.size() - at;
    if (have < 2) return Found::partial;
    if (marker[1] != kMarker1) {
      ++at;
      continue;
    }
    if (have < kFrameHeaderBytes) return Found::partial;
    size_t low = 0;
    size_t high = 0;
    if (!body_range(marker[2], low, high) || marker[3] < low || marker[3] > high) {
      ++at;
      continue;
    }
    length = kFrameHeaderBytes + marker[3];
    return have >= length ? Found::whole : Found::partial;
  }
  return Found::none;
}

bool FrameReader::refused(size_t at) const {
  return std::binary_search(refused_.begin(), refused_.end(), at);
}

std::span<const uint8_t> FrameReader::next() {
  offered_ = 0;
  size_t length = 0;
  for (;;) {
    size_t at = start_;
    const Found head = find(at, length);
    skipped_ += at - start_;
    start_ = at;
    refused_.erase(refused_.begin(), std::lower_bound(refused_.begin(), refused_.end(), start_));
    if (head == Found::none) return {};
    if (head == Found::whole && refused(start_)) {
      // Offered before, beyond an earlier head, and refused then.
      ++skipped_;
      ++start_;
      continue;
    }
    if (head == Found::whole) {
      offered_at_ = start_;
      offered_ = length;
      return {buffer_.data() + start_, length};
    }
    break;
  }
  // The head is not whole yet: a whole frame after it need not wait.
  for (size_t at = start_ + 1;; ++at) {
    const Found beyond = find(at, length);
    if (beyond == Found::none) return {};
    if (beyond == Found::whole && !refused(at)) {
      offered_at_ = at;
      offered_ = length;
      return {buffer_.data() + at, length};
    }
  }
}

void FrameReader::accept() {
  if (offered_ == 0) return;
  skipped_ += offered_at_ - start_;
  start_ = offered_at_ + offered_;
  offered_ = 0;
  // A refused place lies either before the frame now taken or inside it, since a frame still
  // unfinished at the refusal reached past it: start_ is beyond them all.
  refused_.clear();
}

void FrameReader::reject() {
  if (offered_ == 0) return;
  // A refused head costs only its first byte, so that a frame inside it can still be found. A
  // frame beyond an unfinished head is only remembered, because that head may yet turn out to be
  // real.
  if (offered_at_ == start_) {
    ++skipped_;
    ++start_;
  } else {
    refused_.insert(std::lower_bound(refused_.begin(), refused_.end(), offered_at_), offered_at_);
  }
  offered_ = 0;
}

}  // namespace korvex::qz7
