#include "machine/whole_file.h"

namespace korvex::machine {

namespace {

bool file_exists(Dos& dos, const std::string& path) {
  FindData probe;
  return dos.find_first(probe, path, 0) == 1;
}

}  // namespace

std::string temporary_name_for(const std::string& path) {
  const size_t name_at = path.find_last_of("\\:") + 1;  // npos + 1 is 0
  const size_t dot = path.find('.', name_at);
  return path.substr(0, dot) + ".$$$";
}

bool save_whole_file(Dos& dos, const std::string& path, const std::string& bytes) {
  const std::string temporary = temporary_name_for(path);
  // One left by an earlier save that was cut short.
  if (file_exists(dos, temporary) && !dos.remove(temporary)) return false;
  const FileHandle file = dos.open(temporary, FileMode::Output);
  if (file == 0) return false;
  const bool written = dos.write(file, bytes) && dos.flush(file);
  dos.close(file);
  if (written && dos.replace(temporary, path)) return true;
  if (file_exists(dos, temporary)) dos.remove(temporary);
  return false;
}

}  // namespace korvex::machine
