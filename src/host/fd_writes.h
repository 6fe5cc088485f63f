// Writing a whole buffer to a descriptor, however the kernel splits it:
// interrupted writes are taken up again, and a write that takes nothing
// counts as a full disk (ENOSPC). Both are safe in a signal handler.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace korvex::host {

// True when every byte went; false with errno set otherwise.
bool write_all(int fd, const char* bytes, size_t count);

// As write_all, at `offset` of the file (the descriptor's position stays).
bool pwrite_all(int fd, const char* bytes, size_t count, off_t offset);

}  // namespace korvex::host
