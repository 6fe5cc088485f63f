// The secure-voice hand-off's waits on the line, on the fake machine with
// the virtual clock: the calling side (a pass phrase or a public key) waits
// for the rate offer and for "GO", the called side for the mode byte and
// the block; the far side sends whatever the input says, when it says, and
// the carrier comes and goes. KSEAL and KUNSEAL leave what the input says
// (a good result, other bytes, nothing, or they cannot run).
//
// The input: a byte for the side and its options, a byte for the programs,
// then events, each a delay and one of: far-side bytes, a rate offer, a
// voice request, "GO", a secure request with its block, the carrier down or
// up, a key. Keys that end any prompt or pause follow the last event.
// Beyond not crashing:
// - the hand-off ends in bounded virtual time, with the end message, voice
//   off, half-duplex on, nothing chosen any more, and no S.KEY or S2.Key;
// - the programs run are only those of the steps, in their order: QZ7 for
//   a phrase, KSEAL and (when it left a wrapped block) QZ7 for a public key,
//   QZ7 for a "P" or KUNSEAL and QZ7 for a whole block on the called side;
// - each program finds S.KEY as its step has it (the key's position and the
//   key for KSEAL, the block as it came for KUNSEAL, for QZ7 a parameter
//   file qz7 takes, with the side, the rate and the key stream of the key),
//   and S2.Key, owner-only, holds what KUNSEAL left;
// - whenever time passes, S.KEY and S2.Key are missing or hold only what
//   the steps put there by then;
// - the block goes on the line only when KSEAL wrapped it, the called side
//   sends "GO" exactly when it runs QZ7, and when the far side keeps to the
//   exchange in time, the exchange happens.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/secure_side.h"
#include "s_key_file.h"
#include "voice/key_record.h"
#include "voice/key_stream.h"
#include "voice/secure_steps.h"
#include "voice/secure_voice.h"
#include "voice/voice_rates.h"

namespace {

using namespace korvex;
using fuzz::FileSeen;
using voice::kSealCommand;
using voice::kSecureVoiceCommand;
using voice::kUnsealCommand;

enum class Role { phrase_caller, key_caller, called };

// What a key tool leaves in S.KEY.
enum class Tool { good, bytes, unchanged, removed, cannot_run };

// Once the far side's last event has come, the user presses a key now and
// then, for this long: any prompt or pause ends.
constexpr int64_t kKeyGapMs = 5000;
constexpr int kLateKeys = 30;

struct Outcome {
  Role role = Role::phrase_caller;
  int16_t key_size = 0;
  bool tool_tried = false;  // KSEAL or KUNSEAL was asked to run
  bool tool_ran = false;
  std::string tool_found;   // S.KEY as the tool found it
  std::string tool_output;  // what it left there
  std::string from_line;    // every byte the far side sent, in order
};

std::string wrapped(const std::string& plain, int key_size) {
  std::string block(1, char(uint8_t(key_size)));
  block += plain;
  block.resize(size_t(key_size) + 1, '#');
  return block;
}

bool is_parameter_file(const FileSeen& f, char side, qz7::SKeyParameters& p) {
  std::string error;
  return f.exists && f.mode == 0600 && qz7::parse_s_key(f.bytes, p, error) &&
         p.originator == (side == 'O');
}

// What may stand at S.KEY and S2.Key whenever the program waits.
void check_files_between(fuzz::SecureSide& side, const Outcome& o) {
  const FileSeen key = fuzz::file_seen(side.fm.dir, voice::kSessionKeyFile);
  const FileSeen unsealed = fuzz::file_seen(side.fm.dir, voice::kUnsealedKeyFile);
  qz7::SKeyParameters p;
  if (o.role == Role::called) {
    if (unsealed.exists) {
      FUZZ_CHECK(o.tool_tried && unsealed.mode == 0600);
      FUZZ_CHECK(unsealed.bytes == (o.tool_ran ? o.tool_output : ""));
    }
    if (key.exists && !is_parameter_file(key, 'A', p)) {
      // KUNSEAL's result, or the block it did not touch, while the user is
      // told that no key came of it.
      FUZZ_CHECK(o.tool_tried);
      FUZZ_CHECK(key.bytes == (o.tool_ran ? o.tool_output : o.tool_found));
    }
  } else {
    FUZZ_CHECK(!unsealed.exists);
    if (key.exists && !is_parameter_file(key, 'O', p)) {
      // KSEAL's result that is no wrapped block, while the user is told.
      FUZZ_CHECK(o.role == Role::key_caller && o.tool_tried);
      FUZZ_CHECK(key.bytes == (o.tool_ran ? o.tool_output : o.tool_found));
    } else if (key.exists) {
      FUZZ_CHECK(side.sent().find("\x1b[4V") != std::string::npos);
    }
  }
}

// Schedules a step of the far side or the user `gap_ms` after the last one;
// the key files are looked at first.
void schedule(fuzz::SecureSide& side, const Outcome& o, int64_t gap_ms,
              std::function<void(machine::Machine&)> act) {
  side.fm.host.then(gap_ms, [&side, &o, act = std::move(act)](machine::Machine& m) {
    check_files_between(side, o);
    act(m);
  });
}

// A key now and then, each one scheduling the next.
void late_keys(fuzz::SecureSide& side, const Outcome& o, int left) {
  if (left == 0) return;
  schedule(side, o, kKeyGapMs, [&side, &o, left](machine::Machine& m) {
    m.keyboard.push_key_string(left % 2 == 0 ? "k" : "\r");
    late_keys(side, o, left - 1);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakes::FakeMachine& fm = fuzz::fresh_secure_machine();
  // Each wait here ends by itself; a program that still waits two minutes
  // after the last event is hanging.
  fm.host.stall_limit_ms = 120'000;
  fuzz::SecureSide side(fm);
  fuzz::FuzzInput in(data, size);

  Outcome o;
  const uint8_t options = in.byte();
  o.role = Role(std::min(options % 4, 2));
  const bool carrier_watched = (options & 0x04) == 0;
  if (!carrier_watched) side.carrier(false);
  o.key_size = int16_t(options / 8 % 3 == 0 ? 64 : options / 8 % 3 == 1 ? 96 : 128);
  const uint8_t programs = in.byte();
  const Tool tool = Tool(programs % 5);
  const std::string tool_bytes = tool == Tool::bytes ? in.take(in.byte()) : "";
  const int16_t choice = int16_t(1 + programs / 40 % 3);

  if (o.role == Role::phrase_caller) {
    side.secure_state.SecureChoice = voice::kPassPhraseChoice;
    side.secure_state.SecurePhrase = "open sesame";
  } else if (o.role == Role::key_caller) {
    side.secure_state.SecureChoice = choice;
    side.secure_state.KeySize = o.key_size;
  }
  const size_t k = size_t(voice::session_key_length(o.key_size));

  // The key tools.
  const std::string tool_name = o.role == Role::called ? kUnsealCommand : kSealCommand;
  side.programs.actions[tool_name] = [&] {
    o.tool_tried = true;
    o.tool_found = fm.dir.read_file(voice::kSessionKeyFile);
    if (tool == Tool::cannot_run) return false;
    o.tool_ran = true;
    const std::string& found = o.tool_found;
    if (tool == Tool::good) {
      o.tool_output = o.role == Role::called
                          ? found.substr(1, size_t(voice::session_key_length(uint8_t(found[0]))))
                          : wrapped(found.substr(1), o.key_size);
    } else if (tool == Tool::bytes) {
      o.tool_output = tool_bytes;
    } else if (tool == Tool::unchanged) {
      o.tool_output = found;
    } else {
      std::remove((fm.dir.path() + "/" + voice::kSessionKeyFile).c_str());
      o.tool_output.clear();
      return true;
    }
    fm.dir.write_file(voice::kSessionKeyFile, o.tool_output);
    return true;
  };

  // The far side, the carrier and the user.
  int64_t at_ms = 0;
  bool keeps_to_it = true;       // only rate offers, "GO" and keys
  int64_t first_offer_ms = -1;   // the first rate offer
  int64_t last_line_ms = 0;      // when the far side's last byte came
  int64_t carrier_down_ms = -1;  // when the carrier first went down
  while (in.left() > 0) {
    const uint8_t delay = in.byte();
    const int64_t gap = delay < 128 ? int64_t(delay) * 10 : int64_t(delay - 128) * 500;
    at_ms += gap;
    const uint8_t what = in.byte() % 8;
    std::string bytes;
    if (what == 5 || what == 6) {
      const bool up = what == 6;
      if (!up && carrier_down_ms < 0) carrier_down_ms = at_ms;
      keeps_to_it = false;
      schedule(side, o, gap, [&side, up](machine::Machine&) { side.carrier(up); });
      continue;
    }
    if (what == 7) {
      static const std::string kKeys = "ab\r\b\x1bk";
      const std::string key(1, kKeys[in.byte() % kKeys.size()]);
      schedule(side, o, gap, [key](machine::Machine& m) { m.keyboard.push_key_string(key); });
      continue;
    }
    if (what == 0) {
      bytes = in.take(in.byte() % 32);
      keeps_to_it = false;
    } else if (what == 1) {
      bytes = "\x1b[1;" + std::to_string(30 + in.byte() % 171) + "V";
      if (first_offer_ms < 0) first_offer_ms = at_ms;
    } else if (what == 2) {
      bytes = "\x1b[0V";
      keeps_to_it = false;
    } else if (what == 3) {
      bytes = "GO";
    } else {
      // A secure request; on the called side the ESC [ 4 V has come already
      // and this is the mode byte and the block.
      const uint8_t m = in.byte();
      bytes = o.role == Role::called ? "" : "\x1b[4V";
      if (m % 4 == 0) {
        bytes += "P";
      } else {
        const size_t length = m % 4 == 1 ? 64 : m % 4 == 2 ? 96 : 128;
        bytes += char(uint8_t(length)) + in.take(length);
      }
      keeps_to_it = false;
    }
    o.from_line += bytes;
    last_line_ms = at_ms;
    schedule(side, o, gap, [&side, bytes](machine::Machine&) { side.line.inject_text(bytes); });
  }
  late_keys(side, o, kLateKeys);

  if (o.role == Role::called) {
    voice::secure_receive(side.secure, 10, 20);
  } else {
    voice::secure_request(side.secure);
  }

  // The end, on every path.
  // The called side's pass-phrase question may end without a phrase (Esc,
  // no phrase in time, the carrier gone): it says so instead, nothing ran.
  const std::string end = side.row(1);
  const bool refused = end == voice::kSecureRefusedMessage ||
                       end == voice::kNoPhraseInTimeMessage ||
                       end == voice::kRequestCarrierLostMessage;
  FUZZ_CHECK(end == voice::kSecureEndMessage ||
             (refused && o.role == Role::called && side.programs.commands().empty()));
  FUZZ_CHECK(side.VoiceMode == 0);
  FUZZ_CHECK(side.HalfDuplex == -1);
  FUZZ_CHECK(side.secure_state.SecureChoice == voice::kNoSecureChoice);
  FUZZ_CHECK(side.secure_state.SecurePhrase.empty());
  FUZZ_CHECK(!side.secure_state.Requesting);
  FUZZ_CHECK(!fm.dir.exists(voice::kSessionKeyFile));
  FUZZ_CHECK(!fm.dir.exists(voice::kUnsealedKeyFile));
  // The longest waits of either side after the far side's last event, and
  // a few of the user's keys for the pauses.
  FUZZ_CHECK(fm.clock.monotonic_ms() <= at_ms + 2 * voice::kBlockWaitMs + 3 * kKeyGapMs);
  FUZZ_CHECK(fm.errors.errors.empty());

  const std::vector<std::string> ran = side.programs.commands();
  const std::string sent = side.sent();
  qz7::SKeyParameters p;
  std::vector<uint8_t> key;  // the session key QZ7's stream must come from
  bool key_known = false;
  if (o.role == Role::called) {
    const bool qz7_ran = !ran.empty() && ran.back() == kSecureVoiceCommand;
    FUZZ_CHECK(sent == (qz7_ran ? "GO" : ""));
    const std::string& line = o.from_line;
    if (ran.empty()) {
      FUZZ_CHECK(refused || side.row(2) == "The secure request did not arrive in time." ||
                 side.row(2) == voice::kRequestCarrierLostMessage);
    } else if (ran.size() == 1) {
      FUZZ_CHECK(ran[0] == kSecureVoiceCommand && line.compare(0, 1, "P") == 0);
    } else {
      FUZZ_CHECK(ran.size() == 2 && ran[0] == kUnsealCommand && qz7_ran);
      const size_t m = uint8_t(line[0]);
      FUZZ_CHECK(line[0] != 'P' && line.size() >= m + 1);
      const FileSeen& block = side.programs.runs[0].key_file;
      FUZZ_CHECK(block.exists && block.mode == 0600 && block.bytes == line.substr(0, m + 1));
      const FileSeen& unsealed = side.programs.runs[1].unsealed_file;
      // The plain key was read back and wiped before the call began.
      FUZZ_CHECK(!unsealed.exists);
      const size_t want = size_t(voice::session_key_length(int(m)));
      if (o.tool_output.size() >= want) {
        key.assign(o.tool_output.begin(), o.tool_output.begin() + long(want));
      } else {
        // Too few bytes for a key: one from the machine's random source.
        for (size_t i = 0; i < want; ++i) key.push_back(uint8_t(0xA0 + i));
      }
      key_known = true;
    }
    // A far side that sent its whole request in time, the carrier holding.
    const bool whole = !line.empty() && (line[0] == 'P' || line.size() > uint8_t(line[0]));
    // (A pass-phrase question the user left unanswered ends it without one.)
    if (whole && !refused && (!carrier_watched || carrier_down_ms < 0) &&
        last_line_ms + 100 < voice::kBlockWaitMs) {
      FUZZ_CHECK(qz7_ran);
    }
  } else {
    const bool wrapped_block = o.tool_ran && o.tool_output.size() == size_t(o.key_size) + 1 &&
                               uint8_t(o.tool_output[0]) == o.key_size;
    const size_t request = sent.find("\x1b[4V");
    FUZZ_CHECK(sent.rfind(voice::voice_request(8000), 0) == 0);
    if (o.role == Role::phrase_caller) {
      FUZZ_CHECK(ran.empty() || ran == std::vector<std::string>{kSecureVoiceCommand});
      FUZZ_CHECK((request != std::string::npos) == !ran.empty());
      if (!ran.empty()) FUZZ_CHECK(sent.compare(request, 5, "\x1b[4VP") == 0);
      key = voice::phrase_key("open sesame");
      key_known = true;
    } else {
      FUZZ_CHECK(ran.size() <= 2);
      if (!ran.empty()) {
        FUZZ_CHECK(ran[0] == kSealCommand);
        // The position and the key the machine's random source gave.
        const FileSeen& plain = side.programs.runs[0].key_file;
        FUZZ_CHECK(plain.exists && plain.mode == 0600 && plain.bytes.size() == k + 1);
        FUZZ_CHECK(uint8_t(plain.bytes[0]) == choice);
        for (size_t i = 0; i < k; ++i) FUZZ_CHECK(uint8_t(plain.bytes[1 + i]) == uint8_t(0xA0 + i));
        key.assign(plain.bytes.begin() + 1, plain.bytes.end());
        key_known = true;
      }
      FUZZ_CHECK((ran.size() == 2) == (!ran.empty() && wrapped_block));
      if (ran.size() == 2) FUZZ_CHECK(ran[1] == kSecureVoiceCommand);
      FUZZ_CHECK((request != std::string::npos) == (ran.size() == 2));
      if (ran.size() == 2)
        FUZZ_CHECK(sent.compare(request + 4, o.tool_output.size(), o.tool_output) == 0);
    }
    // A far side that answers the offer in time with nothing else first.
    if (keeps_to_it && first_offer_ms >= 0 && first_offer_ms + 100 < voice::kRateOfferWaitMs) {
      FUZZ_CHECK(!ran.empty());
    }
  }
  // QZ7's parameter file.
  if (!ran.empty() && ran.back() == kSecureVoiceCommand) {
    const FileSeen& f = side.programs.runs.back().key_file;
    FUZZ_CHECK(is_parameter_file(f, o.role == Role::called ? 'A' : 'O', p));
    FUZZ_CHECK(p.port_base == 0x3F8 && p.port_irq == 4 && p.sound_base == 0x220);
    // The rate as the offers had made it when the file was written (a later
    // offer may lower the session's rate further).
    FUZZ_CHECK(p.sample_rate >= 3000 && p.sample_rate <= 8000 &&
               p.sample_rate >= side.ActiveSampleRate);
    FUZZ_CHECK(p.volume_step == 3);
    if (key_known) FUZZ_CHECK(p.key_stream == voice::expand_key_stream(key));
    if (o.role != Role::called) {
      FUZZ_CHECK(!side.programs.runs.back().unsealed_file.exists);
    }
  }
  return 0;
}
