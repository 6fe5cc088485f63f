// What the host options say a sound card base address is: `audio` (the host
// audio device, or `audio:DEVICE` for the first one whose name contains
// DEVICE), `wav:IN.wav,OUT.wav[,raw]` (a pair of WAV files; either name may
// be left empty) or `none`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace korvex::host {

struct SoundWiring {
  enum class Kind { audio, wav, none };
  Kind kind = Kind::audio;
  std::string device;  // audio: part of the device's name; empty: the default device
  std::string in;      // wav: the file to record from (empty: silence)
  std::string out;     // wav: the file to play into (empty: nothing is kept)
  bool raw = false;    // wav: the samples exactly as read and written, see wav_device.h
  bool operator==(const SoundWiring&) const = default;
};

// Parses the text after BASE= in --sound. False with a message in error when
// it is none of the forms above.
bool parse_sound_wiring(const std::string& text, SoundWiring& wiring, std::string& error);

// The card every machine has unless the options say otherwise.
inline constexpr uint16_t kDefaultSoundBase = 0x220;

using SoundMap = std::map<uint16_t, SoundWiring>;

// The cards a machine has for a map: those it names, and the host audio
// device at kDefaultSoundBase unless the map names that base. Every other
// base has no card.
SoundMap with_default_card(SoundMap map);

// A sound map as one line of text, for the programs the terminal starts:
// "BASE=WIRING" entries separated by ';', BASE in lower-case hexadecimal
// without a prefix, WIRING as parse_sound_wiring reads it; in WIRING a '\'
// is written "\\" and a ';' "\;" (a file or device name may hold either).
// An empty map is the empty text. A WAV name holding a comma, which
// parse_sound_wiring never gives, is written as it is and refused when read.
std::string format_sound_map(const SoundMap& map);

// Reads format_sound_map's text back. Empty entries are skipped; BASE is
// one to four hexadecimal digits (any case); in WIRING "\\" and "\;" are
// read back as '\' and ';', any other '\' stays as it is. False with the
// reason in error when an entry has no '=', a bad base, a base named twice
// or a wiring parse_sound_wiring refuses.
bool parse_sound_map(const std::string& text, SoundMap& map, std::string& error);

}  // namespace korvex::host
