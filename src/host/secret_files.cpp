#include "host/secret_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/fd_writes.h"

namespace korvex::host {

namespace {

constexpr auto kSpaces = [] {
  std::array<char, 512> spaces{};
  spaces.fill(' ');
  return spaces;
}();

// One held file. The path is complete before `held` is set and is not
// changed while it is set, so a signal handler reads it whole.
struct Slot {
  std::atomic<int> held{0};
  std::atomic<int> spaces{0};
  std::atomic<int> line_end{0};
  char path[kSecretPathRoom] = {};
};

// A signal handler can reach nothing but globals: this is the program's one
// list of secret files.
Slot g_slots[kMaxSecretFiles];

bool write_spaces(int fd, off_t from, off_t to) {
  while (from < to) {
    const size_t count = size_t(to - from) < kSpaces.size() ? size_t(to - from) : kSpaces.size();
    if (!pwrite_all(fd, kSpaces.data(), count, from)) return false;
    from += off_t(count);
  }
  return true;
}

// The cover over the file's bytes: spaces, CR LF, spaces to its end.
bool write_cover(int fd, machine::WipeCover cover, off_t size) {
  const off_t spaces = cover.spaces > 0 ? off_t(cover.spaces) : 0;
  const off_t covered = spaces + (cover.line_end ? 2 : 0);
  if (!write_spaces(fd, 0, spaces)) return false;
  if (cover.line_end && !pwrite_all(fd, "\r\n", 2, spaces)) return false;
  return write_spaces(fd, covered, size > covered ? size : covered);
}

WipeOutcome remove_link(const char* path, int& error) {
  if (::unlink(path) == 0 || errno == ENOENT) return WipeOutcome::kLinkRemoved;
  error = errno;
  return WipeOutcome::kFailed;
}

}  // namespace

WipeOutcome wipe_file(const char* path, machine::WipeCover cover, int& error) {
  error = 0;
  struct stat seen {};
  if (::lstat(path, &seen) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return WipeOutcome::kNothing;
    error = errno;
    return WipeOutcome::kFailed;
  }
  if (S_ISLNK(seen.st_mode)) return remove_link(path, error);
  if (!S_ISREG(seen.st_mode)) return WipeOutcome::kNotAFile;
  // No O_CREAT: a name that went meanwhile is not made again; O_NOFOLLOW: a
  // link put there meanwhile is not followed; O_NONBLOCK: a FIFO cannot
  // stall the open.
  const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return WipeOutcome::kNothing;
    if (errno == ELOOP) return remove_link(path, error);
    // It cannot be written (made read-only, say): at least its name goes.
    error = errno;
    ::unlink(path);
    return WipeOutcome::kFailed;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return WipeOutcome::kNotAFile;
  }
  bool done = write_cover(fd, cover, opened.st_size);
  if (!done) error = errno;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Neither a special file nor a read-only file system holds back data.
    if (errno != EINVAL && errno != EROFS && done) {
      error = errno;
      done = false;
    }
    break;
  }
  ::close(fd);
  if (::unlink(path) != 0 && errno != ENOENT) {
    if (done) error = errno;
    done = false;
  }
  return done ? WipeOutcome::kWiped : WipeOutcome::kFailed;
}

bool hold_secret_file(const std::string& path, machine::WipeCover cover) {
  if (path.empty() || path.size() >= kSecretPathRoom) return false;
  Slot* free_slot = nullptr;
  for (Slot& slot : g_slots) {
    if (slot.held.load() != 0 && path == slot.path) {
      slot.spaces.store(cover.spaces);
      slot.line_end.store(cover.line_end ? 1 : 0);
      return true;
    }
    if (slot.held.load() == 0 && free_slot == nullptr) free_slot = &slot;
  }
  if (free_slot == nullptr) return false;
  free_slot->spaces.store(cover.spaces);
  free_slot->line_end.store(cover.line_end ? 1 : 0);
  std::memcpy(free_slot->path, path.c_str(), path.size() + 1);
  free_slot->held.store(1);
  return true;
}

void release_secret_file(const std::string& path) {
  for (Slot& slot : g_slots) {
    if (slot.held.load() != 0 && path == slot.path) slot.held.store(0);
  }
}

void wipe_secret_file(const std::string& path) {
  for (Slot& slot : g_slots) {
    if (slot.held.load() == 0 || path != slot.path) continue;
    int error = 0;
    wipe_file(slot.path, {slot.spaces.load(), slot.line_end.load() != 0}, error);
    slot.held.store(0);
  }
}

void wipe_held_secret_files() {
  for (Slot& slot : g_slots) {
    if (slot.held.load() == 0) continue;
    int error = 0;
    wipe_file(slot.path, {slot.spaces.load(), slot.line_end.load() != 0}, error);
  }
}

}  // namespace korvex::host
