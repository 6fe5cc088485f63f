// S.KEY, the file the secure-voice programs are given their input in, and
// S2.Key, the called side's copy of what the key tool unwrapped. Both hold
// key material: they are written so that only their owner can read them,
// and overwritten and deleted once the call is over, whatever its outcome.
//
// S.KEY holds in turn, as the exchange goes on: the key's position and the
// plain session key (for KSEAL), the wrapped block (from KSEAL, or for
// KUNSEAL), the unwrapped key (from KUNSEAL), and the parameter file for
// QZ7: 104 lines ending in CR LF - the port base in hexadecimal, its IRQ,
// the sound-card base in hexadecimal, the sampling rate, the 98 key-stream
// values, the volume step, "O" on the calling side or "A" on the called one.
#pragma once

#include <string>
#include <vector>

#include "drivers/screen_toolbox.h"
#include "machine/dos.h"
#include "voice/key_stream.h"

namespace korvex::voice {

inline constexpr const char* kSessionKeyFile = "S.KEY";
inline constexpr const char* kUnsealedKeyFile = "S2.Key";
// The wipe: this many spaces written over the file before it is deleted.
constexpr int kWipeSpaces = 2000;

struct Qz7Parameters {
  int16_t PortBase = 0;
  int16_t PortIrq = 0;
  int16_t SoundBase = 0;
  int16_t ActiveSampleRate = 0;
  KeyStream stream{};
  int16_t PlayVolume = 0;  // step x 256
  char side = 'O';         // 'O' calling side, 'A' called side
};

// The parameter file's 104 lines, each ending in CR LF: decimal numbers
// with int_to_text, hexadecimal ones with hex_text (no leading zeros).
std::string qz7_parameter_text(drivers::Toolbox& tb, const Qz7Parameters& p);

// Whether a file of that name exists (no error is reported when not).
bool key_file_exists(machine::Dos& dos, const std::string& path);
// Replaces the file with the bytes, owner-only. False after a reported
// failure.
bool write_key_file(machine::Dos& dos, const std::string& path, const std::string& bytes);
// The whole file as raw bytes; empty when it is missing.
std::string read_key_file(machine::Dos& dos, const std::string& path);
// Overwrites the file from its start with kWipeSpaces spaces (then CR LF when
// `line_end`), and with spaces over anything beyond, makes that durable and
// deletes the file. Nothing when the file is missing.
void wipe_key_file(machine::Dos& dos, const std::string& path, bool line_end);

// The files of one exchange: each one noted is wiped (wipe_key_file) by
// wipe_now, or at the latest when the exchange is left by an exception.
class KeyFileWipe {
 public:
  KeyFileWipe(machine::Dos& dos, bool line_end) : dos_(dos), line_end_(line_end) {}
  ~KeyFileWipe();
  KeyFileWipe(const KeyFileWipe&) = delete;
  KeyFileWipe& operator=(const KeyFileWipe&) = delete;

  void note(const std::string& path);
  void wipe_now();

 private:
  machine::Dos& dos_;
  bool line_end_;
  std::vector<std::string> paths_;
};

}  // namespace korvex::voice
