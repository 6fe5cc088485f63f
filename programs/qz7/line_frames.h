// How qz7's messages travel on the serial line, and how they are found again
// in a byte stream that may hold other bytes before and between them (the
// far terminal's last words, line noise, a message cut short).
//
// Every frame, bytes in order:
//   0-1  marker 0xA7 0x5C
//   2    kind (FrameKind)
//   3    n, the number of body bytes that follow (each kind has its range)
//   4..  body, n bytes
// The handshake kinds end their body with a 4-byte check (the first bytes
// of BLAKE2b over everything before it), so that noise is not taken for
// them; a sealed packet is checked by its authentication tag instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvex::qz7 {

constexpr uint8_t kMarker0 = 0xA7;
constexpr uint8_t kMarker1 = 0x5C;
constexpr size_t kFrameHeaderBytes = 4;
constexpr size_t kFrameCheckBytes = 4;
constexpr size_t kMaxFrameBytes = kFrameHeaderBytes + 255;

enum class FrameKind : uint8_t {
  hello = 0x01,          // a handshake message (cpace_handshake.h)
  confirm = 0x02,        // a key-confirmation tag
  different_key = 0x03,  // "your tag did not check": a different key or a damaged line
  sealed = 0x10,         // a sealed packet (sealed_packets.h)
};

// Body sizes of the fixed-size kinds, check included.
constexpr size_t kHelloBodyBytes = 38 + kFrameCheckBytes;
constexpr size_t kConfirmBodyBytes = 32 + kFrameCheckBytes;
constexpr size_t kDifferentKeyBodyBytes = kFrameCheckBytes;
constexpr size_t kMinSealedBodyBytes = 8 + 1 + 16;

// The frame of a sealed packet (body as given) or of a handshake message
// (the check is appended to `body`).
std::vector<uint8_t> make_frame(FrameKind kind, std::span<const uint8_t> body);
std::vector<uint8_t> make_checked_frame(FrameKind kind, std::span<const uint8_t> body);
// True when a whole handshake frame's check holds.
bool frame_check_holds(std::span<const uint8_t> frame);

inline FrameKind frame_kind(std::span<const uint8_t> frame) {
  return FrameKind(frame[2]);
}
inline std::span<const uint8_t> frame_body(std::span<const uint8_t> frame) {
  return frame.subspan(kFrameHeaderBytes);
}

// Finds frames in the bytes from the line. A marker followed by an unknown
// kind or a length outside the kind's range is passed over at once; a frame
// of the right shape is offered to the caller (next()), who says whether it
// held (accept(): it is consumed) or not (reject(): the search goes on from
// the byte after its marker, so that a real frame that starts inside a cut
// or false one is still found). While the frame at the head of the search
// is not whole yet, a whole frame after it is offered without waiting for
// the rest: so a false header (noise, or a frame cut short) claiming more
// bytes than follow does not hold back the real frames behind it. Taking
// one of those passes over everything before it.
class FrameReader {
 public:
  void feed(const uint8_t* data, size_t n);
  // The next whole frame of the right shape, or an empty span until more
  // bytes come.
  std::span<const uint8_t> next();
  void accept();
  void reject();
  // Bytes passed over so far (not part of any frame taken).
  uint64_t skipped() const { return skipped_; }

 private:
  enum class Found { none, partial, whole };
  // From `at`, the first place where a frame of the right shape begins, or
  // may begin (too few bytes to tell yet); `at` moves there.
  Found find(size_t& at, size_t& length) const;
  bool refused(size_t at) const;

  std::vector<uint8_t> buffer_;
  size_t start_ = 0;       // where the search goes on
  size_t offered_at_ = 0;  // where the frame next() gave begins
  size_t offered_ = 0;     // its length, 0 for none
  // Frames beyond the head that were offered and refused, in order.
  std::vector<size_t> refused_;
  uint64_t skipped_ = 0;
};

}  // namespace korvex::qz7
