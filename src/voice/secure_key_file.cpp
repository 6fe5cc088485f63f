#include "voice/secure_key_file.h"

#include "ui/conversions.h"

namespace korvex::voice {

namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string qz7_parameter_text(drivers::Toolbox& tb, const Qz7Parameters& p) {
  std::string text;
  auto line = [&](const std::string& value) { text += value + kLineEnd; };
  line(tb.hex_text(uint16_t(p.PortBase)));
  line(ui::int_to_text(tb, p.PortIrq));
  line(tb.hex_text(uint16_t(p.SoundBase)));
  line(ui::int_to_text(tb, p.ActiveSampleRate));
  for (uint8_t value : p.stream) line(ui::int_to_text(tb, value));
  line(ui::int_to_text(tb, int16_t(uint16_t(p.PlayVolume) >> 8)));
  line(std::string(1, p.side));
  return text;
}

bool key_file_exists(machine::Dos& dos, const std::string& path) {
  machine::FindData found;
  return dos.find_first(found, path,
                        machine::kAttrReadOnly | machine::kAttrHidden | machine::kAttrSystem |
                            machine::kAttrArchive) == 1;
}

bool write_key_file(machine::Dos& dos, const std::string& path, const std::string& bytes) {
  const machine::FileHandle file = dos.open_private(path);
  if (file == 0) return false;
  const bool written = dos.write(file, bytes) && dos.flush(file);
  dos.close(file);
  return written;
}

std::string read_key_file(machine::Dos& dos, const std::string& path) {
  std::string bytes;
  if (!key_file_exists(dos, path)) return bytes;
  const machine::FileHandle file = dos.open(path, machine::FileMode::Binary);
  if (file == 0) return bytes;
  const int64_t length = dos.length(file);
  // Whatever a program left there: a key file is a few hundred bytes, and
  // nothing past the first megabyte could be one.
  constexpr int64_t kMostRead = 1 << 20;
  if (length > 0) dos.read_bytes(file, 1, int(std::min(length, kMostRead)), bytes);
  dos.close(file);
  return bytes;
}

void wipe_key_file(machine::Dos& dos, const std::string& path, bool line_end) {
  if (!key_file_exists(dos, path)) return;
  // Over the bytes where they lie: the file is not emptied first.
  const machine::FileHandle file = dos.open(path, machine::FileMode::Binary);
  if (file != 0) {
    std::string spaces(kWipeSpaces, ' ');
    if (line_end) spaces += kLineEnd;
    const int64_t length = dos.length(file);
    if (length > int64_t(spaces.size())) spaces.resize(size_t(length), ' ');
    dos.write_bytes(file, 1, spaces);
    dos.flush(file);
    dos.close(file);
  }
  dos.remove(path);
}

KeyFileWipe::~KeyFileWipe() {
  // Reached with files still noted only when an exception leaves the
  // exchange (the user quitting in a prompt); the wipe must not throw again.
  try {
    wipe_now();
  } catch (...) {
  }
}

void KeyFileWipe::note(const std::string& path) {
  for (const std::string& p : paths_) {
    if (p == path) return;
  }
  paths_.push_back(path);
}

void KeyFileWipe::wipe_now() {
  std::vector<std::string> paths;
  paths.swap(paths_);
  for (const std::string& path : paths) wipe_key_file(dos_, path, line_end_);
}

}  // namespace korvex::voice
