// The user's terminal, owned for the life of the program: curses output on
// it, raw input read from it, mouse reporting, and the terminal put back as
// it was on every way out, including signals and crashes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct screen;  // the curses SCREEN

namespace korvex::host {

class HostTerminal {
 public:
  // Takes the controlling terminal (or standard input and output when they
  // are terminals and there is none): curses in raw mode without echo or
  // keypad translation, the alternate screen, bracketed paste, and with
  // `mouse` xterm's any-motion mouse reports in SGR form; every way out
  // (the end, a signal, suspend()) turns the modes off again. Throws
  // std::runtime_error when
  // there is no terminal. Only one may exist at a time.
  explicit HostTerminal(bool mouse);
  ~HostTerminal();
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // Whether the terminal is driven in UTF-8.
  bool utf8() const { return utf8_; }
  // The descriptor that input arrives on, for waiting on it with others.
  int input_fd() const { return in_fd_; }

  // Whatever input has arrived, without waiting; 0 when none.
  size_t read_input(uint8_t* buffer, size_t size);
  // Sleeps until input arrives, wake() is called, the terminal changes size
  // or timeout_ms pass (-1: no time limit).
  void wait_input(int timeout_ms);
  // Any thread (and the resize signal): ends the current or the next
  // wait_input() at once.
  void wake();

  // True once after the terminal changed size or the program was continued
  // after a stop (SIGCONT, whoever sent it); curses has then been told the
  // new size, the terminal's modes are set again, and everything must be
  // drawn again.
  bool take_resize();

  // Hands the terminal back to its normal state for another program (a
  // shell) and takes it again afterwards; resume() also means a full redraw.
  void suspend();
  void resume();
  bool suspended() const { return suspended_; }

 private:
  // Bracketed paste and (with a mouse) mouse reporting, on or off.
  void input_modes(bool on);
  // After a stop: the program's terminal settings, the alternate screen and
  // the input modes again, and the next refresh repaints everything.
  void take_terminal_again();

  int out_fd_ = -1;
  int in_fd_ = -1;
  bool own_fds_ = false;  // opened here (closed at the end)
  bool in_nonblocking_ = false;
  bool mouse_;
  bool utf8_ = false;
  bool suspended_ = false;
  bool hung_up_ = false;
  int wake_fd_ = -1;  // an eventfd
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> wake_pending_{false};
  ::screen* screen_ = nullptr;
  std::FILE* out_file_ = nullptr;  // curses' streams over the two descriptors
  std::FILE* in_file_ = nullptr;
};

}  // namespace korvex::host
