/*
 * Reads, writes and wipes small key files, and keeps a key list, which is a file of fixed-size
 * records. Owner-only content goes through StagedFile, where write() fills a temporary file beside
 * the target and commit() puts it in place, or through overwrite_owner_only(), which rewrites the
 * existing file. List records are added under a lock by append_key_list_record() and taken back by
 * undo_append(). Failures come back as false with the reason in `problem`; failure() builds that
 * text from errno, so it must run before another system call changes errno.
 */
#include "key_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvex::keytools {

namespace {

constexpr mode_t kOwnerOnly = 0600;
// Asked for only when the key list is created, and the umask still takes bits away.
constexpr mode_t kReadableByAll = 0644;

std::string failure(const std::string& path, const char* doing) {
  return std::string("cannot ") + doing + " " + path + ": " + std::strerror(errno);
}

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, perhaps after it had been given to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now, with the result of close().
  bool close() {
    const int fd = fd_;
    // Cleared first, so the destructor does not close the number again even if close() reports an
    // error. Call this at most once.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is set for failure() to report.
      if (n == 0) errno = EIO;
      return false;
    }
    // write() may take only part of the data; the rest goes out in the next round.
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Reads up to `size` bytes at `offset`; the number read, or -1.
ssize_t read_at(int fd, uint8_t* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file: the count comes out short, and the caller judges what that means.
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

// Opens a file to read without waiting on a FIFO or a device and makes sure
// it is a regular file.
int open_regular(const std::string& path, int flags, struct stat& info, std::string& problem) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    problem = failure(path, "open");
    return -1;
  }
  // Checked on the descriptor, so the answer is about the file that was opened even if the path
  // changes meanwhile. On success the caller owns the descriptor.
  if (fstat(fd, &info) != 0) {
    problem = failure(path, "look at");
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = path + " is not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string directory_of(const std::string& path) {
  // KEY gives ".", /KEY gives "/" and a/b/KEY gives a/b.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void sync_directory(const std::string& path) {
  // A rename or a new link is sure to outlast a crash only once its directory is synced. This is a
  // best effort: errors are not reported.
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

// Overwrites a small regular file at `path` (not followed through a link,
// not one with other names) with zeros. True when there was nothing to wipe.
bool wipe_in_place(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;  // nothing there, or not ours to wipe
  Descriptor file(fd);
  struct stat info {};
  // A file with a second name is left alone, because the zeros would show under that name too.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      info.st_size > kLargestWipe) {
    return true;
  }
  const std::vector<uint8_t> zeros(size_t(info.st_size), 0);
  // fdatasync() pushes the zeros out before the caller renames over the file or unlinks it;
  // otherwise they might never reach the disk.
  if (!write_all(fd, zeros.data(), zeros.size()) || fdatasync(fd) != 0) {
    problem = failure(path, "wipe");
    return false;
  }
  return true;
}

}  // namespace

bool read_bounded(const std::string& path, size_t max_bytes, SecretBytes& bytes,
                  std::string& problem) {
  // Emptied first, so a failed read leaves no earlier content in `bytes`.
  bytes.clear();
  struct stat info {};
  const int fd = open_regular(path, O_RDONLY, info, problem);
  if (fd < 0) return false;
  Descriptor file(fd);
  if (info.st_size > off_t(max_bytes)) {
    problem = path + " holds " + std::to_string(info.st_size) + " bytes; at most " +
              std::to_string(max_bytes) + " were expected";
    return false;
  }
  // One byte more than allowed tells a file that grew meanwhile.
  SecretBytes buffer(max_bytes + 1);
  const ssize_t got = read_at(fd, buffer.data(), buffer.size(), 0);
  if (got < 0) {
    problem = failure(path, "read");
    return false;
  }
  // With max_bytes = 32 the buffer holds 33: reading 32 bytes passes, reading 33 fails here.
  if (size_t(got) > max_bytes) {
    problem = path + " holds more than " + std::to_string(max_bytes) + " bytes";
    return false;
  }
  buffer.shrink(size_t(got));
  bytes = std::move(buffer);
  return true;
}

bool read_key_list_record(const std::string& path, size_t position, KeyListRecord& record,
                          std::string& problem) {
  struct stat info {};
  const int fd = open_regular(path, O_RDONLY, info, problem);
  if (fd < 0) return false;
  Descriptor file(fd);
  // Rounds down, so part of a record at the end is not counted. Positions start at 1: key 3 begins
  // two records into the file.
  const size_t count = size_t(info.st_size) / record.size();
  if (position < 1 || position > count) {
    problem = "key " + std::to_string(position) + " is not in " + path + " (it holds " +
              std::to_string(count) + (count == 1 ? " key)" : " keys)");
    return false;
  }
  const ssize_t got =
      read_at(fd, record.data(), record.size(), off_t((position - 1) * record.size()));
  if (got < 0) {
    problem = failure(path, "read");
    return false;
  }
  // Happens when the file shrinks after fstat(); `record` may then hold part of a key.
  if (size_t(got) != record.size()) {
    problem = path + " ended inside key " + std::to_string(position);
    return false;
  }
  return true;
}

StagedFile::~StagedFile() {
  // Does nothing after a successful commit(), which clears staged_.
  discard();
}

bool StagedFile::write(const std::string& path, std::span<const uint8_t> bytes,
                       std::string& problem) {
  // One object holds one staged file: a second write() drops the first.
  discard();
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The new file lies in the target's directory because rename() and link() do not work across
  // file systems. keys/A gives keys/.A.XXXXXX, and mkostemp() fills in the X's in place.
  std::string pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                        "." + base + ".XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    problem = failure(path, "make a new file for");
    return false;
  }
  Descriptor file(fd);
  // Recorded before anything is written, so that discard() can find the file after a failure
  // below.
  staged_ = pattern;
  path_ = path;
  // fsync() comes before commit() can run, so that a crash does not leave the final name on
  // unwritten data. close() is in the chain because it too can report a write error.
  if (fchmod(fd, kOwnerOnly) != 0 || !write_all(fd, bytes.data(), bytes.size()) || fsync(fd) != 0 ||
      !file.close()) {
    problem = failure(path, "write");
    discard();
    return false;
  }
  return true;
}

bool StagedFile::commit(bool replace, std::string& problem) {
  // When a step below fails, staged_ stays set, so the destructor still removes the file.
  if (staged_.empty()) {
    problem = "nothing was written";
    return false;
  }
  if (replace) {
    // Wiped while path_ still names the old file; after the rename that name leads to the new one.
    if (!wipe_in_place(path_, problem)) return false;
    if (::rename(staged_.c_str(), path_.c_str()) != 0) {
      problem = failure(path_, "replace");
      return false;
    }
  } else {
    // A second name that cannot replace anything, then the staged one goes.
    if (::link(staged_.c_str(), path_.c_str()) != 0) {
      problem = errno == EEXIST ? path_ + " exists already" : failure(path_, "make");
      return false;
    }
    ::unlink(staged_.c_str());
  }
  staged_.clear();
  sync_directory(path_);
  return true;
}

void StagedFile::discard() {
  if (staged_.empty()) return;
  // What was written may be key material: overwritten before it goes.
  std::string ignored;
  wipe_in_place(staged_, ignored);
  ::unlink(staged_.c_str());
  staged_.clear();
}

bool replace_owner_only(const std::string& path, std::span<const uint8_t> bytes,
                        std::string& problem) {
  StagedFile file;
  // The destructor of `file` cleans up when either step fails.
  return file.write(path, bytes, problem) && file.commit(true, problem);
}

bool overwrite_owner_only(const std::string& path, std::span<const uint8_t> bytes,
                          std::string& problem) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
             kOwnerOnly);
  if (fd < 0) {
    problem = failure(path, "open");
    return false;
  }
  Descriptor file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    problem = failure(path, "look at");
    return false;
  }
  // Writing in place would change the content under every name the file has, so it must have just
  // one.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
    problem = path + " is not a file of its own";
    return false;
  }
  // Over the old bytes where they lie: the new ones, then zeros over the
  // rest, made durable before the file is cut to its new length, so that
  // nothing it held is left behind in the blocks that cutting frees.
  const off_t left = info.st_size > off_t(bytes.size()) ? info.st_size - off_t(bytes.size()) : 0;
  const std::vector<uint8_t> zeros(size_t(std::min(left, kLargestWipe)), 0);
  // The mode is narrowed before any new byte is written, since the mode given to open() does not
  // apply to a file that exists. Both writes share one offset, so the zeros start where the new
  // bytes end: 100 old bytes and 60 new ones take 40 zeros, then a cut to 60.
  if (fchmod(fd, kOwnerOnly) != 0 || !write_all(fd, bytes.data(), bytes.size()) ||
      !write_all(fd, zeros.data(), zeros.size()) || fsync(fd) != 0 ||
      ftruncate(fd, off_t(bytes.size())) != 0 || fsync(fd) != 0 || !file.close()) {
    problem = failure(path, "write");
    return false;
  }
  return true;
}

bool leave_empty(const std::string& path, std::string& problem) {
  // commit() wipes the old file on the way. The steps below are for when this fails, as in a
  // directory where no new file can be made.
  if (replace_owner_only(path, {}, problem)) return true;
  std::string wipe_problem;
  // Zeros go in before O_TRUNC below, which frees the blocks.
  wipe_in_place(path, wipe_problem);
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;  // `problem` tells why the replacement failed
  Descriptor file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  fchmod(fd, kOwnerOnly);
  problem.clear();
  return true;
}

bool count_key_list(const std::string& path, size_t& count, std::string& problem) {
  count = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // No list yet counts as an empty one.
    if (errno == ENOENT) return true;
    problem = failure(path, "look at");
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = path + " is not a regular file";
    return false;
  }
  // Stricter than read_key_list_record(), which ignores part of a record at the end.
  if (info.st_size % off_t(voice::kKeyRecordBytes) != 0) {
    problem = path + " ends in part of a key (" + std::to_string(info.st_size) +
              " bytes are not whole records of " + std::to_string(voice::kKeyRecordBytes) + ")";
    return false;
  }
  count = size_t(info.st_size) / voice::kKeyRecordBytes;
  return true;
}

bool append_key_list_record(const std::string& path, const KeyListRecord& record, size_t& position,
                            off_t& old_size, std::string& problem) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
             kReadableByAll);
  if (fd < 0) {
    problem = failure(path, "open");
    return false;
  }
  Descriptor file(fd);
  struct stat info {};
  // Two key makers at once take turns.
  if (flock(fd, LOCK_EX) != 0 || fstat(fd, &info) != 0) {
    problem = failure(path, "lock");
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = path + " is not a regular file";
    return false;
  }
  if (info.st_size % off_t(record.size()) != 0) {
    problem = path + " ends in part of a key; nothing was added";
    return false;
  }
  // Taken under the lock, which lasts until the descriptor closes, so another key maker cannot
  // shift the position. A list of two records gives position 3.
  old_size = info.st_size;
  position = size_t(info.st_size) / record.size() + 1;
  if (!write_all(fd, record.data(), record.size()) || fsync(fd) != 0) {
    problem = failure(path, "write");
    // Takes off a part-written record, so that the length stays a multiple of the record size.
    // `problem` is filled first because ftruncate() may change errno.
    if (ftruncate(fd, old_size) != 0) problem += " (and it could not be cut back)";
    return false;
  }
  if (!file.close()) {
    problem = failure(path, "write");
    return false;
  }
  return true;
}

bool undo_append(const std::string& path, off_t old_size, std::string& problem) {
  // Cuts off everything past old_size, so that must be the value append_key_list_record() gave,
  // with no other record added since.
  if (::truncate(path.c_str(), old_size) != 0) {
    problem = failure(path, "cut back");
    return false;
  }
  return true;
}

}  // namespace korvex::keytools
