// S.KEY as the parameter file the terminal writes (qz7_parameter_text) and
// qz7 reads (parse_s_key, read_s_key), and as the terminal reads back what a
// program left there (read_key_file). The first byte picks the part; the
// rest is the file, or the values the terminal writes. Beyond not crashing:
// - a file qz7 takes, written out again by the terminal, is taken with the
//   same values, and writing those again gives the same text;
// - a file qz7 refuses gets a message naming S.KEY and, for a key-stream
//   line, not showing the value;
// - what the terminal writes for any values is taken by qz7 with those
//   values exactly when the IRQ is 0 to 15 and the rate positive, else
//   refused naming the line;
// - read_s_key takes a file exactly as parse_s_key takes its text (a file
//   over 4096 bytes never), and leaves nothing at the name, whatever it
//   held; the terminal reads the whole file back as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/screen_toolbox.h"
#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "s_key_file.h"
#include "voice/secure_key_file.h"

namespace {

using namespace korvex;
using fuzz::FileKind;
using qz7::SKeyParameters;

bool same(const SKeyParameters& a, const SKeyParameters& b) {
  return a.port_base == b.port_base && a.port_irq == b.port_irq && a.sound_base == b.sound_base &&
         a.sample_rate == b.sample_rate && a.key_stream == b.key_stream &&
         a.volume_step == b.volume_step && a.originator == b.originator;
}

// The terminal's parameters that give qz7's, as far as its fields hold
// them (a rate above 32767 does not fit).
voice::Qz7Parameters terminal_form(const SKeyParameters& p) {
  voice::Qz7Parameters t;
  t.PortBase = int16_t(p.port_base);
  t.PortIrq = int16_t(p.port_irq);
  t.SoundBase = int16_t(p.sound_base);
  t.ActiveSampleRate = int16_t(p.sample_rate);
  t.stream = p.key_stream;
  t.PlayVolume = int16_t(uint16_t(p.volume_step << 8));
  t.side = p.originator ? 'O' : 'A';
  return t;
}

void check_refusal(const std::string& error) {
  FUZZ_CHECK(error.rfind("S.KEY", 0) == 0);
  for (int line = 5; line <= 102; ++line) {
    if (error.rfind("S.KEY line " + std::to_string(line) + ":", 0) == 0) {
      FUZZ_CHECK(error.find('"') == std::string::npos);
    }
  }
}

// qz7 on any text, and the terminal writing back what qz7 took.
void parse_and_write_back(drivers::Toolbox& tb, const std::string& text) {
  SKeyParameters p;
  std::string error;
  if (!qz7::parse_s_key(text, p, error)) {
    check_refusal(error);
    return;
  }
  FUZZ_CHECK(error.empty());
  if (p.sample_rate > 32767) return;
  const std::string again = voice::qz7_parameter_text(tb, terminal_form(p));
  SKeyParameters q;
  FUZZ_CHECK(qz7::parse_s_key(again, q, error));
  FUZZ_CHECK(same(p, q));
  FUZZ_CHECK(voice::qz7_parameter_text(tb, terminal_form(q)) == again);
}

// The terminal writing any values, and qz7 taking them or not.
void write_and_parse(drivers::Toolbox& tb, fuzz::FuzzInput& in) {
  auto word = [&] { return int16_t(uint16_t(in.byte()) << 8 | in.byte()); };
  voice::Qz7Parameters t;
  t.PortBase = word();
  t.PortIrq = word();
  t.SoundBase = word();
  t.ActiveSampleRate = word();
  for (uint8_t& v : t.stream) v = in.byte();
  t.PlayVolume = word();
  t.side = (in.byte() & 1) != 0 ? 'O' : 'A';
  const std::string text = voice::qz7_parameter_text(tb, t);
  SKeyParameters p;
  std::string error;
  const bool taken = qz7::parse_s_key(text, p, error);
  const bool irq_ok = t.PortIrq >= 0 && t.PortIrq <= 15;
  FUZZ_CHECK(taken == (irq_ok && t.ActiveSampleRate > 0));
  if (!taken) {
    check_refusal(error);
    FUZZ_CHECK(error.rfind(irq_ok ? "S.KEY line 4:" : "S.KEY line 2:", 0) == 0);
    return;
  }
  FUZZ_CHECK(p.port_base == uint16_t(t.PortBase));
  FUZZ_CHECK(p.port_irq == t.PortIrq);
  FUZZ_CHECK(p.sound_base == uint16_t(t.SoundBase));
  FUZZ_CHECK(p.sample_rate == t.ActiveSampleRate);
  FUZZ_CHECK(p.key_stream == t.stream);
  FUZZ_CHECK(p.volume_step == uint16_t(t.PlayVolume) >> 8);
  FUZZ_CHECK(p.originator == (t.side == 'O'));
}

// The file itself: the terminal reading it back, qz7 reading and removing it.
void read_file(fuzz::FileFixture& fixture, FileKind kind, const std::string& bytes) {
  fixture.prepare(kind, bytes);
  machine::Dos& dos = fixture.fm.dos;
  const bool is_file = kind == FileKind::file || kind == FileKind::lower_case_file;
  FUZZ_CHECK(voice::read_key_file(dos, voice::kSessionKeyFile) == (is_file ? bytes : ""));

  SKeyParameters read;
  std::string error;
  const bool taken = qz7::read_s_key(fixture.host_path(FileKind::file), read, error);
  SKeyParameters parsed;
  std::string parse_error;
  const bool parses = qz7::parse_s_key(bytes, parsed, parse_error);
  if (kind == FileKind::file) {
    FUZZ_CHECK(taken == (bytes.size() <= 4096 && parses));
    if (taken) FUZZ_CHECK(same(read, parsed));
    if (!taken && bytes.size() <= 4096) FUZZ_CHECK(error == parse_error);
    FUZZ_CHECK(!fixture.exists(voice::kSessionKeyFile));
  } else {
    FUZZ_CHECK(!taken && !error.empty());
  }
  // A directory in the key file's place is never read through: it is told
  // as one error 75, and nothing else is.
  const std::vector<int>& errors = fixture.fm.errors.errors;
  FUZZ_CHECK(kind == FileKind::directory ? errors == std::vector<int>{75} : errors.empty());
  fixture.fm.errors.errors.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FileFixture fixture(voice::kSessionKeyFile);
  static drivers::Toolbox tb(fixture.fm.machine);
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.byte();
  switch (choice % 4) {
    case 0:
    case 1:
      parse_and_write_back(tb, in.rest());
      break;
    case 2:
      write_and_parse(tb, in);
      break;
    case 3:
      read_file(fixture, fuzz::file_kind(choice / 4), in.rest());
      break;
  }
  return 0;
}
