// The file operations of the DOS layer: opening, sequential lines, random
// records and binary access on host files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/fd_writes.h"
#include "host/posix_dos.h"
#include "host/posix_dos_state.h"

namespace korvex::host {

using machine::FileHandle;
using machine::FileMode;
using namespace machine;  // the error numbers

namespace {

constexpr size_t kMaxOpenFiles = 32;      // well above the FILES= of a DOS machine
constexpr int kMaxRecordLength = 32767;   // as DOS BASIC allows
constexpr size_t kReadAhead = 64 * 1024;  // bytes read at a time for lines
constexpr size_t kMaxLineLength = 32767;  // the longest string the program holds
constexpr char kEndOfText = 0x1A;         // Ctrl-Z ends a DOS text file

// Modes that only ever add bytes at the file's end as they go. open_file lets no second handle
// share such a file, and write sends their bytes on without tracking a position.
bool writes_sequentially(FileMode mode) {
  return mode == FileMode::Output || mode == FileMode::Append;
}

// Null for a handle that is not open; the callers turn that into kBadFileNumber. The pointer is
// good only until the entry is erased by close or close_all.
OpenFile* find_file(std::map<FileHandle, OpenFile>& files, FileHandle handle) {
  auto it = files.find(handle);
  return it == files.end() ? nullptr : &it->second;
}

// End and Error both last: once fill has met either, it keeps returning it after the buffer is
// used up, without reading again.
enum class Fill { Data, End, Error };

// Makes sure an input file has unread bytes in its buffer, if any are left.
Fill fill(OpenFile& f) {
  // Bytes already read are handed out before a remembered error or end is reported. After Data,
  // callers may look at buffer[used] without another check.
  if (f.used < f.buffer.size()) return Fill::Data;
  if (f.read_error) return Fill::Error;
  if (f.end_seen) return Fill::End;
  // The old contents are overwritten here, so a caller must have copied what it needs out of the
  // buffer before calling again.
  f.buffer.resize(kReadAhead);
  f.used = 0;
  for (;;) {
    ssize_t n = ::read(f.fd, f.buffer.data(), kReadAhead);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f.buffer.clear();
      f.read_error = true;
      return Fill::Error;
    }
    f.buffer.resize(size_t(n));
    if (n == 0) {
      f.end_seen = true;
      return Fill::End;
    }
    return Fill::Data;
  }
}

// The size is asked of the descriptor each time, so growth through another handle counts. -1 means
// it could not be found out.
int64_t file_size(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace

// Repeats short reads until count bytes are in or the file ends, so a result below count means end
// of file. Returns -1 with errno set on an error, even if some bytes had arrived. The descriptor's
// own offset is not moved.
int64_t pread_full(int fd, char* bytes, size_t count, int64_t offset) {
  int64_t total = 0;
  while (count > 0) {
    ssize_t n = ::pread(fd, bytes, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    bytes += n;
    count -= size_t(n);
    offset += n;
    total += n;
  }
  return total;
}

FileHandle PosixDos::open(const std::string& path, FileMode mode, int record_length) {
  return open_file(path, mode, record_length, false);
}

// Checks the name first, keeping the first error found because each test runs only while error is
// 0, then opens the host file and checks again what was really opened. Returns 0 after reporting
// any failure. With owner_only, as open_private asks, the file must be newly created and readable
// by its owner alone.
FileHandle PosixDos::open_file(const std::string& path, FileMode mode, int record_length,
                               bool owner_only) {
  if (mode == FileMode::Random && (record_length < 1 || record_length > kMaxRecordLength)) {
    fail(kBadRecordLength);
    return 0;
  }
  HostTarget t;
  int error = s_->locate(path, t);
  if (error == 0 && (t.names.empty() || t.ends_in_separator)) error = kBadFileName;
  if (error == 0 && !t.parent_ok) error = kPathNotFound;
  const std::string host = t.host();
  struct stat st;
  // st is filled only when this comes out true, so every later use of st depends on exists.
  const bool exists = error == 0 && t.exists && ::stat(host.c_str(), &st) == 0;
  if (error == 0 && exists && !S_ISREG(st.st_mode)) error = kPathFileAccessError;
  if (error == 0 && !exists && mode == FileMode::Input) error = missing_error(t);
  if (error == 0 && exists) {
    // A file may be open several times for reading or records, but one that
    // is written sequentially is open only once.
    for (const auto& [handle, file] : s_->files) {
      // Device and inode identify the file itself, so two spellings or hard links to one file
      // count as the same. Two Input handles may coexist; an Output handle conflicts with any
      // other.
      if (file.device == st.st_dev && file.inode == st.st_ino &&
          (writes_sequentially(mode) || writes_sequentially(file.mode))) {
        error = kFileAlreadyOpen;
      }
    }
  }
  if (error == 0 && s_->files.size() >= kMaxOpenFiles) error = kTooManyFiles;
  if (error != 0) {
    fail(error);
    return 0;
  }

  int flags = 0;
  switch (mode) {
    case FileMode::Input:
      flags = O_RDONLY;
      break;
    case FileMode::Output:
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case FileMode::Append:
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    case FileMode::Random:
    case FileMode::Binary:
      flags = O_RDWR | O_CREAT;
      break;
  }
  // Non-blocking only while opening, so that a FIFO put in the file's place
  // cannot stall the open; it is refused below.
  constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool writable = mode != FileMode::Input;
  if (owner_only) {
    // A new file, so that nobody who opened the old one (or a link put in its
    // place) can see what is written.
    if (exists && ::unlink(host.c_str()) != 0) {
      fail(error_for_errno(errno, kPathFileAccessError));
      return 0;
    }
    // O_EXCL makes the open fail if something took the name again after the unlink, rather than
    // write into it.
    flags |= O_EXCL | O_NOFOLLOW;
  }
  int fd = ::open(host.c_str(), flags | kOpenFlags, owner_only ? 0600 : 0666);
  if (fd < 0 && exists && !writes_sequentially(mode) && mode != FileMode::Input &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A read-only file can still be read by record or byte.
    fd = ::open(host.c_str(), O_RDONLY | kOpenFlags);
    // Recorded so that write, put_record and write_bytes refuse with kPermissionDenied instead of
    // trying the descriptor.
    writable = false;
  }
  if (fd < 0) {
    // Saved at once, since later calls may change errno.
    int err = errno;
    fail(err == ENOENT ? missing_error(t) : error_for_errno(err, kPathFileAccessError));
    return 0;
  }
  struct stat opened;
  // Asks the descriptor, not the name, because the name may have come to mean something else since
  // the first stat. fchmod sets the owner's bits exactly, whatever the umask took away.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (owner_only && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)) {
    ::close(fd);
    fail(kPathFileAccessError);
    return 0;
  }
  int fl = ::fcntl(fd, F_GETFL);
  // Skipped when the flags could not be read: -1 would switch on nearly every flag.
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);

  OpenFile f;
  f.fd = fd;
  f.mode = mode;
  f.record_length = mode == FileMode::Random ? record_length : 1;
  f.writable = writable;
  f.device = opened.st_dev;
  f.inode = opened.st_ino;
  FileHandle handle = 1;
  while (s_->files.count(handle) != 0) ++handle;
  s_->files.emplace(handle, std::move(f));
  return handle;
}

void PosixDos::close(FileHandle file) {
  if (file == 0) return;  // no file: nothing to close
  auto it = s_->files.find(file);
  if (it == s_->files.end()) {
    fail(kBadFileNumber);
    return;
  }
  // Copied out before the entry is erased. The handle is free again even if the close then reports
  // an error.
  int fd = it->second.fd;
  s_->files.erase(it);
  if (::close(fd) != 0 && errno != EINTR) fail(error_for_errno(errno, kDeviceIoError));
}

void PosixDos::close_all() {
  int error = 0;
  // Goes on after a failure so that every descriptor is closed; only the first error is reported,
  // once the table is empty.
  for (auto& [handle, file] : s_->files) {
    if (::close(file.fd) != 0 && errno != EINTR && error == 0) {
      error = error_for_errno(errno, kDeviceIoError);
    }
  }
  s_->files.clear();
  if (error != 0) fail(error);
}

// Returns one line without its ending, which may be CR, LF or CR LF. A line may span several
// buffer loads: each pass appends what is there and refills. A line of 40000 characters comes back
// as 32767 and then 7233.
bool PosixDos::read_line(FileHandle file, std::string& line) {
  line.clear();
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  if (f->mode != FileMode::Input) return failed(kBadFileMode);
  Fill state = fill(*f);
  if (state == Fill::Error) return failed(kDeviceIoError);
  // The Ctrl-Z is not consumed, so every later call fails here too, and at_end stays true.
  if (state == Fill::End || f->buffer[f->used] == kEndOfText) return failed(kInputPastEnd);
  for (;;) {
    const std::string& b = f->buffer;
    size_t i = f->used;
    while (i < b.size() && b[i] != '\r' && b[i] != '\n' && b[i] != kEndOfText &&
           line.size() + (i - f->used) < kMaxLineLength) {
      ++i;
    }
    line.append(b, f->used, i - f->used);
    f->used = i;
    if (line.size() >= kMaxLineLength) return true;  // the rest is the next line
    if (i < b.size()) {
      const char c = b[i];
      if (c == kEndOfText) return true;  // left in place: the file ends there
      f->used = i + 1;
      // The LF may be in the next load, so fill may have to read to find it. If that read fails,
      // this line is still returned and the remembered error is reported by the next call.
      if (c == '\r' && fill(*f) == Fill::Data && f->buffer[f->used] == '\n') ++f->used;
      return true;
    }
    state = fill(*f);
    // Not an empty line: the fill at the top made sure of at least one byte, and it was no line
    // ending.
    if (state == Fill::End) return true;  // a last line without an end
    if (state == Fill::Error) return failed(kDeviceIoError);
  }
}

// Bad handles and read errors also answer true, so a loop that runs until the end stops.
bool PosixDos::at_end(FileHandle file) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) {
    fail(kBadFileNumber);
    return true;
  }
  switch (f->mode) {
    case FileMode::Input: {
      Fill state = fill(*f);
      if (state == Fill::Error) {
        fail(kDeviceIoError);
        return true;
      }
      return state == Fill::End || f->buffer[f->used] == kEndOfText;
    }
    case FileMode::Random:
    case FileMode::Binary:
      // After record 2 of length 128 in a 300-byte file the position is 256, not the end; after
      // record 3 it is 384, the end. An unknown size (-1) also counts as the end.
      return f->position >= file_size(f->fd);
    case FileMode::Output:
    case FileMode::Append:
      break;
  }
  return true;
}

bool PosixDos::write(FileHandle file, const std::string& bytes) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  if (writes_sequentially(f->mode)) {
    if (!write_all(f->fd, bytes.data(), bytes.size())) {
      return failed(error_for_errno(errno, kDeviceIoError));
    }
    return true;
  }
  if (f->mode != FileMode::Binary) return failed(kBadFileMode);
  if (!f->writable) return failed(kPermissionDenied);
  if (!pwrite_all(f->fd, bytes.data(), bytes.size(), f->position)) {
    return failed(error_for_errno(errno, kDeviceIoError));
  }
  // Moved only after a full write, so a failed one leaves the position where it was.
  f->position += int64_t(bytes.size());
  return true;
}

bool PosixDos::get_record(FileHandle file, int32_t record, std::string& data) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  if (f->mode != FileMode::Random) return failed(kBadFileMode);
  if (record < 1) return failed(kBadRecordNumber);
  // Records count from 1: record 3 of length 128 starts at byte 256. The product is taken in 64
  // bits because a high record number times its length does not fit in 32.
  const int64_t offset = int64_t(record - 1) * f->record_length;
  data.assign(size_t(f->record_length), '\0');
  if (pread_full(f->fd, data.data(), data.size(), offset) < 0) {
    data.assign(size_t(f->record_length), '\0');
    return failed(error_for_errno(errno, kDeviceIoError));
  }
  // Whatever lies past the end of the file stays zero.
  f->position = offset + f->record_length;
  return true;
}

bool PosixDos::put_record(FileHandle file, int32_t record, const std::string& data) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  if (f->mode != FileMode::Random) return failed(kBadFileMode);
  if (record < 1) return failed(kBadRecordNumber);
  if (data.size() > size_t(f->record_length)) return failed(kBadRecordLength);
  if (!f->writable) return failed(kPermissionDenied);
  std::string whole = data;
  // A short record is padded with zeros, so that no bytes of the old record remain behind it: 100
  // bytes in a 128-byte record get 28 zeros.
  whole.resize(size_t(f->record_length), '\0');
  const int64_t offset = int64_t(record - 1) * f->record_length;
  if (!pwrite_all(f->fd, whole.data(), whole.size(), offset)) {
    return failed(error_for_errno(errno, kDeviceIoError));
  }
  f->position = offset + f->record_length;
  return true;
}

bool PosixDos::read_bytes(FileHandle file, int64_t position, int count, std::string& data) {
  data.clear();
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  if (f->mode != FileMode::Binary) return failed(kBadFileMode);
  if (position < 1 || count < 0) return failed(kBadRecordNumber);
  const int64_t size = file_size(f->fd);
  if (size < 0) return failed(kDeviceIoError);
  const int64_t offset = position - 1;
  // Limits the request before memory is set aside, so a huge count costs nothing. In a 10-byte
  // file, position 8 and count 5 give offset 7 and 3 bytes. Starting past the end succeeds with no
  // bytes.
  const int64_t available = std::max<int64_t>(0, size - offset);
  data.resize(size_t(std::min<int64_t>(count, available)));
  int64_t got = pread_full(f->fd, data.data(), data.size(), offset);
  if (got < 0) {
    data.clear();
    return failed(error_for_errno(errno, kDeviceIoError));
  }
  // The file may have shrunk since its size was taken.
  data.resize(size_t(got));
  f->position = offset + got;
  return true;
}

bool PosixDos::write_bytes(FileHandle file, int64_t position, const std::string& data) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  if (f->mode != FileMode::Binary) return failed(kBadFileMode);
  if (position < 1) return failed(kBadRecordNumber);
  if (!f->writable) return failed(kPermissionDenied);
  if (!pwrite_all(f->fd, data.data(), data.size(), position - 1)) {
    return failed(error_for_errno(errno, kDeviceIoError));
  }
  // The zero-based offset just after the bytes, where a following write carries on: 5 bytes at
  // position 8 leave it at 12.
  f->position = position - 1 + int64_t(data.size());
  return true;
}

// Works in every mode; -1 stands for a bad handle or a size that cannot be had, both reported.
int64_t PosixDos::length(FileHandle file) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) {
    fail(kBadFileNumber);
    return -1;
  }
  int64_t size = file_size(f->fd);
  if (size < 0) fail(kDeviceIoError);
  return size;
}

bool PosixDos::flush(FileHandle file) {
  OpenFile* f = find_file(s_->files, file);
  if (f == nullptr) return failed(kBadFileNumber);
  // The write calls above go straight to the descriptor, so there is no buffer here to empty
  // first.
  if (sync_to_disk(f->fd)) return true;
  return failed(error_for_errno(errno, kDeviceIoError));
}

}  // namespace korvex::host
