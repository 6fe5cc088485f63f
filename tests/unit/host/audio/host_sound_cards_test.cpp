/*
 * Checks which card HostSoundCards gives for a base address under a given wiring, telling the
 * cards apart by how their descriptions start.
 */
#include "host/audio/host_sound_cards.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::host {
namespace {

TEST(HostSoundCards, EachAddressHasTheCardTheOptionsGive) {
  using K = SoundWiring::Kind;
  struct Case {
    SoundMap wiring;
    uint16_t base;
    std::string described;  // how the card's description starts
  };
  // An address without an entry keeps its default: audio at 0x220, no card at 0x240. Wiring only
  // 0x240 therefore leaves 0x220 on audio, and removing that card takes an explicit entry of kind
  // none.
  for (const Case& c : {
           Case{{}, 0x220, "audio: default device"},
           Case{{}, 0x240, "no sound card"},
           Case{{{0x220, {K::none, "", "", "", false}}}, 0x220, "no sound card"},
           Case{{{0x220, {K::audio, "USB", "", "", false}}}, 0x220, "audio: \"USB\""},
           Case{{{0x240, {K::wav, "", "in.wav", "out.wav", false}}}, 0x220, "audio: default"},
           Case{{{0x240, {K::wav, "", "in.wav", "out.wav", false}}},
                0x240,
                "wav: in.wav -> out.wav"},
           Case{{{0x240, {K::wav, "", "", "out.wav", true}}},
                0x240,
                "wav: (silence) -> out.wav, raw"},
       }) {
    HostSoundCards cards(c.wiring);
    const std::string text = cards.card_at(c.base).describe();
    // Finding the text at position 0 makes this a prefix test.
    EXPECT_EQ(text.rfind(c.described, 0), 0u) << text;
  }
}

}  // namespace
}  // namespace korvex::host
