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

}  // namespace korvex::host
