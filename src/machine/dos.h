// DOS services: drives, directories, files and searches.
//
// Paths are DOS paths ("C:\HOME\ANNA\DL", "\TEMP", "DL\FILE.TXT", "D:X.TXT");
// drives map to host directories and names match case-insensitively. Every
// failure is reported to the run-time error trap with its number and the call
// returns a failure value, so the caller carries on with its next step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/run_time_errors.h"

namespace korvex::machine {

// DOS file attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// The 43-byte find-data area (the disk transfer area of a search): bytes 0-20
// reserved, 21 attribute, 22-23 time, 24-25 date, 26-29 size, 30-42 the name
// as a zero-terminated string. Host names longer than 12 characters are cut
// in the area; `name` always holds the whole name.
struct FindData {
  std::array<uint8_t, 43> area{};
  std::string name;
  uint32_t size = 0;
  uint8_t attributes = 0;

  struct Match {
    std::string name;
    uint32_t size;
    uint8_t attributes;
    uint16_t dos_time;
    uint16_t dos_date;
  };
  std::vector<Match> pending;  // the rest of the search, for find_next
};

enum class FileMode { Input, Output, Append, Random, Binary };

// How a file that held a secret is overwritten before it is deleted:
// `spaces` spaces, then CR LF when `line_end`, then spaces to the end of a
// file that is longer still.
struct WipeCover {
  int spaces = 0;
  bool line_end = false;
};

using FileHandle = int;  // 0 means no file

class Dos {
 public:
  virtual ~Dos() = default;

  // Find first / next: 1 when a file was found (the area then describes it),
  // 0 when no file matches or no more files do, -1 when the path does not
  // exist. Directories are found only when the mask has kAttrDirectory,
  // hidden files only with kAttrHidden. Wildcards * and ? are allowed in the
  // last component. Searches report no run-time errors.
  virtual int find_first(FindData& data, const std::string& pattern, uint8_t attribute_mask) = 0;
  virtual int find_next(FindData& data) = 0;

  // Opens a file; 0 after a reported failure. Input and Random/Binary need an
  // existing file, except that Random and Binary create a missing one, as DOS
  // does. Output truncates, Append writes at the end (creating the file).
  virtual FileHandle open(const std::string& path, FileMode mode, int record_length = 128) = 0;
  // The three services for files that hold secrets (key files). None of
  // them follows a symbolic link or creates a file through one.
  //
  // Opens the file for writing as a new, empty file that only its owner may
  // read or write. An existing file is wiped first (as wipe() does) and a
  // link in its place removed, so nobody who had the old one open, or holds
  // another name of it, sees what either holds. From then on the file is a
  // secret of the program until wipe() removes it: should the program end
  // before that, by a signal included, it is wiped with `cover` then.
  virtual FileHandle open_private(const std::string& path, WipeCover cover) = 0;
  // The whole regular file, at most `max_bytes` of it. False with nothing
  // reported when there is no such name; false after a reported failure
  // when it cannot be read or is no regular file (a link included).
  virtual bool read_private(const std::string& path, int64_t max_bytes, std::string& bytes) = 0;
  // Overwrites the file where its bytes lie with `cover`, makes that durable
  // and deletes it. A symbolic link in its place is removed, and whatever it
  // points to is left as it is. True when a file or a link was removed;
  // false with nothing reported when there is no such name, false after a
  // reported failure otherwise (a directory in its place, a file that cannot
  // be written or deleted).
  virtual bool wipe(const std::string& path, WipeCover cover) = 0;
  virtual void close(FileHandle file) = 0;
  virtual void close_all() = 0;

  // Sequential input: the next line without its CR, LF or CR LF; false at the
  // end of the file (reading past the end is reported as error 62).
  virtual bool read_line(FileHandle file, std::string& line) = 0;
  virtual bool at_end(FileHandle file) = 0;
  // Writes bytes at the current position (Output, Append, Binary).
  virtual bool write(FileHandle file, const std::string& bytes) = 0;

  // Random access with fixed records, numbered from 1. A record past the end
  // reads as zeros; writing one extends the file.
  virtual bool get_record(FileHandle file, int32_t record, std::string& data) = 0;
  virtual bool put_record(FileHandle file, int32_t record, const std::string& data) = 0;
  // Binary access at a byte position numbered from 1; short at the end.
  virtual bool read_bytes(FileHandle file, int64_t position, int count, std::string& data) = 0;
  virtual bool write_bytes(FileHandle file, int64_t position, const std::string& data) = 0;
  virtual int64_t length(FileHandle file) = 0;
  // Makes what has been written to the file durable: it reaches the disk
  // before the call returns, so a crash or a power loss cannot lose it.
  virtual bool flush(FileHandle file) = 0;

  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Renames a file over another one in a single step: the target, when it
  // exists, is replaced, and stays as it was when the call fails. The new
  // name is durable when the call returns.
  virtual bool replace(const std::string& from, const std::string& to) = 0;
  virtual bool remove(const std::string& path) = 0;
  virtual bool make_dir(const std::string& path) = 0;
  virtual bool remove_dir(const std::string& path) = 0;
  // Changes the current directory of the path's drive (not the current drive).
  virtual bool change_dir(const std::string& path) = 0;

  // Current drive letter ('C') and setting it; a drive that is not mapped is
  // refused with a reported error.
  virtual char current_drive() = 0;
  virtual bool set_current_drive(char drive) = 0;
  // Current directory of a drive (0 = the current drive) as a full DOS path,
  // "C:\HOME\ANNA", or "C:\" at the root; a last name that ends in a blank
  // is followed by a backslash ("C:\ODD \"), so that the path names it.
  virtual std::string current_dir(char drive = 0) = 0;

  // Free memory in bytes.
  virtual int64_t free_memory() = 0;

  // The host path a DOS path names, resolved case-insensitively as far as it
  // exists; empty when the drive is not mapped. For running programs.
  virtual std::string host_path(const std::string& path) = 0;

  // Where failures are reported; none until the error trap is installed.
  void set_error_trap(RunTimeErrors* trap) { trap_ = trap; }

 protected:
  void fail(int error_number) {
    if (trap_ != nullptr) trap_->report(error_number);
  }

 private:
  RunTimeErrors* trap_ = nullptr;
};

}  // namespace korvex::machine
