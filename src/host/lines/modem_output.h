// What the virtual modem has for the program, in the order it goes out: the
// far side's data and the modem's own replies (echo, results, information).
//
// The two are counted apart because they are bounded apart: the far side's
// data by how much is read from the call (the rest waits in the kernel, held
// back by TCP), the replies by how much command input is taken (the rest
// waits in the program's line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace korvex::host {

class ModemOutput {
 public:
  void data(const uint8_t* bytes, size_t count);
  void reply(const std::string& text);

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // The reply bytes among them.
  size_t replies() const { return replies_; }

  // Copies up to count bytes from the front into out (replacing it).
  void peek(size_t count, std::vector<uint8_t>& out) const;
  // The first count bytes went to the program.
  void drop(size_t count);
  void clear();

 private:
  std::deque<uint8_t> bytes_;
  // Where the replies lie, as [begin, end) positions counted from the first
  // byte ever queued; front_ is the position of bytes_.front().
  std::deque<std::pair<uint64_t, uint64_t>> reply_spans_;
  uint64_t front_ = 0;
  size_t replies_ = 0;
};

}  // namespace korvex::host
