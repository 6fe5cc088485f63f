// The configuration record: record 1 of KORVEX.DEF, 135 bytes, little-endian
// integers and space-padded text fields. Every setting of the terminal comes
// from here; it is written only by the set-up, which then restarts the
// terminal, so a running session never sees it change.
#pragma once

#include <cstdint>
#include <string>

#include "machine/dos.h"

namespace korvex::app {

inline constexpr const char* kConfigFileName = "KORVEX.DEF";

struct ConfigRecord {
  static constexpr int kBytes = 135;
  static constexpr int kInitWidth = 80;
  static constexpr int kDownloadDirWidth = 40;

  int16_t PortBase = 1;  // placeholder until the set-up chooses a port
  int32_t BaudRate = 57600;
  char DialMode = 'T';  // 'T' tone, 'P' pulse
  // Text fields: any text may be assigned; the file form pads it with spaces
  // or cuts it to the field width. A parsed record holds the whole field,
  // padding included (users of these fields trim them).
  std::string InitString = "ATZ";
  int16_t PortIrq = 0;
  std::string DownloadDir;  // without a trailing backslash
  int16_t SoundBase = 0;    // 0: no sound card
  int16_t PlayVolume = 0;   // volume step in the high byte
  int16_t SampleRate = 8000;

  // The 135-byte file form.
  std::string serialise() const;
  // Any bytes: a short text reads as if padded with zeros, extra bytes are
  // ignored. Only load_config decides whether a file is valid.
  static ConfigRecord parse(const std::string& bytes);
};

// The record of a missing or invalid file: the fields' defaults with the
// download directory at the start directory.
ConfigRecord default_config(const std::string& start_dir);

// Reads the configuration file at `path` (a DOS path; the program's own copy
// is KORVEX.DEF in the start directory). False (and the record untouched)
// when the file is missing or is not exactly 135 bytes long; a missing file
// is not created and not reported.
bool load_config(machine::Dos& dos, ConfigRecord& config,
                 const std::string& path = kConfigFileName);

// Writes the record as the whole of the file at `path`: a new file is
// written, flushed to the disk and renamed over the old one. False after a
// reported failure; the previous file is then unchanged.
bool save_config(machine::Dos& dos, const ConfigRecord& config,
                 const std::string& path = kConfigFileName);

}  // namespace korvex::app
