// What the secure-voice hand-off works on: the terminal (screen, serial port,
// receive steps), the choice made before the call, the programs it hands the
// line to, and the session's line and sound settings. The session owns all
// of it; the secure-voice code keeps references.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_context.h"
#include "voice/secure_state.h"

namespace korvex::voice {

// The external programs of a secure call, run with the serial line handed
// over, in the current directory, with no arguments.
inline constexpr const char* kSealCommand = "KSEAL.EXE";
inline constexpr const char* kUnsealCommand = "KUNSEAL.EXE";
inline constexpr const char* kSecureVoiceCommand = "QZ7";

class SecurePrograms {
 public:
  virtual ~SecurePrograms() = default;
  // Runs the command (a DOS program name) and returns when it has ended:
  // true when it ran (whatever its outcome), false when it could not be
  // started, after the user was told why on the screen.
  virtual bool run_secure_program(const std::string& command) = 0;
};

struct SecureContext {
  terminal::TerminalContext& t;  // the screen, the serial port, receive steps
  SecureState& state;
  SecurePrograms& programs;
  int16_t& VoiceMode;
  int16_t& HalfDuplex;
  const int16_t& ActiveSampleRate;
  const int16_t& PortBase;
  const int16_t& PortIrq;
  const int16_t& SoundBase;
  const int16_t& PlayVolume;  // step x 256
  const std::string& TextChars;
  const std::string& FileNameChars;
};

}  // namespace korvex::voice
