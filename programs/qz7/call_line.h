// The serial line as the secure call sees it: bytes from the peer and bytes
// to it, neither ever waited on for ever.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex::qz7 {

class CallLine {
 public:
  virtual ~CallLine() = default;
  // Up to n bytes from the peer, waiting up to timeout_ms for the first:
  // how many, 0 when none came in time, -1 once the line has ended.
  virtual long read(uint8_t* data, size_t n, int timeout_ms) = 0;
  // All n bytes to the peer, waiting up to timeout_ms in all for room:
  // false when the line has ended or stayed full.
  virtual bool write(const uint8_t* data, size_t n, int timeout_ms) = 0;
};

// Over descriptors (the handed-over standard input and output, or one end
// of a socket pair). They are made non-blocking while this lives and put
// back as they were afterwards; they are not closed.
class FdCallLine : public CallLine {
 public:
  FdCallLine(int in, int out);
  ~FdCallLine() override;
  FdCallLine(const FdCallLine&) = delete;
  FdCallLine& operator=(const FdCallLine&) = delete;

  long read(uint8_t* data, size_t n, int timeout_ms) override;
  bool write(const uint8_t* data, size_t n, int timeout_ms) override;

 private:
  int in_;
  int out_;
  int in_flags_;
  int out_flags_;
};

}  // namespace korvex::qz7
