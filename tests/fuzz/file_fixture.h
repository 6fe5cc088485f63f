// For targets that read a file of the program's own from its start
// directory: one fake machine (the DOS layer on a temporary directory) for
// every input, and the file put in place as the input says.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/fake_machine.h"

namespace korvex::fuzz {

// What stands where the program looks for its file.
enum class FileKind { file, lower_case_file, missing, directory };

inline FileKind file_kind(uint8_t choice) {
  return FileKind(choice % 4);
}

class FileFixture {
 public:
  // `name` is the file's DOS name.
  explicit FileFixture(std::string name) : name_(std::move(name)) {
    for (char c : name_) lower_ += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }

  fakes::FakeMachine fm;

  // The host path of the file as the kind spells it.
  std::string host_path(FileKind kind) const {
    return fm.dir.path() + "/" + (kind == FileKind::lower_case_file ? lower_ : name_);
  }

  // Clears away whatever the last input left in the directory and puts this
  // input's file in place.
  void prepare(FileKind kind, const std::string& bytes) {
    clear_directory();
    fm.errors.errors.clear();
    if (kind == FileKind::directory) {
      ::mkdir(host_path(kind).c_str(), 0755);
    } else if (kind != FileKind::missing) {
      const int fd = ::open(host_path(kind).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0 && !bytes.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      }
      if (fd >= 0) ::close(fd);
    }
  }

  // The clock back at 0, no script steps or keys left, an empty
  // screen: for a target that runs a dialogue on the machine.
  void restart_machine() {
    fm.clock = fakes::VirtualClock{};
    fm.host.restart();
    fm.machine.video = machine::Video{};
    fm.machine.keyboard.flush();
  }

  // What stands at the host path now: false when it is no file.
  static bool read_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > 0) {
      bytes.assign(size_t(st.st_size), '\0');
      ok = ::pread(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    }
    ::close(fd);
    return ok;
  }

  // Whether anything at all stands under the host name in the directory.
  bool exists(const std::string& host_name) const {
    struct stat st;
    return ::lstat((fm.dir.path() + "/" + host_name).c_str(), &st) == 0;
  }

  bool is_directory(FileKind kind) const {
    struct stat st;
    return ::lstat(host_path(kind).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

 private:
  // Everything in the directory goes, also what a target wrote below a
  // directory that stood in the file's place.
  void clear_directory() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fm.dir.path(), ec)) {
      std::filesystem::remove_all(entry.path(), ec);
    }
  }

  std::string name_;
  std::string lower_;
};

}  // namespace korvex::fuzz
