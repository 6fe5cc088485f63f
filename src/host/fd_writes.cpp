/*
 * Each loop offers the kernel the unwritten remainder until none is left; after a failure, the
 * part already accepted stays written.
 */
#include "host/fd_writes.h"

#include <errno.h>
#include <unistd.h>

namespace korvex::host {

bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so the caller would see a stale one.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

bool pwrite_all(int fd, const char* bytes, size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, bytes, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= size_t(n);
    // When 60 of 100 bytes go at offset 44, the other 40 follow at 104.
    offset += n;
  }
  return true;
}

}  // namespace korvex::host
