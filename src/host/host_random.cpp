/*
 * Fills a buffer from getrandom, carrying on after short reads and interrupted calls, so a normal
 * return means the whole buffer was written.
 */
#include "host/host_random.h"

#include <errno.h>
#include <sys/random.h>

#include <stdexcept>

namespace korvex::host {

void HostRandom::random_bytes(std::span<uint8_t> buffer) {
  size_t at = 0;
  while (at < buffer.size()) {
    const ssize_t n = ::getrandom(buffer.data() + at, buffer.size() - at, 0);
    if (n > 0) {
      at += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw std::runtime_error("the system's random source does not answer");
    }
  }
}

}  // namespace korvex::host
