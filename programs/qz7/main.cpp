// qz7: the secure-voice program. The terminal runs it with the serial line
// on standard input and output, S.KEY in the current directory, the sound
// map in KORVEX_SOUND, the line speed in KORVEX_LINE_BPS and the user's keys
// on the descriptor KORVEX_KEYS names.
#include <csignal>
#include <cstdlib>
#include <string>

#include "call_line.h"
#include "codec_mode.h"
#include "companion_keys.h"
#include "companion_messages.h"
#include "run_qz7.h"
#include "s_key_file.h"
#include "secure_call.h"
#include "voice_io.h"

using namespace korvex;

namespace {

// How long a failed call's reason stays up when no key is pressed.
constexpr int kReasonMs = 15'000;

// The terminal redraws its own screen the moment qz7 ends, so a call that
// failed keeps its reason up until the user has read it (a key, or a while).
int ended(int status, companion::KeySource* keys) {
  if (status != qz7::kEnded && keys != nullptr) {
    companion::say("Press a key to go back to the terminal.");
    keys->read_key(kReasonMs);
  }
  return status;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    companion::say("qz7 takes no arguments: it reads S.KEY in the current directory.");
    return qz7::kFailed;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  std::unique_ptr<companion::KeySource> keys = companion::KeySource::open(error);
  if (!keys) {
    companion::say("No keys: " + error);
    return qz7::kFailed;
  }
  qz7::SKeyParameters parameters;
  if (!qz7::read_s_key("S.KEY", parameters, error)) {
    companion::say(error);
    return ended(qz7::kFailed, keys.get());
  }
  host::SoundWiring wiring;
  if (!qz7::wiring_for_base(std::getenv("KORVEX_SOUND"), parameters.sound_base, wiring, error)) {
    companion::say("KORVEX_SOUND: " + error);
    return ended(qz7::kFailed, keys.get());
  }
  std::unique_ptr<qz7::VoiceIo> voice = qz7::open_voice_io(wiring, error);
  if (!voice) {
    companion::say("No sound card: " + error);
    return ended(qz7::kFailed, keys.get());
  }
  const uint32_t line_bps =
      qz7::parse_line_bps(std::getenv("KORVEX_LINE_BPS")).value_or(qz7::kUnknownLineBps);
  qz7::FdCallLine line(0, 1);
  return ended(qz7::run_qz7(parameters, *voice, *keys, line, line_bps), keys.get());
}
