// A DOS layer that passes every call on to another one and notes, in order,
// the calls that change files: what was opened for writing, written,
// flushed, closed, renamed, replaced, wiped and removed.
#pragma once

#include <string>
#include <vector>

#include "machine/dos.h"

namespace korvex::fakes {

// Sits in front of another Dos so that a test can check the order of file changes, say that a file
// was flushed before it was renamed. Each call goes to inner_ and its result comes back unchanged;
// the noted ones also add an entry to log. Opens are noted after the call, since the entry carries
// the handle; the others before it, so their entries show an attempt, not a success. Calls that
// inner_ makes on itself leave no entry.
class RecordingDos : public machine::Dos {
 public:
  // Keeps a reference, so inner must outlive this object.
  explicit RecordingDos(machine::Dos& inner) : inner_(inner) {}

  // Entries after an open name the file by its handle alone, so saving a file may read: open A.TMP
  // as 5, write 5, flush 5, close 5.
  std::vector<std::string> log;

  int find_first(machine::FindData& data, const std::string& pattern, uint8_t mask) override {
    return inner_.find_first(data, pattern, mask);
  }
  int find_next(machine::FindData& data) override { return inner_.find_next(data); }
  // The default of 128 applies to calls made on a RecordingDos itself; a call through a Dos
  // reference takes the default declared there.
  machine::FileHandle open(const std::string& path, machine::FileMode mode,
                           int record_length = 128) override {
    const machine::FileHandle file = inner_.open(path, mode, record_length);
    // A failed open is noted too, with whatever handle inner_ returned.
    if (mode != machine::FileMode::Input) note("open " + path + " as " + std::to_string(file));
    return file;
  }
  machine::FileHandle open_private(const std::string& path, machine::WipeCover cover) override {
    const machine::FileHandle file = inner_.open_private(path, cover);
    note("open_private " + path + " as " + std::to_string(file));
    return file;
  }
  bool read_private(const std::string& path, int64_t max_bytes, std::string& bytes) override {
    return inner_.read_private(path, max_bytes, bytes);
  }
  bool wipe(const std::string& path, machine::WipeCover cover) override {
    note("wipe " + path);
    return inner_.wipe(path, cover);
  }
  void close(machine::FileHandle file) override {
    // The mode is not known here, so a file opened for input, which left no open entry, still
    // leaves a close entry.
    note("close " + std::to_string(file));
    inner_.close(file);
  }
  // Adds nothing to the log, so files closed this way show an open entry with no close.
  void close_all() override { inner_.close_all(); }
  bool read_line(machine::FileHandle file, std::string& line) override {
    return inner_.read_line(file, line);
  }
  bool at_end(machine::FileHandle file) override { return inner_.at_end(file); }
  bool write(machine::FileHandle file, const std::string& bytes) override {
    // The entry holds neither the bytes nor their count; two writes give two equal entries.
    note("write " + std::to_string(file));
    return inner_.write(file, bytes);
  }
  bool get_record(machine::FileHandle file, int32_t record, std::string& data) override {
    return inner_.get_record(file, record, data);
  }
  bool put_record(machine::FileHandle file, int32_t record, const std::string& data) override {
    note("put_record " + std::to_string(file));
    return inner_.put_record(file, record, data);
  }
  bool read_bytes(machine::FileHandle file, int64_t position, int count,
                  std::string& data) override {
    return inner_.read_bytes(file, position, count, data);
  }
  bool write_bytes(machine::FileHandle file, int64_t position, const std::string& data) override {
    note("write_bytes " + std::to_string(file));
    return inner_.write_bytes(file, position, data);
  }
  int64_t length(machine::FileHandle file) override { return inner_.length(file); }
  bool flush(machine::FileHandle file) override {
    note("flush " + std::to_string(file));
    return inner_.flush(file);
  }
  bool rename(const std::string& from, const std::string& to) override {
    note("rename " + from + " " + to);
    return inner_.rename(from, to);
  }
  bool replace(const std::string& from, const std::string& to) override {
    note("replace " + from + " " + to);
    return inner_.replace(from, to);
  }
  bool remove(const std::string& path) override {
    note("remove " + path);
    return inner_.remove(path);
  }
  // Making, removing and changing directories passes through without an entry.
  bool make_dir(const std::string& path) override { return inner_.make_dir(path); }
  bool remove_dir(const std::string& path) override { return inner_.remove_dir(path); }
  bool change_dir(const std::string& path) override { return inner_.change_dir(path); }
  char current_drive() override { return inner_.current_drive(); }
  bool set_current_drive(char drive) override { return inner_.set_current_drive(drive); }
  std::string current_dir(char drive = 0) override { return inner_.current_dir(drive); }
  int64_t free_memory() override { return inner_.free_memory(); }
  std::string host_path(const std::string& path) override { return inner_.host_path(path); }

 private:
  void note(std::string entry) { log.push_back(std::move(entry)); }
  machine::Dos& inner_;
};

}  // namespace korvex::fakes
