// What the voice sessions work on: the screen and keyboard, the serial port,
// the sampling driver and the session's voice values. The session owns all
// of it; the voice code keeps references.
#pragma once

#include <cstdint>

#include "drivers/sampling_driver.h"
#include "drivers/serial_driver.h"
#include "ui/ui_context.h"

namespace korvex::voice {

struct VoiceContext {
  ui::UiContext& ui;  // also PortOpen
  drivers::SerialDriver& serial;
  drivers::SamplingDriver& sampler;
  int16_t& VoiceMode;         // -1 once a rate is established, else 0
  int16_t& ActiveSampleRate;  // the rate in use, lowered by the peer's offer
  const int16_t& SoundBase;   // the card's base address, 0 = no card
  int16_t& PlayVolume;        // volume word for playback: step x 256
};

}  // namespace korvex::voice
