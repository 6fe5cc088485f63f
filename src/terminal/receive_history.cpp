/*
 * Keeps the receive history as a fixed window that is full from the start: new characters enter at
 * the end and push the oldest out at the front, so a tail match needs no length or position.
 */
#include <algorithm>
#include <cstring>

#include "terminal/terminal_state.h"

namespace korvex::terminal {

void HistoryBuffer::append(char ch) {
  std::memmove(chars_.data(), chars_.data() + 1, kHistoryLength - 1);
  chars_[kHistoryLength - 1] = ch;
}

void HistoryBuffer::append(std::string_view text) {
  // Only the text's last 40 characters can stay; returning here also keeps the subtraction below
  // from wrapping around.
  if (text.size() >= kHistoryLength) {
    std::memcpy(chars_.data(), text.data() + text.size() - kHistoryLength, kHistoryLength);
    return;
  }
  const size_t keep = kHistoryLength - text.size();
  std::memmove(chars_.data(), chars_.data() + text.size(), keep);
  std::memcpy(chars_.data() + keep, text.data(), text.size());
}

bool HistoryBuffer::ends_with(std::string_view text) const {
  // A longer text would start before the array.
  if (text.size() > kHistoryLength) return false;
  return std::equal(text.begin(), text.end(), chars_.end() - text.size());
}

}  // namespace korvex::terminal
