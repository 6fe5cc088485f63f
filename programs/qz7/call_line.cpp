/*
 * Carries bytes over a pair of descriptors, which may be sockets, pipes or terminals, with a time
 * limit on reads and writes. Both are made non-blocking for the object's lifetime, so waiting
 * happens in poll, and their former flags are put back at the end.
 */
#include "call_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_clock.h"

namespace korvex::qz7 {
namespace {

int make_non_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

FdCallLine::FdCallLine(int in, int out)
    : in_(in), out_(out), in_flags_(make_non_blocking(in)), out_flags_(make_non_blocking(out)) {}

// If both share one open file description, the flags read second already include O_NONBLOCK.
// Restoring in_ last then brings back the first set, provided in_flags_ was initialised first.
FdCallLine::~FdCallLine() {
  if (out_flags_ >= 0) fcntl(out_, F_SETFL, out_flags_);
  if (in_flags_ >= 0) fcntl(in_, F_SETFL, in_flags_);
}

// Gives the bytes read, 0 when nothing came in time, or -1 at the end or on an error.
long FdCallLine::read(uint8_t* data, size_t n, int timeout_ms) {
  for (;;) {
    const ssize_t got = ::read(in_, data, n);
    if (got > 0) return long(got);
    if (got == 0) return -1;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (timeout_ms == 0) return 0;
    pollfd p{in_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    timeout_ms = 0;  // what is ready is read at once
  }
}

// One deadline spans all partial writes. The first attempt precedes the time test, so a zero
// timeout still tries once; false may come after part was sent.
bool FdCallLine::write(const uint8_t* data, size_t n, int timeout_ms) {
  host::HostClock clock;
  const int64_t deadline = clock.monotonic_ms() + timeout_ms;
  bool socket = true;
  while (n > 0) {
    // A peer that has gone must not end this program with SIGPIPE.
    ssize_t put = socket ? ::send(out_, data, n, MSG_NOSIGNAL | MSG_DONTWAIT) : -1;
    if (put < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (!socket) put = ::write(out_, data, n);
    if (put > 0) {
      data += put;
      n -= size_t(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int64_t left = deadline - clock.monotonic_ms();
    if (left <= 0) return false;
    pollfd p{out_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, int(left));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP)) != 0 && (p.revents & POLLOUT) == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace korvex::qz7
