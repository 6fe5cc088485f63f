/*
 * Converts the configuration record to and from its fixed file form and moves that form through
 * the DOS layer. Writing and reading share one table of offsets, so the two directions agree on
 * the layout. Loading checks the file before it parses, while saving serialises the whole record
 * first and passes it on as one text.
 */
#include "app/config_record.h"

#include "machine/whole_file.h"

namespace korvex::app {

namespace {

// Offsets of the fields in the file form.
constexpr int kPortBaseAt = 0;
// An offset is the previous offset plus that field's size: 7 + 80 = 87, 87 + 2 = 89, 89 + 40 =
// 129. The last field ends at 133 + 2 = 135, which must stay equal to kBytes.
constexpr int kBaudRateAt = 2;
constexpr int kDialModeAt = 6;
constexpr int kInitStringAt = 7;
constexpr int kPortIrqAt = 87;
constexpr int kDownloadDirAt = 89;
constexpr int kSoundBaseAt = 129;
constexpr int kPlayVolumeAt = 131;
constexpr int kSampleRateAt = 133;

// The text must already reach past `at + 1`, as bytes are overwritten and not appended. -2 becomes
// 0xFFFE and is stored as FE FF.
void put_u16(std::string& out, int at, int16_t value) {
  const auto v = uint16_t(value);
  out[at] = char(v & 0xFF);
  out[at + 1] = char(v >> 8);
}

void put_u32(std::string& out, int at, int32_t value) {
  const auto v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

void put_text(std::string& out, int at, int width, const std::string& text) {
  // "ATZ" in the 80-byte field becomes three letters and 77 spaces; an 81st character would be
  // dropped.
  for (int i = 0; i < width; ++i) out[at + i] = size_t(i) < text.size() ? text[i] : ' ';
}

// Reading past the end gives zero, which is what lets parse take a text of any length.
uint8_t byte_at(const std::string& in, int at) {
  return size_t(at) < in.size() ? uint8_t(in[at]) : 0;
}

int16_t get_u16(const std::string& in, int at) {
  // The shift binds tighter than the OR, so bytes F8 03 give 0x03F8.
  return int16_t(uint16_t(byte_at(in, at) | byte_at(in, at + 1) << 8));
}

int32_t get_u32(const std::string& in, int at) {
  uint32_t v = 0;
  // Widening to unsigned before the shift keeps a top byte of 0x80 or more out of the sign bit of
  // an int.
  for (int i = 0; i < 4; ++i) v |= uint32_t(byte_at(in, at + i)) << (8 * i);
  return int32_t(v);
}

std::string get_text(const std::string& in, int at, int width) {
  std::string text(size_t(width), '\0');
  for (int i = 0; i < width; ++i) text[i] = char(byte_at(in, at + i));
  return text;
}

bool file_exists(machine::Dos& dos, const std::string& name) {
  machine::FindData probe;
  return dos.find_first(probe, name, 0) == 1;
}

}  // namespace

std::string ConfigRecord::serialise() const {
  std::string out(size_t(kBytes), '\0');
  put_u16(out, kPortBaseAt, PortBase);
  put_u32(out, kBaudRateAt, BaudRate);
  out[kDialModeAt] = DialMode;
  put_text(out, kInitStringAt, kInitWidth, InitString);
  put_u16(out, kPortIrqAt, PortIrq);
  put_text(out, kDownloadDirAt, kDownloadDirWidth, DownloadDir);
  put_u16(out, kSoundBaseAt, SoundBase);
  put_u16(out, kPlayVolumeAt, PlayVolume);
  put_u16(out, kSampleRateAt, SampleRate);
  return out;
}

ConfigRecord ConfigRecord::parse(const std::string& bytes) {
  ConfigRecord r;
  r.PortBase = get_u16(bytes, kPortBaseAt);
  r.BaudRate = get_u32(bytes, kBaudRateAt);
  r.DialMode = char(byte_at(bytes, kDialModeAt));
  r.InitString = get_text(bytes, kInitStringAt, kInitWidth);
  r.PortIrq = get_u16(bytes, kPortIrqAt);
  r.DownloadDir = get_text(bytes, kDownloadDirAt, kDownloadDirWidth);
  r.SoundBase = get_u16(bytes, kSoundBaseAt);
  r.PlayVolume = get_u16(bytes, kPlayVolumeAt);
  r.SampleRate = get_u16(bytes, kSampleRateAt);
  return r;
}

ConfigRecord default_config(const std::string& start_dir) {
  ConfigRecord r;
  r.DownloadDir = start_dir;
  return r;
}

bool load_config(machine::Dos& dos, ConfigRecord& config, const std::string& path) {
  if (!file_exists(dos, path)) return false;
  const machine::FileHandle file = dos.open(path, machine::FileMode::Random, ConfigRecord::kBytes);
  if (file == 0) return false;
  bool valid = dos.length(file) == ConfigRecord::kBytes;
  std::string bytes;
  if (valid) valid = dos.get_record(file, 1, bytes);
  dos.close(file);
  // The caller's record is assigned only after both the length check and the read succeed, so a
  // failure leaves it as it was.
  if (valid) config = ConfigRecord::parse(bytes);
  return valid;
}

bool save_config(machine::Dos& dos, const ConfigRecord& config, const std::string& path) {
  return machine::save_whole_file(dos, path, config.serialise());
}

}  // namespace korvex::app
