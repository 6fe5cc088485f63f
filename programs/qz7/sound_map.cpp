// The card at a base in the terminal's sound map (host/audio/sound_wiring.h
// reads the map's text and gives the terminal's default card).
#include <utility>

#include "voice_io.h"

namespace korvex::qz7 {

bool wiring_for_base(const char* sound_map, uint16_t base, host::SoundWiring& wiring,
                     std::string& error) {
  host::SoundMap map;
  if (sound_map != nullptr && !host::parse_sound_map(sound_map, map, error)) {
    error = "KORVEX_SOUND: " + error;
    return false;
  }
  const host::SoundMap cards = host::with_default_card(std::move(map));
  const auto it = cards.find(base);
  if (it != cards.end()) {
    wiring = it->second;
  } else {
    wiring = host::SoundWiring{};
    wiring.kind = host::SoundWiring::Kind::none;
  }
  return true;
}

}  // namespace korvex::qz7
