// The script interpreter on whatever a script file holds (or no file, or a
// directory in its place) and whatever the far side sends: a first text at
// once, then one answer per carriage return the script sends, and at the
// end perhaps a hang-up. Beyond not crashing or hanging:
// - no file is left open (each one there can be opened to append, by its
//   path from the root), and every file there afterwards has a name the
//   script wrote: received text never names one;
// - the script file is as it was unless the script says DESTROY;
// - only a WAIT or SAVE aborts, and a script that cannot be opened runs
//   nothing;
// - what is sent is no more than the script's texts and the terminal's
//   answers to what was received.
//
// Input: options (bits 0-1 what stands at the script's name, 2 a hang-up
// after the last answer, 3 no carrier from the start), two bytes of script
// length (low first), the script, then the far side's texts separated by
// NUL bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/answering_peer.h"
#include "fakes/fake_terminal.h"
#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "script/script_runner.h"
#include "ui/conversions.h"

namespace {

using namespace korvex;
using fuzz::FileKind;

constexpr const char* kScriptName = "KORVX001.SPT";

std::vector<fakes::Answer> far_side(const std::string& texts, bool hang_up) {
  std::vector<fakes::Answer> answers;
  size_t from = 0;
  for (;;) {
    const size_t nul = texts.find('\0', from);
    answers.push_back({answers.empty() ? "" : "\r", texts.substr(from, nul - from)});
    if (nul == std::string::npos) break;
    from = nul + 1;
  }
  if (hang_up) answers.push_back({"\r", "", true});
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FileFixture fixture(kScriptName);
  fakes::FakeMachine& fm = fixture.fm;
  fm.host.stall_limit_ms = int64_t(1) << 60;  // every wait of a script has its own end
  fm.clock = fakes::VirtualClock{};
  fm.machine.video = machine::Video{};

  fuzz::FuzzInput in(data, size);
  const uint8_t options = in.byte();
  const FileKind kind = fuzz::file_kind(options);
  const size_t length = in.byte() | size_t(in.byte()) << 8;
  const std::string script = in.take(length);
  const std::string received = in.rest();

  fixture.prepare(kind, script);
  fakes::TerminalOnMachine term(fm);
  if (options & 8) term.line.msr = 0;
  term.serial.comm_set_carrier_watch(-1);
  fakes::AnsweringPeer peer(term.line, far_side(received, (options & 4) != 0));
  peer.answer_cues();

  const bool aborted = script::run_script(term.t, kScriptName);

  const std::string upper = ui::upper_case(script);
  const bool is_file = kind == FileKind::file || kind == FileKind::lower_case_file;
  if (!is_file) {
    FUZZ_CHECK(!aborted);
    FUZZ_CHECK(term.line.sent.empty());
    FUZZ_CHECK(fm.errors.errors.size() == 1);
  }
  if (aborted) {
    FUZZ_CHECK(upper.find("WAIT") != std::string::npos || upper.find("SAVE") != std::string::npos);
  }
  FUZZ_CHECK(term.line.sent.size() <= script.size() + 4 * received.size());

  std::string now;
  const bool script_there = fuzz::FileFixture::read_file(fixture.host_path(kind), now);
  if (is_file && upper.find("DESTROY") == std::string::npos) {
    FUZZ_CHECK(script_there && now == script);
  }

  machine::Dos& dos = fm.dos;
  fm.errors.errors.clear();
  for (const auto& entry : std::filesystem::directory_iterator(fm.dir.path())) {
    const std::string name = entry.path().filename().string();
    const std::string name_upper = ui::upper_case(name);
    FUZZ_CHECK(name_upper == kScriptName || upper.find(name_upper) != std::string::npos);
    if (!entry.is_regular_file()) continue;
    // A file still open for reading or writing could not be opened to append.
    // (By its path from the root: a name a script made through a path may
    // begin with a blank, which a bare name would lose.)
    const machine::FileHandle file = dos.open("C:\\" + name, machine::FileMode::Append);
    FUZZ_CHECK(file != 0);
    dos.close(file);
  }
  FUZZ_CHECK(fm.errors.errors.empty());
  return 0;
}
