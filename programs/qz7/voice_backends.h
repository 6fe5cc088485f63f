// The backends behind open_voice_io(), one per kind of wiring.
#pragma once

#include <memory>
#include <string>

#include "host/audio/sound_wiring.h"
#include "voice_io.h"

namespace korvex::qz7 {

// The host audio device (part of its name; empty: the default device).
std::unique_ptr<VoiceIo> open_portaudio_voice(const std::string& device, std::string& error);
// A pair of WAV files, normal or raw.
std::unique_ptr<VoiceIo> open_wav_voice(const host::SoundWiring& wiring, std::string& error);
// No card: silence in, nothing out.
std::unique_ptr<VoiceIo> open_no_voice();

}  // namespace korvex::qz7
