#include "script/macro_files.h"

#include <algorithm>

#include "script/file_list.h"

namespace korvex::script {

namespace {

constexpr const char* kMacroPattern = "MACRO.*";

bool fits(int64_t size) {
  return size >= 1 && size <= int64_t(kLongestMacroFile);
}

// The whole file when its length fits; false when it does not or it cannot
// be read (the failure is reported).
bool read_macro_file(machine::Dos& dos, const std::string& name, std::string& content) {
  machine::FindData probe;
  // A name the host allows but DOS reads as a pattern cannot be opened.
  if (name.find_first_of("*?") != std::string::npos) return false;
  // The listing may be stale by now; opening a missing file for binary
  // access would create it.
  if (dos.find_first(probe, name, 0) != 1 || !fits(probe.size)) return false;
  const machine::FileHandle file = dos.open(name, machine::FileMode::Binary);
  if (file == 0) return false;
  const int64_t size = dos.length(file);
  const bool read = fits(size) && dos.read_bytes(file, 1, int(size), content);
  dos.close(file);
  return read && !content.empty();
}

}  // namespace

std::string macro_text(const std::string& content) {
  std::string text = content;
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  if (text.find('\r') == std::string::npos) text += '\r';
  return text;
}

int macro_index(const std::string& file_name) {
  if (file_name.empty()) return 0;
  const char last = file_name.back();
  if (last < '0' || last > '9') return 0;
  return last == '0' ? 10 : last - '0';
}

void load_macro_files(ui::UiContext& ui, MacroStrings& macros) {
  machine::Dos& dos = ui.machine().dos;
  for (const std::string& name : list_files(dos, kMacroPattern)) {
    const int index = macro_index(name);
    std::string content;
    if (index == 0 || !read_macro_file(dos, name, content)) continue;
    macros[size_t(index)] = macro_text(content);
  }
}

}  // namespace korvex::script
