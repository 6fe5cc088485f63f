// The BIOS keyboard buffer.
//
// Each entry is a BIOS key word: scan code in the high byte, character in the
// low byte. An extended key (function and cursor keys, Alt combinations) has
// character 0. The host input decoder fills the buffer; the program tests,
// reads and flushes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace korvex::machine {

class HostPort;

class Keyboard {
 public:
  // A PC buffer holds 15 keys; a bigger one keeps pasted text from being cut.
  static constexpr int kCapacity = 256;

  explicit Keyboard(HostPort* host = nullptr) : host_(host) {}
  void attach(HostPort* host) { host_ = host; }

  // Key-waiting test (service 01h): gathers host input first.
  bool key_waiting();
  // Key read without waiting: 0 when the buffer is empty.
  uint16_t take_key();
  // Buffer flush: head = tail.
  void flush() { head_ = tail_; }
  // Takes out the first waiting key word that `wanted` picks, the keys
  // after it moving up in their order; 0 when it picks none. Gathers host
  // input first. (The key events, served between the steps of a long
  // operation, are taken out this way from among keys left for later.)
  uint16_t take_first(const std::function<bool(uint16_t key_word)>& wanted);

  // Host side: store a key word; a full buffer drops the key (and beeps on a PC).
  bool push(uint16_t key_word);
  // Convenience for the host and the fakes: a key string (one character, or
  // NUL + scan code) as a key word.
  bool push_key_string(const std::string& key);

  int count() const { return (tail_ - head_ + kCapacity) % kCapacity; }

 private:
  HostPort* host_;
  std::array<uint16_t, kCapacity> ring_{};
  int head_ = 0;
  int tail_ = 0;
};

// The key string of a BIOS key word: one character, or NUL + scan code.
std::string key_string(uint16_t key_word);

}  // namespace korvex::machine
