/*
 * Reads a sample through the machine's DOS, at most kMaxWelcomeBytes of it, and strips the
 * trailing bytes of value 32.
 */
#include "voice/welcome_sample.h"

#include <algorithm>

#include "ui/mouse_input.h"

namespace korvex::voice {

namespace {
constexpr uint8_t kSpace = 32;
}  // namespace

std::vector<uint8_t> load_welcome_sample(ui::UiContext& ui, const std::string& path) {
  if (ui::probe_file(ui, path) != 1) return {};
  machine::Dos& dos = ui.machine().dos;
  const machine::FileHandle file = dos.open(path, machine::FileMode::Binary);
  if (file == 0) return {};
  const int64_t length = std::min<int64_t>(dos.length(file), int64_t(kMaxWelcomeBytes));
  std::string bytes;
  if (length > 0) dos.read_bytes(file, 1, int(length), bytes);
  dos.close(file);
  const size_t last = bytes.find_last_not_of(char(kSpace));
  // npos means nothing was read or every byte was 32, so all goes; 7, 32, 9, 32, 32 becomes 7, 32,
  // 9.
  bytes.erase(last == std::string::npos ? 0 : last + 1);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace korvex::voice
