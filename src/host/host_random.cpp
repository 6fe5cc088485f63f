#include "host/host_random.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <stdexcept>

namespace korvex::host {

namespace {

bool from_urandom(std::span<uint8_t> buffer) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t at = 0;
  while (at < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + at, buffer.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += size_t(n);
  }
  ::close(fd);
  return at == buffer.size();
}

}  // namespace

void HostRandom::random_bytes(std::span<uint8_t> buffer) {
  size_t at = 0;
  while (at < buffer.size()) {
    const ssize_t n = ::getrandom(buffer.data() + at, buffer.size() - at, 0);
    if (n > 0) {
      at += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (from_urandom(buffer.subspan(at))) return;
      throw std::runtime_error("the system's random source does not answer");
    }
  }
}

}  // namespace korvex::host
