// Sound for the secure-voice program: 8000 samples a second, 16-bit mono,
// captured from and played into the card the terminal has at the S.KEY
// sound base (the same backends as the terminal's cards: the host audio
// device, a pair of WAV files, none).
//
// Capture runs only between start_capture() and stop_capture(): samples
// come in real time and capture() waits for them. Playback is a queue the
// device drains in real time; an empty queue plays silence.
//
// The backends: voice_io_portaudio.cpp (the host audio device), with the
// queues, the playback cushion and the time-outs of voice_stream.h;
// voice_io_wav.cpp (a WAV pair, normal or raw); voice_io_none.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/audio/sound_wiring.h"

namespace korvex::qz7 {

constexpr int kVoiceRate = 8000;

class VoiceIo {
 public:
  virtual ~VoiceIo() = default;

  // Talking begins and ends. While stopped nothing is captured (a WAV input
  // in raw mode goes on where the last turn stopped).
  virtual void start_capture() = 0;
  virtual void stop_capture() = 0;
  // Fills `samples` with the next n captured samples, waiting until they
  // are there or timeout_ms have passed; returns how many it gave (fewer
  // only on time-out, or when capture is stopped).
  virtual size_t capture(int16_t* samples, size_t n, int timeout_ms) = 0;

  // Queues samples to be played; never waits for long. A listener's queue
  // is bounded: when it is full the oldest samples are let go.
  virtual void play(const int16_t* samples, size_t n) = 0;
  // Waits until what is queued has been played (or timeout_ms have passed).
  virtual void drain(int timeout_ms) = 0;

  // What the card is, for the user ("audio: default device", "wav: in.wav
  // -> out.wav", "no sound card").
  virtual std::string describe() = 0;
};

// Opens the card a wiring describes. `none` gives a card that captures
// silence and plays nothing. Null, with the reason in `error`, when the
// device or a file cannot be opened.
std::unique_ptr<VoiceIo> open_voice_io(const host::SoundWiring& wiring, std::string& error);

// The wiring of the card at `base` in the terminal's sound map as it hands
// it over: KORVEX_SOUND holds "BASE=WIRING" entries separated by ';' (BASE in
// hexadecimal, WIRING as after --sound BASE=). A base the map does not name,
// or no map at all, is the host audio device when base is 220, else none.
// False, with the reason in `error`, when the map cannot be read.
bool wiring_for_base(const char* sound_map, uint16_t base, host::SoundWiring& wiring,
                     std::string& error);

}  // namespace korvex::qz7
