// The inside of PosixDos, shared by its two source files: the drives, the
// current directories, the open files, and how a DOS path is found on the
// host.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/dos_paths.h"
#include "host/posix_dos.h"

namespace korvex::host {

// Where a DOS path leads on the host. Each name is looked up in the host
// directory of the one before it: the exact name first, then the first entry
// that matches it without case. The names after the first missing one stay
// as written, which is the name a new file or directory gets.
struct HostTarget {
  char drive = 0;
  std::string root;                  // host directory of the drive
  std::vector<std::string> written;  // the DOS names below the root, "." and ".." applied
  std::vector<std::string> names;    // the same names, in host spelling as far as found
  size_t found = 0;                  // how many leading names exist on the host
  bool parent_ok = false;            // the directory that holds the last name exists
  bool exists = false;               // the last name exists (the root, when there are none)
  bool ends_in_separator = false;

  std::string host() const;         // the whole host path
  std::string parent_host() const;  // the host directory that holds the last name
};

struct OpenFile {
  int fd = -1;
  machine::FileMode mode = machine::FileMode::Input;
  int record_length = 128;
  bool writable = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t position = 0;  // Random and Binary: byte offset of the next access
  // Input: what has been read ahead and how far lines have used it.
  std::string buffer;
  size_t used = 0;
  bool end_seen = false;
  bool read_error = false;
};

struct PosixDos::State {
  DriveMap roots;                                // upper-case letter -> normalised host directory
  std::map<char, std::vector<std::string>> cwd;  // per drive, in host spelling
  char drive = 'C';
  std::map<machine::FileHandle, OpenFile> files;
  // The host paths of the files this layer holds as secrets (secret_files.h).
  std::vector<std::string> secrets;

  // The drive a path names (the current one when it names none), checked to
  // be mapped and present; 0 or the error number.
  int drive_of(const DosPathParts& parts, char& drive_out) const;
  // Splits and locates a path. Wildcards are refused (64) unless
  // `wildcard_last` allows them in the last name. 0 or the error number.
  int locate(const std::string& dos_path, HostTarget& target, bool wildcard_last = false) const;
  // Looks up names (below the root of a mapped drive) on the host.
  HostTarget resolve(char drive, std::vector<std::string> written) const;
  // The open file that is the host file `path`, if any.
  const OpenFile* open_file_at(const std::string& path) const;
};

// The run-time error for a failed host call; `fallback` when errno says
// nothing more specific. ENOENT is the caller's to judge (53 or 76).
int error_for_errno(int err, int fallback);
// 53 when the directory exists but not the name, 76 when the way there does not.
int missing_error(const HostTarget& target);
// Reads up to `count` bytes at `offset`, fewer only at the end of the file;
// -1 on an error.
int64_t pread_full(int fd, char* bytes, size_t count, int64_t offset);
// Waits until what was written through the descriptor is on the disk. A file
// system that keeps nothing to write back counts as done; false (errno set)
// when the data may be lost.
bool sync_to_disk(int fd);

}  // namespace korvex::host
