#include "host/audio/sound_wiring.h"

namespace korvex::host {

bool parse_sound_wiring(const std::string& text, SoundWiring& wiring, std::string& error) {
  const size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  SoundWiring parsed;
  if (kind == "none" && colon == std::string::npos) {
    parsed.kind = SoundWiring::Kind::none;
  } else if (kind == "audio" && (colon == std::string::npos || !rest.empty())) {
    parsed.kind = SoundWiring::Kind::audio;
    parsed.device = rest;
  } else if (kind == "wav" && colon != std::string::npos) {
    parsed.kind = SoundWiring::Kind::wav;
    std::string files = rest;
    const std::string raw_suffix = ",raw";
    if (files.size() >= raw_suffix.size() &&
        files.compare(files.size() - raw_suffix.size(), raw_suffix.size(), raw_suffix) == 0) {
      parsed.raw = true;
      files.resize(files.size() - raw_suffix.size());
    }
    const size_t comma = files.find(',');
    if (comma == std::string::npos || files.find(',', comma + 1) != std::string::npos) {
      error =
          "wav wants IN.wav,OUT.wav (one comma; either name may be empty), not \"" + rest + "\"";
      return false;
    }
    parsed.in = files.substr(0, comma);
    parsed.out = files.substr(comma + 1);
    if (parsed.in.empty() && parsed.out.empty()) {
      error = "wav needs an input file, an output file or both";
      return false;
    }
  } else {
    error = "\"" + text + "\" is not audio, audio:DEVICE, wav:IN.wav,OUT.wav[,raw] or none";
    return false;
  }
  wiring = parsed;
  return true;
}

}  // namespace korvex::host
