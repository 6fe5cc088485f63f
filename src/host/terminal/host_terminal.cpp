#include "host/terminal/host_terminal.h"

#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/fatal_signals.h"
#include "host/terminal/utf8_locale.h"

namespace korvex::host {

namespace {

constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1003l\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// Bracketed paste: pasted text comes between ESC [ 200 ~ and ESC [ 201 ~.
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";

// What the signal handlers need (a handler can reach nothing but globals).
// It belongs to the one HostTerminal there is.
struct SignalState {
  volatile sig_atomic_t owned = 0;    // a HostTerminal exists
  volatile sig_atomic_t active = 0;   // curses has the terminal (not suspended)
  volatile sig_atomic_t resized = 0;  // SIGWINCH since the last look
  // SIGCONT since the last look: whoever stopped the program may have left
  // the terminal in any state and drawn over the screen meanwhile.
  volatile sig_atomic_t continued = 0;
  int fd = -1;
  // The program thread's wake-up: the signal may be delivered to any
  // thread, so the handler cannot count on interrupting the sleep itself.
  volatile sig_atomic_t wake_fd = -1;
  termios saved{};
  char reset[256] = {};
  size_t reset_length = 0;
  struct sigaction previous_winch = {};
  struct sigaction previous_cont = {};
  bool exit_hook = false;
};
SignalState g_terminal;

// Async-signal-safe: puts the terminal back as it was found. The fatal
// signals' handler calls it (fatal_signals.h).
void restore_terminal() {
  if (!g_terminal.active) return;
  g_terminal.active = 0;
  size_t done = 0;
  while (done < g_terminal.reset_length) {
    ssize_t n = write(g_terminal.fd, g_terminal.reset + done, g_terminal.reset_length - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += size_t(n);
  }
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
}

void wake_from_signal() {
  if (g_terminal.wake_fd >= 0) {
    uint64_t one = 1;
    (void)!write(g_terminal.wake_fd, &one, sizeof one);
  }
}

extern "C" void on_resize_signal(int) {
  int saved_errno = errno;
  g_terminal.resized = 1;
  wake_from_signal();
  errno = saved_errno;
}

// Only notes the continue; the program thread takes the terminal again
// (take_resize()).
extern "C" void on_continue_signal(int) {
  int saved_errno = errno;
  g_terminal.continued = 1;
  wake_from_signal();
  errno = saved_errno;
}

extern "C" void restore_at_exit() {
  restore_terminal();
}

void append_reset(const char* bytes) {
  if (bytes == nullptr || bytes == reinterpret_cast<const char*>(-1)) return;
  size_t length = std::strlen(bytes);
  if (g_terminal.reset_length + length >= sizeof g_terminal.reset) return;
  std::memcpy(g_terminal.reset + g_terminal.reset_length, bytes, length);
  g_terminal.reset_length += length;
}

const char* capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// The bytes that undo what the program did to the terminal, looked up while
// the terminal description is at hand, for the signal handlers.
void prepare_reset_bytes() {
  g_terminal.reset_length = 0;
  append_reset("\x18");  // cancels an escape sequence cut off half-way
  append_reset(kMouseOff);
  append_reset(kPasteOff);
  const char* normal_cursor = capability("cnorm");
  append_reset(normal_cursor != nullptr ? normal_cursor : "\x1b[?25h");
  append_reset(capability("sgr0"));
  append_reset(capability("rmcup"));
}

void write_all(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= size_t(n);
  }
}

void install_handlers() {
  install_fatal_signal_handlers();
  set_terminal_restore(restore_terminal);
  struct sigaction resize {};
  resize.sa_handler = on_resize_signal;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &g_terminal.previous_winch);
  struct sigaction resume {};
  resume.sa_handler = on_continue_signal;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, &g_terminal.previous_cont);
}

// Whether the terminfo entry of the type can put the cursor anywhere, which
// the screen needs. A type without an entry counts as able: the xterm
// language is tried for it.
bool places_cursor(const char* type, int fd) {
  int status = 0;
  if (setupterm(type, fd, &status) != OK) return true;
  const char* move = tigetstr("cup");
  const bool can = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return can;
}

// The fatal signals keep their handler, which goes on cleaning up without
// a terminal to restore.
void remove_handlers() {
  set_terminal_restore(nullptr);
  sigaction(SIGWINCH, &g_terminal.previous_winch, nullptr);
  sigaction(SIGCONT, &g_terminal.previous_cont, nullptr);
}

}  // namespace

HostTerminal::HostTerminal(bool mouse) : mouse_(mouse) {
  if (g_terminal.owned) throw std::logic_error("the terminal is already taken");
  utf8_ = use_utf8_locale();

  // Input gets a descriptor of its own, so that making it non-blocking
  // leaves curses' output (and the shell's descriptors) blocking.
  out_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (out_fd_ >= 0) {
    in_fd_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    in_nonblocking_ = in_fd_ >= 0;
    if (in_fd_ < 0) in_fd_ = fcntl(out_fd_, F_DUPFD_CLOEXEC, 0);
    own_fds_ = true;
  } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    out_fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    in_fd_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  }
  if (out_fd_ < 0 || in_fd_ < 0 || tcgetattr(out_fd_, &g_terminal.saved) != 0) {
    if (out_fd_ >= 0) close(out_fd_);
    if (in_fd_ >= 0) close(in_fd_);
    throw std::runtime_error("korvex needs a terminal");
  }
  const char* type = std::getenv("TERM");
  if (type != nullptr && *type != '\0' && !places_cursor(type, out_fd_)) {
    close(out_fd_);
    close(in_fd_);
    throw std::runtime_error(std::string("the terminal type \"") + type +
                             "\" cannot place the cursor; run korvex in a terminal that can, "
                             "such as xterm (TERM=xterm-256color)");
  }
  g_terminal.fd = out_fd_;
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  g_terminal.wake_fd = wake_fd_;

  // Our SIGWINCH handler is in place before curses starts, so curses leaves
  // resizing to us.
  install_handlers();
  // Curses' streams get descriptors of their own; like every descriptor of
  // the terminal they are closed in child programs.
  out_file_ = fdopen(fcntl(out_fd_, F_DUPFD_CLOEXEC, 0), "w");
  in_file_ = fdopen(fcntl(in_fd_, F_DUPFD_CLOEXEC, 0), "r");
  if (out_file_ != nullptr && in_file_ != nullptr) {
    if (type != nullptr && *type != '\0') screen_ = newterm(type, out_file_, in_file_);
    // Unset or unknown here (a bare CI shell): nearly every terminal
    // today understands xterm's language.
    if (screen_ == nullptr) screen_ = newterm("xterm-256color", out_file_, in_file_);
  }
  if (screen_ == nullptr) {
    remove_handlers();
    g_terminal.wake_fd = -1;
    if (wake_fd_ >= 0) close(wake_fd_);
    if (out_file_ != nullptr) std::fclose(out_file_);
    if (in_file_ != nullptr) std::fclose(in_file_);
    close(out_fd_);
    close(in_fd_);
    throw std::runtime_error("korvex cannot drive this terminal");
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // we read the input ourselves; curses must not peek at it
  prepare_reset_bytes();
  wrefresh(stdscr);

  g_terminal.owned = 1;
  g_terminal.active = 1;
  if (!g_terminal.exit_hook) {
    std::atexit(restore_at_exit);
    g_terminal.exit_hook = true;
  }
  input_modes(true);
}

HostTerminal::~HostTerminal() {
  if (!suspended_) {
    input_modes(false);
    endwin();
  }
  g_terminal.active = 0;
  tcsetattr(out_fd_, TCSANOW, &g_terminal.saved);
  remove_handlers();
  g_terminal.wake_fd = -1;
  if (wake_fd_ >= 0) close(wake_fd_);
  delscreen(screen_);
  std::fclose(out_file_);
  std::fclose(in_file_);
  close(out_fd_);
  close(in_fd_);
  g_terminal.fd = -1;
  g_terminal.owned = 0;
}

void HostTerminal::input_modes(bool on) {
  if (on) {
    write_all(out_fd_, kPasteOn, sizeof kPasteOn - 1);
    if (mouse_) write_all(out_fd_, kMouseOn, sizeof kMouseOn - 1);
  } else {
    if (mouse_) write_all(out_fd_, kMouseOff, sizeof kMouseOff - 1);
    write_all(out_fd_, kPasteOff, sizeof kPasteOff - 1);
  }
}

size_t HostTerminal::read_input(uint8_t* buffer, size_t size) {
  if (hung_up_ || suspended_ || size == 0) return 0;
  if (!in_nonblocking_) {
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) {
      if ((p.revents & (POLLHUP | POLLERR)) != 0) hung_up_ = true;
      return 0;
    }
  }
  ssize_t n = read(in_fd_, buffer, size);
  if (n > 0) return size_t(n);
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) hung_up_ = true;
  return 0;
}

void HostTerminal::wait_input(int timeout_ms) {
  sleeping_.store(true, std::memory_order_seq_cst);
  bool woken = false;
  if (!wake_pending_.exchange(false, std::memory_order_seq_cst) && !g_terminal.resized &&
      !g_terminal.continued) {
    // A hung-up terminal would report itself ready for ever: only the wake
    // descriptor is waited on then.
    const bool input = !hung_up_ && !suspended_;
    pollfd p[2] = {{wake_fd_, POLLIN, 0}, {in_fd_, POLLIN, 0}};
    ::poll(p, input ? 2 : 1, timeout_ms);
    woken = (p[0].revents & POLLIN) != 0;
  }
  sleeping_.store(false, std::memory_order_seq_cst);
  // The caller looks at everything again now, so a wake that came in the
  // meantime has done its work.
  wake_pending_.store(false, std::memory_order_relaxed);
  if (woken) {
    uint64_t count = 0;
    (void)!read(wake_fd_, &count, sizeof count);
  }
}

void HostTerminal::wake() {
  wake_pending_.store(true, std::memory_order_seq_cst);
  // A wake that finds the thread awake is seen at its next wait_input()
  // without a system call.
  if (!sleeping_.load(std::memory_order_seq_cst)) return;
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

bool HostTerminal::take_resize() {
  if (suspended_) return false;
  if (g_terminal.continued) {
    g_terminal.continued = 0;
    take_terminal_again();
    // The size may have changed while the program was stopped.
    g_terminal.resized = 1;
  }
  if (!g_terminal.resized) return false;
  g_terminal.resized = 0;
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  return true;
}

void HostTerminal::take_terminal_again() {
  reset_prog_mode();
  const char* alternate = capability("smcup");
  if (alternate != nullptr) write_all(out_fd_, alternate, std::strlen(alternate));
  input_modes(true);
  clearok(curscr, TRUE);
}

void HostTerminal::suspend() {
  if (suspended_) return;
  input_modes(false);
  endwin();
  g_terminal.active = 0;
  tcsetattr(out_fd_, TCSANOW, &g_terminal.saved);
  suspended_ = true;
}

void HostTerminal::resume() {
  if (!suspended_) return;
  suspended_ = false;
  g_terminal.continued = 0;
  reset_prog_mode();
  g_terminal.active = 1;
  // The size may have changed meanwhile, and the other program drew over
  // the screen: take_resize() tells the caller to redraw everything.
  g_terminal.resized = 1;
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  input_modes(true);
}

}  // namespace korvex::host
