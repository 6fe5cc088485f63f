#include "host/shipped_data.h"

#include <filesystem>
#include <system_error>

namespace korvex::host {

std::string shipped_data_dir_for(const std::string& exe_path) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(exe_path).parent_path();
  for (const fs::path& candidate : {dir / "data", dir.parent_path() / "share" / "korvex"}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
  }
  return {};
}

std::string shipped_data_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return shipped_data_dir_for(exe.string());
}

}  // namespace korvex::host
