// What the files of the virtual modem share besides its class: the limits of
// its buffers and small socket helpers.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex::host::modem_parts {

// Program data waiting for the far side above which the program waits.
constexpr size_t kNetworkHigh = 65536;
// Data for the program above which the call is not read (TCP holds the far
// side back).
constexpr size_t kReceiveHigh = 65536;
// What a caller may send while it rings, kept for when the call is answered.
constexpr size_t kEarlyHigh = 4096;
// The most handed to the receiver at once.
constexpr size_t kDeliverChunk = 16384;

inline void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

inline void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Best effort write of a short message on a fresh socket.
inline void write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace korvex::host::modem_parts
