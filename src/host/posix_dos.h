// DOS services on a POSIX file system. Drives map to host directories
// (C: is / unless the host options say otherwise); DOS names are matched
// against host names case-insensitively, an exact match first, and new files
// get the name as written.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "host/secret_files.h"
#include "machine/dos.h"

namespace korvex::host {

using DriveMap = std::map<char, std::string>;  // 'C' -> "/"

class PosixDos : public machine::Dos {
 public:
  // The starting drive and directory are those of host_start_dir (the drive
  // whose host directory is its longest prefix; the first drive when none is).
  PosixDos(DriveMap drives, const std::string& host_start_dir);
  ~PosixDos() override;

  int find_first(machine::FindData& data, const std::string& pattern,
                 uint8_t attribute_mask) override;
  int find_next(machine::FindData& data) override;
  machine::FileHandle open(const std::string& path, machine::FileMode mode,
                           int record_length = 128) override;
  machine::FileHandle open_private(const std::string& path, machine::WipeCover cover) override;
  bool read_private(const std::string& path, int64_t max_bytes, std::string& bytes) override;
  bool wipe(const std::string& path, machine::WipeCover cover) override;
  void close(machine::FileHandle file) override;
  void close_all() override;
  bool read_line(machine::FileHandle file, std::string& line) override;
  bool at_end(machine::FileHandle file) override;
  bool write(machine::FileHandle file, const std::string& bytes) override;
  bool get_record(machine::FileHandle file, int32_t record, std::string& data) override;
  bool put_record(machine::FileHandle file, int32_t record, const std::string& data) override;
  bool read_bytes(machine::FileHandle file, int64_t position, int count,
                  std::string& data) override;
  bool write_bytes(machine::FileHandle file, int64_t position, const std::string& data) override;
  int64_t length(machine::FileHandle file) override;
  bool flush(machine::FileHandle file) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool replace(const std::string& from, const std::string& to) override;
  bool remove(const std::string& path) override;
  bool make_dir(const std::string& path) override;
  bool remove_dir(const std::string& path) override;
  bool change_dir(const std::string& path) override;
  char current_drive() override;
  bool set_current_drive(char drive) override;
  std::string current_dir(char drive = 0) override;
  int64_t free_memory() override;
  std::string host_path(const std::string& path) override;

  // The DOS path of a host path through the drives: on the drive whose
  // directory is the longest leading part of it ("C:\HOME\ANNA" for
  // /HOME/ANNA with C: at /), in host spelling. Empty when no drive leads
  // there (or the path is empty), or when a name on the way cannot be
  // written in a DOS path.
  std::string dos_path_of(const std::string& host_path) const;

 private:
  struct State;
  // Reports the error to the trap; returns false for the failure paths.
  bool failed(int error_number);
  machine::FileHandle open_file(const std::string& path, machine::FileMode mode, int record_length,
                                bool owner_only);
  // Wipes the host file (secret_files.h), reports a failure and lets go of
  // it as a secret unless it failed.
  WipeOutcome wipe_host_file(const std::string& host, machine::WipeCover cover);
  // The secrets still held, wiped: the program is ending.
  void wipe_secrets_left();

  std::unique_ptr<State> s_;
};

}  // namespace korvex::host
