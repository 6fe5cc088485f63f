#include "companion_messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace korvex::companion {

void say(std::string_view line) {
  // The terminal's screen and a terminal in raw mode both need the CR.
  std::string text(line);
  text += "\r\n";
  std::fflush(stderr);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace korvex::companion
