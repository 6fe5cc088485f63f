// The DOS layer's services for files that hold secrets (key files): written
// owner-only and held as secrets until they are wiped (secret_files.h), read
// and wiped without ever following a link or creating a file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/posix_dos.h"
#include "host/posix_dos_state.h"

namespace korvex::host {

using machine::FileHandle;
using machine::WipeCover;
using namespace machine;  // the error numbers

namespace {

// The spellings of one name (S.KEY, s.key, ...) that a new private file
// wipes before it takes the name.
constexpr int kMostSpellings = 16;

}  // namespace

FileHandle PosixDos::open_private(const std::string& path, WipeCover cover) {
  // Whatever the name finds goes first, in every spelling it matches, so
  // that the new file is the one the name finds afterwards.
  HostTarget t;
  for (int i = 0;; ++i) {
    t = HostTarget{};
    if (int error = s_->locate(path, t)) {
      fail(error);
      return 0;
    }
    if (t.names.empty() || t.ends_in_separator) {
      fail(kBadFileName);
      return 0;
    }
    if (!t.parent_ok) {
      fail(kPathNotFound);
      return 0;
    }
    if (!t.exists) break;
    if (i == kMostSpellings) {
      fail(kPathFileAccessError);
      return 0;
    }
    const WipeOutcome gone = wipe_host_file(t.host(), cover);
    if (gone == WipeOutcome::kNotAFile || gone == WipeOutcome::kFailed) return 0;
  }
  // Held before it exists, so that no moment of its life is missed.
  const std::string host = t.host();
  if (!hold_secret_file(host, cover)) {
    fail(kTooManyFiles);
    return 0;
  }
  if (std::find(s_->secrets.begin(), s_->secrets.end(), host) == s_->secrets.end()) {
    s_->secrets.push_back(host);
  }
  return open_file(path, FileMode::Output, 1, true);
}

bool PosixDos::read_private(const std::string& path, int64_t max_bytes, std::string& bytes) {
  bytes.clear();
  HostTarget t;
  if (int error = s_->locate(path, t)) return failed(error);
  if (t.names.empty() || t.ends_in_separator) return failed(kBadFileName);
  if (!t.parent_ok || !t.exists) return false;
  const std::string host = t.host();
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    return failed(errno == ELOOP ? kPathFileAccessError
                                 : error_for_errno(errno, kPathFileAccessError));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failed(kPathFileAccessError);
  }
  const int64_t wanted = std::min<int64_t>(std::max<int64_t>(max_bytes, 0), int64_t(st.st_size));
  bytes.resize(size_t(wanted));
  const int64_t got = pread_full(fd, bytes.data(), bytes.size(), 0);
  const int read_errno = errno;
  ::close(fd);
  if (got < 0) {
    bytes.clear();
    return failed(error_for_errno(read_errno, kDeviceIoError));
  }
  bytes.resize(size_t(got));
  return true;
}

bool PosixDos::wipe(const std::string& path, WipeCover cover) {
  HostTarget t;
  if (int error = s_->locate(path, t)) return failed(error);
  if (t.names.empty() || t.ends_in_separator) return failed(kBadFileName);
  if (!t.parent_ok) return false;
  if (!t.exists) {
    // Gone already (the secure-voice program deletes what it has read).
    release_secret_file(t.host());
    return false;
  }
  const WipeOutcome gone = wipe_host_file(t.host(), cover);
  return gone == WipeOutcome::kWiped || gone == WipeOutcome::kLinkRemoved;
}

WipeOutcome PosixDos::wipe_host_file(const std::string& host, WipeCover cover) {
  int error = 0;
  const WipeOutcome outcome = wipe_file(host.c_str(), cover, error);
  if (outcome == WipeOutcome::kFailed) {
    // Still held: every later way out tries again.
    fail(error_for_errno(error, kPathFileAccessError));
    return outcome;
  }
  if (outcome == WipeOutcome::kNotAFile) fail(kPathFileAccessError);
  release_secret_file(host);
  s_->secrets.erase(std::remove(s_->secrets.begin(), s_->secrets.end(), host), s_->secrets.end());
  return outcome;
}

void PosixDos::wipe_secrets_left() {
  for (const std::string& host : s_->secrets) wipe_secret_file(host);
  s_->secrets.clear();
}

}  // namespace korvex::host
