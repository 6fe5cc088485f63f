/*
 * Finds the data directory from where a program file lies, either a given one or the running one.
 */
#include "host/shipped_data.h"

#include <filesystem>
#include <system_error>

namespace korvex::host {

namespace {

namespace fs = std::filesystem;

// The data directory for a program installed in `dir`.
std::string data_dir_beside(const fs::path& dir) {
  // The order matters when both exist: for /opt/k/bin, /opt/k/bin/data is tried before
  // /opt/k/share/korvex.
  for (const fs::path& candidate : {dir / "data", dir.parent_path() / "share" / "korvex"}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
  }
  return {};
}

}  // namespace

std::string shipped_data_dir_for(const std::string& exe_path) {
  return data_dir_beside(fs::path(exe_path).parent_path());
}

std::string install_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string shipped_data_dir() {
  // Empty must stop here, or the candidates would be relative to the current directory.
  const std::string dir = install_dir();
  return dir.empty() ? std::string() : data_dir_beside(dir);
}

}  // namespace korvex::host
