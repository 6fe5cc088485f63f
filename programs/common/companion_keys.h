// The user's keys for a companion program (kunseal's pass phrase, qz7's
// push-to-talk and Esc).
//
// Run by the terminal, a program gets the keys typed on the terminal through
// a pipe whose descriptor the environment variable KORVEX_KEYS names (3): one
// byte per key, the key's character (13 for Enter, 8 for Backspace, 27 for
// Esc); keys without a character are not passed on. The terminal shows what
// the program writes to standard error. Run on its own from a shell, the
// program reads the controlling terminal (/dev/tty) instead, without echo and
// a key at a time, and puts the terminal back as it was when it ends.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace korvex::companion {

constexpr int kKeyEnter = 13;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEsc = 27;

class KeySource {
 public:
  // The terminal's key pipe, else /dev/tty. Null, with the reason in
  // `error`, when there is neither.
  static std::unique_ptr<KeySource> open(std::string& error);
  // Over an already open descriptor (tests); it is closed at the end.
  explicit KeySource(int fd, bool restore_tty = false);
  ~KeySource();
  KeySource(const KeySource&) = delete;
  KeySource& operator=(const KeySource&) = delete;

  // For poll().
  int fd() const { return fd_; }
  // The next key, waiting up to timeout_ms (-1: for ever). kNone when none
  // came in time, kClosed once the keys have ended (the pipe closed).
  static constexpr int kNone = -1;
  static constexpr int kClosed = -2;
  int read_key(int timeout_ms);

 private:
  int fd_;
  bool restore_tty_;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Asks for a secret on `echo` (a star per character, Backspace takes one
// back) until Enter. At most max_length characters are taken (the rest are
// ignored); only printable ASCII counts. False when the user pressed Esc or
// the keys ended before Enter.
bool read_secret(KeySource& keys, FILE* echo, const std::string& prompt, size_t max_length,
                 std::string& secret);

}  // namespace korvex::companion
