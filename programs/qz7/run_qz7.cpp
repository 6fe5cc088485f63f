/*
 * Sets up one secure call from the key file's values and the line speed, then runs it to its exit
 * status.
 */
#include "run_qz7.h"

#include "companion_messages.h"
#include "host/host_clock.h"
#include "secure_call.h"

namespace korvex::qz7 {

int run_qz7(const SKeyParameters& parameters, VoiceIo& voice, companion::KeySource& keys,
            CallLine& line, uint32_t line_bps) {
  CallSettings settings;
  settings.key_stream = parameters.key_stream;
  settings.originator = parameters.originator;
  settings.line_bps = line_bps;
  companion::say("Secure voice, " + voice.describe() + ".");
  host::HostClock clock;
  SecureCall call(
      settings, line, keys, voice, [&clock] { return clock.monotonic_ms(); }, companion::say);
  // Wiped before run(), so whatever the call needs of the key stream must be taken in its
  // constructor.
  sodium_memzero(settings.key_stream.data(), settings.key_stream.size());
  return call.run();
}

}  // namespace korvex::qz7
