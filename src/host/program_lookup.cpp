/*
 * Finds the host program to run for a DOS or host name by reducing names to a lower-case stem and
 * comparing stems. protocol_driver leads: it takes the candidate from find_user_driver when its
 * refusal is empty, and otherwise turns to companion_program in the install directory.
 * find_user_driver gathers the facts about the file, and driver_refusal judges them without
 * touching the disk. Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "host/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace korvex::host {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// 0 for a name without an extension, 1 for .com, 2 for .exe.
int extension_rank(const std::string& name) {
  const std::string low = lower(name);
  if (low.ends_with(".com")) return 1;
  if (low.ends_with(".exe")) return 2;
  return 0;
}

bool runnable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// The entry of `dir` that a user's driver of this stem is: the first by
// extension rank, then by name.
std::string driver_entry(const fs::path& dir, const std::string& stem) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  // An error ends the loop instead of throwing, so a directory that cannot be read yields no
  // driver.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (program_stem(name) == stem) found.emplace_back(extension_rank(name), name);
  }
  if (found.empty()) return {};
  // Pairs compare by rank, then name: GSZ.EXE (2) and gsz.com (1) give gsz.com.
  return std::min_element(found.begin(), found.end())->second;
}

}  // namespace

std::string program_stem(const std::string& name) {
  const size_t cut = name.find_last_of("/\\:");
  std::string low = lower(cut == std::string::npos ? name : name.substr(cut + 1));
  for (const char* ext : {".com", ".exe"}) {
    // One extension at most comes off, and never the whole name: "gsz.com.exe" gives "gsz.com",
    // ".com" stays ".com".
    if (low.size() > 4 && low.ends_with(ext)) return low.substr(0, low.size() - 4);
  }
  return low;
}

std::string companion_program(const std::string& name, const std::string& install_dir) {
  const std::string stem = program_stem(name);
  if (stem.empty() || install_dir.empty()) return {};
  const fs::path path = fs::path(install_dir) / stem;
  return runnable_file(path) ? path.string() : std::string();
}

std::string driver_refusal(const DriverFile& file, bool in_run_dir, uid_t user) {
  // The first reason that applies is reported. The link test precedes the regular-file test
  // because a link fails both.
  if (in_run_dir) return "received files are stored in its directory";
  if (file.link) return "it is a symbolic link";
  if (!file.regular) return "it is not a regular file";
  if (file.owner != user && file.owner != 0) return "it belongs to another user";
  if ((file.mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write to it";
  if ((file.mode & (S_ISUID | S_ISGID)) != 0) return "it is set-user-id or set-group-id";
  if (!file.runnable) return "it cannot be run";
  return {};
}

bool same_directory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

UserDriver find_user_driver(const std::string& host_path, const std::string& run_dir) {
  UserDriver driver;
  if (host_path.empty()) return driver;
  const fs::path given(host_path);
  const fs::path dir = given.parent_path().empty() ? fs::path(".") : given.parent_path();
  const std::string entry = driver_entry(dir, program_stem(host_path));
  if (entry.empty()) return driver;
  driver.path = (dir / entry).string();
  struct stat st {};
  DriverFile file;
  // lstat describes a link itself, where stat would describe its target. If it fails, `regular`
  // stays false and the driver is refused.
  if (lstat(driver.path.c_str(), &st) == 0) {
    file.link = S_ISLNK(st.st_mode);
    file.regular = S_ISREG(st.st_mode);
    file.owner = st.st_uid;
    file.mode = st.st_mode;
    file.runnable = file.regular && access(driver.path.c_str(), X_OK) == 0;
  }
  const std::string run = run_dir.empty() ? "." : run_dir;
  struct stat run_st {};
  // same_directory alone would answer false for a run directory that cannot be looked at, which
  // would let the driver through.
  const bool in_run_dir = stat(run.c_str(), &run_st) != 0 || same_directory(dir.string(), run);
  driver.refusal = driver_refusal(file, in_run_dir, geteuid());
  return driver;
}

std::string protocol_driver(const std::string& host_path, const std::string& run_dir,
                            const std::string& install_dir, UserDriver* passed_over) {
  const UserDriver user = find_user_driver(host_path, run_dir);
  if (!user.path.empty() && user.refusal.empty()) return user.path;
  if (passed_over != nullptr) *passed_over = user;
  const std::string stem = program_stem(host_path);
  std::string bundled = companion_program(stem, install_dir);
  // For "C:\TERM\GSZ.EXE" the stem is "gsz"; with no runnable gsz installed, dsz is tried.
  if (bundled.empty() && (stem == "gsz" || stem == "dsz")) {
    bundled = companion_program(stem == "gsz" ? "dsz" : "gsz", install_dir);
  }
  return bundled;
}

}  // namespace korvex::host
