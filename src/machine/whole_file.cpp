#include "machine/whole_file.h"

namespace korvex::machine {

namespace {

bool file_exists(Dos& dos, const std::string& path) {
  FindData probe;
  return dos.find_first(probe, path, 0) == 1;
}

constexpr int kCopyChunk = 64 * 1024;

// Appends to `to` what the file at `path` holds from byte `from` (0-based) on.
bool copy_tail(Dos& dos, const std::string& path, int64_t from, FileHandle to) {
  const FileHandle old = dos.open(path, FileMode::Binary);
  if (old == 0) return false;
  bool ok = true;
  for (int64_t at = from + 1;;) {
    std::string chunk;
    ok = dos.read_bytes(old, at, kCopyChunk, chunk) && (chunk.empty() || dos.write(to, chunk));
    if (!ok || chunk.empty()) break;
    at += int64_t(chunk.size());
  }
  dos.close(old);
  return ok;
}

// Writes the new content under the temporary name, flushes it and renames it
// over `path`; the temporary file is gone afterwards whatever happened.
bool save(Dos& dos, const std::string& path, const std::string& head, bool keep_tail) {
  const std::string temporary = temporary_name_for(path);
  // One left by an earlier save that was cut short.
  if (file_exists(dos, temporary) && !dos.remove(temporary)) return false;
  const FileHandle file = dos.open(temporary, FileMode::Output);
  if (file == 0) return false;
  bool written = dos.write(file, head);
  if (written && keep_tail && file_exists(dos, path)) {
    written = copy_tail(dos, path, int64_t(head.size()), file);
  }
  written = written && dos.flush(file);
  dos.close(file);
  if (written && dos.replace(temporary, path)) return true;
  if (file_exists(dos, temporary)) dos.remove(temporary);
  return false;
}

}  // namespace

std::string temporary_name_for(const std::string& path) {
  const size_t name_at = path.find_last_of("\\:") + 1;  // npos + 1 is 0
  const size_t dot = path.find('.', name_at);
  return path.substr(0, dot) + ".$$$";
}

bool save_whole_file(Dos& dos, const std::string& path, const std::string& bytes) {
  return save(dos, path, bytes, false);
}

bool save_file_head(Dos& dos, const std::string& path, const std::string& head) {
  return save(dos, path, head, true);
}

}  // namespace korvex::machine
