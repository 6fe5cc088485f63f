#include "run_qz7.h"

#include <chrono>
#include <cstdio>

#include "secure_call.h"

namespace korvex::qz7 {

void report(const std::string& text) {
  std::fputs((text + "\r\n").c_str(), stderr);
  std::fflush(stderr);
}

int run_qz7(const SKeyParameters& parameters, VoiceIo& voice, companion::KeySource& keys,
            CallLine& line, uint32_t line_bps) {
  CallSettings settings;
  settings.key_stream = parameters.key_stream;
  settings.originator = parameters.originator;
  settings.line_bps = line_bps;
  report("Secure voice, " + voice.describe() + ".");
  SecureCall call(
      settings, line, keys, voice,
      [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      },
      report);
  sodium_memzero(settings.key_stream.data(), settings.key_stream.size());
  return call.run();
}

}  // namespace korvex::qz7
