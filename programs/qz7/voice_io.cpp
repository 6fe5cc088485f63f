/*
 * Picks the sound backend from the wiring's kind; anything but audio or wav gets the silent card,
 * which has no error to report.
 */
#include "voice_io.h"

#include "voice_backends.h"

namespace korvex::qz7 {

std::unique_ptr<VoiceIo> open_voice_io(const host::SoundWiring& wiring, std::string& error) {
  switch (wiring.kind) {
    case host::SoundWiring::Kind::audio:
      return open_portaudio_voice(wiring.device, error);
    case host::SoundWiring::Kind::wav:
      return open_wav_voice(wiring, error);
    case host::SoundWiring::Kind::none:
      break;
  }
  return open_no_voice();
}

}  // namespace korvex::qz7
