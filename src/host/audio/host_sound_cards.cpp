/*
 * Builds a card for each wired address once, in the constructor, and afterwards only looks them up
 * by base.
 */
#include "host/audio/host_sound_cards.h"

#include "host/audio/portaudio_device.h"
#include "host/audio/wav_device.h"

namespace korvex::host {

std::unique_ptr<machine::SampleDevice> make_sample_device(const SoundWiring& wiring) {
  switch (wiring.kind) {
    case SoundWiring::Kind::audio:
      return std::make_unique<PortAudioDevice>(wiring.device);
    case SoundWiring::Kind::wav:
      return std::make_unique<WavDevice>(WavFiles{wiring.in, wiring.out, wiring.raw});
    case SoundWiring::Kind::none:
      break;
  }
  return nullptr;
}

HostSoundCards::HostSoundCards(const SoundMap& wiring) {
  for (const auto& [base, w] : with_default_card(wiring)) {
    std::unique_ptr<machine::SampleDevice> device = make_sample_device(w);
    // An address without a device gets no entry, so card_at() answers with the shared none_.
    if (device == nullptr) continue;
    auto dsp = std::make_unique<machine::SoundBlaster>(*device);
    // Moving the pointer leaves the device at the address the DSP was built on. In Card the DSP is
    // declared after the device, so it is destroyed first.
    cards_.emplace(base, Card{std::move(device), std::move(dsp)});
  }
}

machine::SoundCard& HostSoundCards::card_at(uint16_t base) {
  auto it = cards_.find(base);
  return it == cards_.end() ? static_cast<machine::SoundCard&>(none_) : *it->second.dsp;
}

}  // namespace korvex::host
