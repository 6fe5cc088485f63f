/*
 * Converts between the directory in memory and its fixed-size file, and decides what happens when
 * that file is missing, short or unreadable. read_directory() sorts the file into one of four
 * results; open_directory() and write_last_on() act on that result and both save through
 * write_directory(). A Failed read leads to no write on either path.
 */
#include "dialer/directory_file.h"

#include "machine/whole_file.h"

namespace korvex::dialer {

namespace {

bool file_exists(machine::Dos& dos, const std::string& path) {
  machine::FindData probe;
  return dos.find_first(probe, path, 0) == 1;
}

}  // namespace

Directory blank_directory() {
  return Directory(size_t(kDirectoryEntries));
}

Directory parse_directory(std::string_view bytes) {
  Directory directory = blank_directory();
  for (int n = 0; n < kDirectoryEntries; ++n) {
    const size_t at = size_t(n) * kRecordBytes;
    // A file of 100 bytes gives entry 1 whole and entry 2 from the remaining 28 bytes; entry 3
    // would start at byte 144, so the loop stops and the rest stay blank.
    if (at >= bytes.size()) break;
    directory[size_t(n)] = DirectoryRecord::parse(bytes.substr(at, kRecordBytes));
  }
  return directory;
}

std::string serialise_directory(const Directory& directory) {
  std::string bytes;
  bytes.reserve(kDirectoryBytes);
  for (int n = 0; n < kDirectoryEntries; ++n) {
    bytes += size_t(n) < directory.size() ? directory[size_t(n)].serialise()
                                          : DirectoryRecord().serialise();
  }
  return bytes;
}

DirectoryRead read_directory(machine::Dos& dos, const std::string& path, Directory& directory) {
  directory = blank_directory();
  // Tested before opening, so that an absent file comes back as Missing and not as a failed open.
  if (!file_exists(dos, path)) return DirectoryRead::Missing;
  const machine::FileHandle file = dos.open(path, machine::FileMode::Binary);
  if (file == 0) return DirectoryRead::Failed;
  std::string bytes;
  const bool read = dos.read_bytes(file, 1, kDirectoryBytes, bytes);
  // Closed before the result is looked at, so that a failed read does not leave the handle open.
  dos.close(file);
  if (!read) return DirectoryRead::Failed;
  directory = parse_directory(bytes);
  return bytes.size() == size_t(kDirectoryBytes) ? DirectoryRead::Complete
                                                 : DirectoryRead::Incomplete;
}

bool write_directory(machine::Dos& dos, const std::string& path, const Directory& directory) {
  return machine::save_file_head(dos, path, serialise_directory(directory));
}

bool open_directory(machine::Dos& dos, const std::string& path, Directory& directory) {
  switch (read_directory(dos, path, directory)) {
    case DirectoryRead::Complete:
      return true;
    case DirectoryRead::Incomplete:
    case DirectoryRead::Missing:
      // Whether or not this succeeds, the screen works on what was read; a
      // failure has been reported and the old file stays as it was.
      write_directory(dos, path, directory);
      return true;
    case DirectoryRead::Failed:
      break;
  }
  return false;
}

bool write_last_on(machine::Dos& dos, const std::string& path, int entry, const std::string& date,
                   const Directory& last_known) {
  if (entry < 1 || entry > kDirectoryEntries) return false;
  Directory directory;
  switch (read_directory(dos, path, directory)) {
    case DirectoryRead::Complete:
    case DirectoryRead::Incomplete:
      break;
    case DirectoryRead::Missing:
      // read_directory() has left `directory` blank here, so saving it would lose the entries;
      // only a full 200-entry copy may take its place, which also keeps the index below in range.
      if (last_known.size() != size_t(kDirectoryEntries)) return false;
      directory = last_known;
      break;
    case DirectoryRead::Failed:
      return false;
  }
  directory[size_t(entry - 1)].set_last_on(date);
  return write_directory(dos, path, directory);
}

}  // namespace korvex::dialer
