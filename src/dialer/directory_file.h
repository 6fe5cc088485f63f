// telenum.dat, the phone directory file: reading whatever a file of that
// name holds, and writing it back so that the directory is never lost.
//
// The directory is always 200 entries. A file that holds fewer keeps the
// entries it holds (a record cut short is completed with the blank entry's
// bytes) and the rest are blank; bytes past the 200th record are no entry of
// it, are not read, and stay in the file when it is written back. Every write
// goes to a new file that is flushed and then renamed over the old one, so a
// crash or a full disk during a write leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialer/directory_record.h"
#include "machine/dos.h"

namespace korvex::dialer {

// Entry n at index n - 1; always kDirectoryEntries records.
using Directory = std::vector<DirectoryRecord>;

inline constexpr const char* kDirectoryFileName = "telenum.dat";

// 200 blank entries.
Directory blank_directory();

// The entries that the first bytes of a file describe.
Directory parse_directory(std::string_view bytes);
// The 14,400-byte file form of the 200 entries.
std::string serialise_directory(const Directory& directory);

enum class DirectoryRead {
  Complete,    // the file holds all 200 records
  Incomplete,  // the file holds fewer (the rest are blank in `directory`)
  Missing,     // no file of that name (nothing is reported)
  Failed,      // the file could not be read (reported to the error trap)
};

// Reads the file at `path` (a DOS path) into `directory`; after Missing or
// Failed the directory is 200 blank entries. Creates and changes nothing.
DirectoryRead read_directory(machine::Dos& dos, const std::string& path, Directory& directory);

// Writes the 200 entries as the first 14,400 bytes of the file; false after
// a reported failure, the old file then being unchanged.
bool write_directory(machine::Dos& dos, const std::string& path, const Directory& directory);

// The directory as the screen opens it: the file read, a missing one created
// with 200 blank entries and one that holds fewer brought to 200. False when
// the file is there but cannot be read: nothing is written then, so an
// unreadable file is never replaced by blank entries.
bool open_directory(machine::Dos& dos, const std::string& path, Directory& directory);

// Sets the LastOn date of entry `entry` (1-200) in the file. When the file
// has gone, it is written again from `last_known` (the directory as the
// screen left it) with the date set; with nothing known it stays gone.
// False after a reported failure.
bool write_last_on(machine::Dos& dos, const std::string& path, int entry, const std::string& date,
                   const Directory& last_known);

}  // namespace korvex::dialer
