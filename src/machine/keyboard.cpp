/*
 * A ring of key words, filled at the tail by push() and emptied from the head; the readers poll
 * the host first, which may push into the same ring during that call.
 */
#include "machine/keyboard.h"

#include "machine/host_port.h"

namespace korvex::machine {

bool Keyboard::key_waiting() {
  if (host_ != nullptr) host_->poll();
  return head_ != tail_;
}

uint16_t Keyboard::take_key() {
  if (head_ == tail_ && host_ != nullptr) host_->poll();
  if (head_ == tail_) return 0;
  uint16_t key = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  return key;
}

uint16_t Keyboard::take_first(const std::function<bool(uint16_t)>& wanted) {
  if (host_ != nullptr) host_->poll();
  for (int i = head_; i != tail_; i = (i + 1) % kCapacity) {
    if (!wanted(ring_[i])) continue;
    const uint16_t key = ring_[i];
    // Closes the gap towards the tail, across the wrap: with tail 1, taking slot 255 moves slot 0
    // into it and tail becomes 0.
    for (int j = i; (j + 1) % kCapacity != tail_; j = (j + 1) % kCapacity) {
      ring_[j] = ring_[(j + 1) % kCapacity];
    }
    tail_ = (tail_ - 1 + kCapacity) % kCapacity;
    return key;
  }
  return 0;
}

bool Keyboard::push(uint16_t key_word) {
  // One slot stays empty, since head == tail already means no keys: 255 fit.
  int next = (tail_ + 1) % kCapacity;
  if (next == head_) return false;
  ring_[tail_] = key_word;
  tail_ = next;
  return true;
}

bool Keyboard::push_key_string(const std::string& key) {
  if (key.empty()) return false;
  // NUL plus 0x3B becomes 0x3B00.
  if (key[0] == '\0' && key.size() >= 2) return push(uint16_t(uint8_t(key[1]) << 8));
  return push(uint8_t(key[0]));
}

std::string key_string(uint16_t key_word) {
  uint8_t ch = key_word & 0xFF;
  if (ch == 0 && key_word != 0) return std::string{'\0', char(key_word >> 8)};
  if (key_word == 0) return {};
  return std::string(1, char(ch));
}

}  // namespace korvex::machine
