/*
 * Builds the QZ7 parameter text and moves key material to and from disk through Dos. KeyFileWipe
 * sits on top of the plain write and wipe functions: it notes each path it writes, and a path
 * leaves the list as it is wiped, so the destructor finds only what is left.
 */
#include "voice/secure_key_file.h"

#include <algorithm>

#include "ui/conversions.h"

namespace korvex::voice {

namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string qz7_parameter_text(drivers::Toolbox& tb, const Qz7Parameters& p) {
  std::string text;
  auto line = [&](const std::string& value) { text += value + kLineEnd; };
  // The cast keeps a base above 32767, negative as int16_t, a plain 16-bit value: -32768 becomes
  // 0x8000.
  line(tb.hex_text(uint16_t(p.PortBase)));
  line(ui::int_to_text(tb, p.PortIrq));
  line(tb.hex_text(uint16_t(p.SoundBase)));
  line(ui::int_to_text(tb, p.ActiveSampleRate));
  for (uint8_t value : p.stream) line(ui::int_to_text(tb, value));
  // The high byte is the step: 768 (3 x 256) gives 3.
  line(ui::int_to_text(tb, int16_t(uint16_t(p.PlayVolume) >> 8)));
  line(std::string(1, p.side));
  return text;
}

machine::WipeCover key_file_cover(bool line_end) {
  return {kWipeSpaces, line_end};
}

bool write_key_file(machine::Dos& dos, const std::string& path, const std::string& bytes,
                    machine::WipeCover cover) {
  const machine::FileHandle file = dos.open_private(path, cover);
  if (file == 0) return false;
  // A failed write skips the flush, but the handle is closed either way.
  const bool written = dos.write(file, bytes) && dos.flush(file);
  dos.close(file);
  return written;
}

std::string read_key_file(machine::Dos& dos, const std::string& path) {
  std::string bytes;
  // A failed read looks like an empty file to the caller.
  if (!dos.read_private(path, kMostKeyFileBytes, bytes)) bytes.clear();
  return bytes;
}

bool wipe_key_file(machine::Dos& dos, const std::string& path, machine::WipeCover cover) {
  return dos.wipe(path, cover);
}

KeyFileWipe::~KeyFileWipe() {
  // Reached with files still noted only when an exception leaves the
  // exchange (the user quitting in a prompt); the wipe must not throw again.
  try {
    wipe_now();
  } catch (...) {
  }
}

bool KeyFileWipe::write(const std::string& path, const std::string& bytes) {
  // Noted before the write, and once only, so that a file left by a failed write is wiped too.
  if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  return write_key_file(dos_, path, bytes, cover_);
}

void KeyFileWipe::wipe(const std::string& path) {
  const auto noted = std::find(paths_.begin(), paths_.end(), path);
  if (noted == paths_.end()) return;
  paths_.erase(noted);
  wipe_key_file(dos_, path, cover_);
}

void KeyFileWipe::wipe_now() {
  std::vector<std::string> paths;
  // The list is emptied first, so a second call, such as the destructor's, has nothing to do.
  paths.swap(paths_);
  for (const std::string& path : paths) wipe_key_file(dos_, path, cover_);
}

}  // namespace korvex::voice
