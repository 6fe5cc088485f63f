// One side of a secure call on the fake machine: the voice rig (user
// interface, serial driver on a fake line, voice sessions, terminal) with
// the secure hand-off attached, and programs that stand in for KSEAL,
// KUNSEAL and QZ7: each run notes what S.KEY (and S2.Key) held and with
// which permissions, then does what the test says.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "unit/voice/voice_rig.h"
#include "voice/key_record.h"
#include "voice/secure_context.h"
#include "voice/secure_key_file.h"
#include "voice/secure_voice.h"

namespace korvex::voice {

// The permission bits of a file below the rig's directory; -1 when missing.
inline int file_mode(const fakes::TempDir& dir, const std::string& name) {
  struct stat st;
  if (::stat((dir.path() + "/" + name).c_str(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

struct ProgramRun {
  std::string command;
  std::string key_file;  // S.KEY as the program found it
  int key_file_mode = -1;
  std::string unsealed_file;  // S2.Key, when there was one
  int unsealed_file_mode = -1;
};

struct FakePrograms : SecurePrograms {
  explicit FakePrograms(const fakes::TempDir& d) : dir(d) {}
  bool run_secure_program(const std::string& command) override {
    ProgramRun run;
    run.command = command;
    if (dir.exists(kSessionKeyFile)) {
      run.key_file = dir.read_file(kSessionKeyFile);
      run.key_file_mode = file_mode(dir, kSessionKeyFile);
    }
    if (dir.exists(kUnsealedKeyFile)) {
      run.unsealed_file = dir.read_file(kUnsealedKeyFile);
      run.unsealed_file_mode = file_mode(dir, kUnsealedKeyFile);
    }
    runs.push_back(run);
    if (cannot_run.count(command) != 0) return false;
    const auto action = actions.find(command);
    if (action != actions.end()) action->second();
    return true;
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    for (const ProgramRun& run : runs) names.push_back(run.command);
    return names;
  }
  // S.KEY's new content, as a program leaves it.
  void leave(const std::string& command, std::function<std::string(const std::string&)> make) {
    actions[command] = [this, make] {
      dir.write_file(kSessionKeyFile, make(dir.read_file(kSessionKeyFile)));
    };
  }

  const fakes::TempDir& dir;
  std::vector<ProgramRun> runs;
  std::map<std::string, std::function<void()>> actions;
  std::set<std::string> cannot_run;
};

// What a key tool that works leaves: KSEAL's wrapped block of KeySize bytes
// (the key after a marker, padded), KUNSEAL's key back out of such a block.
inline std::string sealed(const std::string& plain, int key_size) {
  std::string block(1, char(uint8_t(key_size)));
  block += "SEALED" + plain.substr(1);
  block.resize(size_t(key_size) + 1, '#');
  return block;
}
inline std::string unsealed(const std::string& block) {
  const size_t k = size_t(session_key_length(uint8_t(block[0])));
  return block.substr(7, k);
}

inline const std::string kTextChars = [] {
  std::string chars;
  for (int c = 32; c < 127; ++c) chars += char(c);
  return chars;
}();
inline const std::string kFileNameChars =
    std::string(":\\-!.=&_$@%^()=|`~") +
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

// A KEYLIST.PUB record as the key tools write one: the name in base-128
// digits from its first character down, 127, zeros to 36 digits, rewritten
// in 21 limbs of base 4096 at W[L-21 ... L-1]; the limb count at byte 352;
// the identifier parts in W[1] and W[2].
inline std::string key_record(const std::string& name, int limbs, uint32_t w1, uint32_t w2) {
  std::string record(kKeyRecordBytes, '\0');
  auto put_word = [&](int index, uint32_t value) {
    if (index < 0 || size_t(index) >= kKeyRecordWords) return;
    for (int b = 0; b < 4; ++b) record[size_t(index) * 4 + size_t(b)] = char(value >> (8 * b));
  };
  std::vector<uint32_t> digits(kNameDigits, 0);  // least significant first
  size_t at = kNameDigits;
  for (char c : name) digits[--at] = uint8_t(c);
  digits[--at] = kNameEnd;
  const std::vector<uint32_t> name_limbs = radix_convert(digits, kNameBase, kLimbBase);
  for (size_t i = 0; i < name_limbs.size(); ++i)
    put_word(limbs - kNameLimbs + int(i), name_limbs[i]);
  put_word(1, w1);
  put_word(2, w2);
  record[kLimbCountOffset] = char(limbs & 0xFF);
  record[kLimbCountOffset + 1] = char(limbs >> 8);
  return record;
}

struct SecureRig : VoiceRig {
  FakePrograms programs{fm.dir};
  SecureState state;
  int16_t HalfDuplex = 0;
  int16_t PortBase = int16_t(kLineBase);
  int16_t PortIrq = 4;
  SecureContext secure{t,        state,   programs,  VoiceMode,  HalfDuplex, ActiveSampleRate,
                       PortBase, PortIrq, SoundBase, PlayVolume, kTextChars, kFileNameChars};

  SecureRig() { voice.attach_secure(secure); }

  // The 104 lines of a parameter file without their CR LF; empty when the
  // text is not made of such lines.
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) return {};
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The 98 key-stream values of a parameter file.
  static std::vector<int> stream_of(const std::string& text) {
    std::vector<int> values;
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 4; i < 102 && i < lines.size(); ++i) values.push_back(std::stoi(lines[i]));
    return values;
  }
  static std::vector<int> stream_of_key(std::vector<uint8_t> key) {
    const KeyStream stream = expand_key_stream(key);
    return std::vector<int>(stream.begin(), stream.end());
  }
  void peer_sends_at(int64_t after_ms, const std::string& bytes) {
    fm.host.then(after_ms, [this, bytes](machine::Machine&) { line.inject_text(bytes); });
  }
};

}  // namespace korvex::voice
