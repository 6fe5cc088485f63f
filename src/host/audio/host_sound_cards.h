// The machine's sound cards by base address, as the host options wire them:
// a Sound Blaster DSP over the host audio device, a pair of WAV files, or no
// card. 0x220 is the host audio device unless an option names it; every
// other address has no card unless an option gives it one. Making the cards
// opens nothing: a device starts at its card's first reset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "host/audio/sound_wiring.h"
#include "machine/sound.h"
#include "machine/sound_blaster.h"

namespace korvex::host {

// The device a wiring names; nullptr for none.
std::unique_ptr<machine::SampleDevice> make_sample_device(const SoundWiring& wiring);

class HostSoundCards : public machine::SoundCards {
 public:
  explicit HostSoundCards(const SoundMap& wiring);
  // Called from the program's thread only.
  machine::SoundCard& card_at(uint16_t base) override;

 private:
  struct Card {
    std::unique_ptr<machine::SampleDevice> device;
    std::unique_ptr<machine::SoundBlaster> dsp;
  };
  std::map<uint16_t, Card> cards_;
  machine::NoSoundCard none_;
};

}  // namespace korvex::host
