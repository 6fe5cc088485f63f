/*
 * Turns sound card options into wirings and whole maps into one line of text and back.
 * parse_sound_map undoes the escaping and splits the entries, parse_entry separates base from
 * wiring, and parse_sound_wiring reads the wiring itself. Each parser fills a local result and
 * writes the caller's only on success, so a refused text leaves the earlier settings alone.
 */
#include "host/audio/sound_wiring.h"

#include <cstdio>

namespace korvex::host {

bool parse_sound_wiring(const std::string& text, SoundWiring& wiring, std::string& error) {
  // Only the first colon separates the kind, so device and file names may contain more of them.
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
    // The suffix comes off before commas are counted: "a.wav,b.wav,raw" becomes "a.wav,b.wav". It
    // also means "a.wav,raw" is refused, because "raw" is taken as the flag and no comma is left.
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

namespace {

std::string wiring_text(const SoundWiring& wiring) {
  switch (wiring.kind) {
    case SoundWiring::Kind::audio:
      return wiring.device.empty() ? "audio" : "audio:" + wiring.device;
    case SoundWiring::Kind::wav:
      return "wav:" + wiring.in + "," + wiring.out + (wiring.raw ? ",raw" : "");
    case SoundWiring::Kind::none:
      break;
  }
  return "none";
}

bool parse_base(const std::string& text, uint16_t& base) {
  // Four digits at most keep the value within 0xffff, so the cast to uint16_t loses nothing. "220"
  // builds up as 2, 34, 544, which is 0x220.
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * 16 + unsigned(digit);
  }
  base = uint16_t(value);
  return true;
}

bool parse_entry(const std::string& entry, SoundMap& map, std::string& error) {
  const size_t equals = entry.find('=');
  uint16_t base = 0;
  if (equals == std::string::npos || !parse_base(entry.substr(0, equals), base)) {
    error = "\"" + entry + "\" is not BASE=WIRING with BASE in hexadecimal";
    return false;
  }
  SoundWiring wiring;
  std::string why;
  if (!parse_sound_wiring(entry.substr(equals + 1), wiring, why)) {
    error = "sound card " + entry.substr(0, equals) + ": " + why;
    return false;
  }
  // emplace doesn't replace an existing entry, and it compares numbers, so "220" and "0220" count
  // as the same card.
  if (!map.emplace(base, wiring).second) {
    error = "sound card " + entry.substr(0, equals) + " is named twice";
    return false;
  }
  return true;
}

}  // namespace

SoundMap with_default_card(SoundMap map) {
  // try_emplace leaves an existing entry as it is, so a map that sets this base to none keeps it
  // without a card.
  map.try_emplace(kDefaultSoundBase, SoundWiring{});
  return map;
}

std::string format_sound_map(const SoundMap& map) {
  std::string text;
  for (const auto& [base, wiring] : map) {
    if (!text.empty()) text += ';';
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", unsigned(base));
    text += hex;
    text += '=';
    // Escaping covers the whole wiring, so a ';' inside a file name isn't taken for the end of the
    // entry.
    for (char c : wiring_text(wiring)) {
      if (c == '\\' || c == ';') text += '\\';
      text += c;
    }
  }
  return text;
}

bool parse_sound_map(const std::string& text, SoundMap& map, std::string& error) {
  SoundMap parsed;
  std::string entry;
  // Runs one step past the last character so that the final entry, which has no ';' after it, is
  // parsed too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      if (!entry.empty() && !parse_entry(entry, parsed, error)) return false;
      entry.clear();
    } else if (text[i] == '\\' && i + 1 < text.size() &&
               (text[i + 1] == '\\' || text[i + 1] == ';')) {
      // Steps over the backslash and takes the next character literally: "a\;b" gives "a;b" within
      // one entry.
      entry += text[++i];
    } else {
      entry += text[i];
    }
  }
  map = std::move(parsed);
  return true;
}

}  // namespace korvex::host
