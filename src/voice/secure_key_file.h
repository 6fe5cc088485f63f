// S.KEY, the file the secure-voice programs are given their input in, and
// S2.Key, the called side's copy of what the key tool unwrapped. Both hold
// key material: they are written so that only their owner can read them,
// never read or wiped through a link, and overwritten and deleted as soon
// as they have served, whatever the outcome; a file that is still there
// when the program ends, by a signal included, is wiped then (Dos).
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
// A key file holds a few hundred bytes; nothing past the first megabyte of
// what a program left could be one.
constexpr int64_t kMostKeyFileBytes = 1 << 20;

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

// How a key file is wiped: kWipeSpaces spaces, then CR LF when `line_end`
// (the called side's wipe), then spaces to the end of a longer file.
machine::WipeCover key_file_cover(bool line_end);

// Replaces the file with the bytes, owner-only, what was there wiped first;
// the file is a secret from then on, to be wiped with `cover`
// (Dos::open_private). False after a reported failure.
bool write_key_file(machine::Dos& dos, const std::string& path, const std::string& bytes,
                    machine::WipeCover cover);
// The whole file as raw bytes, never through a link; empty when it is
// missing.
std::string read_key_file(machine::Dos& dos, const std::string& path);
// Overwrites the file where its bytes lie with the cover, makes that
// durable and deletes it (Dos::wipe: a link in its place is only removed).
// True when a file or a link went; false, with nothing said, when there
// is no such file.
bool wipe_key_file(machine::Dos& dos, const std::string& path, machine::WipeCover cover);

// The files of one exchange, each written through write() and wiped with
// this side's cover by wipe() or wipe_now(), or at the latest when the
// exchange is left by an exception.
class KeyFileWipe {
 public:
  KeyFileWipe(machine::Dos& dos, bool line_end) : dos_(dos), cover_(key_file_cover(line_end)) {}
  ~KeyFileWipe();
  KeyFileWipe(const KeyFileWipe&) = delete;
  KeyFileWipe& operator=(const KeyFileWipe&) = delete;

  // write_key_file, the file noted.
  bool write(const std::string& path, const std::string& bytes);
  // Wipes one noted file now.
  void wipe(const std::string& path);
  // Wipes every noted file now.
  void wipe_now();

 private:
  machine::Dos& dos_;
  machine::WipeCover cover_;
  std::vector<std::string> paths_;
};

}  // namespace korvex::voice
