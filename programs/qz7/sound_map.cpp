// The card at a base in the terminal's sound map (host/audio/sound_wiring.h
// reads the map's text; the defaults are the terminal's, host_sound_cards.h).
#include "voice_io.h"

namespace korvex::qz7 {

bool wiring_for_base(const char* sound_map, uint16_t base, host::SoundWiring& wiring,
                     std::string& error) {
  host::SoundMap map;
  if (sound_map != nullptr && !host::parse_sound_map(sound_map, map, error)) {
    error = "KORVEX_SOUND: " + error;
    return false;
  }
  const auto it = map.find(base);
  if (it != map.end()) {
    wiring = it->second;
  } else {
    wiring = host::SoundWiring{};
    if (base != host::kDefaultSoundBase) wiring.kind = host::SoundWiring::Kind::none;
  }
  return true;
}

}  // namespace korvex::qz7
