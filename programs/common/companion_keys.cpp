/*
 * Delivers a user's keystrokes one at a time, from an inherited descriptor or from the controlling
 * terminal. open() picks the source, the constructor takes a terminal out of line mode, and the
 * destructor puts the mode back and closes the descriptor. read_key() waits with poll() and turns
 * bytes into key codes; read_secret() builds a small line editor on top of it.
 */
#include "companion_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvex::companion {

struct KeySource::Saved {
  termios mode{};
};

std::unique_ptr<KeySource> KeySource::open(std::string& error) {
  // A variable that is set but unusable, such as "3x" or a closed descriptor, is an error;
  // /dev/tty is tried only when it is unset or empty.
  if (const char* name = std::getenv("KORVEX_KEYS"); name != nullptr && *name != '\0') {
    char* end = nullptr;
    const long fd = std::strtol(name, &end, 10);
    if (*end == '\0' && fd >= 0 && fcntl(int(fd), F_GETFD) != -1) {
      return std::make_unique<KeySource>(int(fd));
    }
    error = "KORVEX_KEYS names no open descriptor";
    return nullptr;
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("no terminal to read keys from: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<KeySource>(fd, true);
}

KeySource::KeySource(int fd, bool restore_tty) : fd_(fd), restore_tty_(restore_tty) {
  if (!restore_tty_) return;
  saved_ = std::make_unique<Saved>();
  if (tcgetattr(fd_, &saved_->mode) != 0) {
    // Without a saved mode there is nothing to put back, so the destructor will only close the
    // descriptor.
    restore_tty_ = false;
    return;
  }
  termios raw = saved_->mode;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  // With ICRNL off, Enter arrives as 13 instead of being turned into a newline.
  raw.c_iflag &= tcflag_t(~ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
}

KeySource::~KeySource() {
  if (restore_tty_) tcsetattr(fd_, TCSANOW, &saved_->mode);
  ::close(fd_);
}

int KeySource::read_key(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kNone;
    unsigned char c = 0;
    const ssize_t got = ::read(fd_, &c, 1);
    // Newline and DEL (127) become the Enter and Backspace codes, so callers test one value for
    // each key.
    if (got == 1) return c == '\n' ? kKeyEnter : (c == 127 ? kKeyBackspace : c);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return kClosed;
  }
}

bool read_secret(KeySource& keys, FILE* echo, const std::string& prompt, size_t max_length,
                 std::string& secret) {
  secret.clear();
  std::fputs(prompt.c_str(), echo);
  std::fflush(echo);
  for (;;) {
    const int key = keys.read_key(-1);
    if (key == KeySource::kClosed || key == kKeyEsc) {
      std::fputs("\r\n", echo);
      std::fflush(echo);
      return false;
    }
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (!secret.empty()) {
        secret.pop_back();
        std::fputs("\b \b", echo);
      }
    } else if (key >= 32 && key < 127 && secret.size() < max_length) {
      secret += char(key);
      std::fputc('*', echo);
    }
    std::fflush(echo);
  }
  std::fputs("\r\n", echo);
  std::fflush(echo);
  return true;
}

}  // namespace korvex::companion
