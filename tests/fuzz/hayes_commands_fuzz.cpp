// The Hayes command interpreter fed byte by byte, as a terminal program types
// in command mode. Beyond not crashing:
// - a byte brings out its echo (when echo is on) and, when it ends a line,
//   exactly what executing that line alone on the settings of the moment
//   gives: its information, then OK or ERROR unless it asks for an action;
//   so collecting lines and executing them agree, "A/" included;
// - the settings stay within their ranges; executing a line a second time
//   leaves them as the first time did (every command sets a value) unless
//   the line changed the stored profiles, which a reset in it loads;
// - a dial the interpreter passes on, or keeps for DL, is one the
//   dial-string parser takes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/lines/hayes_commands.h"

namespace {

using namespace korvex::host;

bool same_settings(const HayesSettings& a, const HayesSettings& b) {
  return a == b;
}

bool same_memory(const HayesMemory& a, const HayesMemory& b) {
  return a.profiles == b.profiles && a.reset_profile == b.reset_profile;
}

bool same_outcome(const CommandOutcome& a, const CommandOutcome& b) {
  return a.info == b.info && a.hang_up == b.hang_up && a.reset == b.reset && a.error == b.error &&
         a.action == b.action && a.dial == b.dial;
}

// The most one command line can bring out: every character an I (the
// longest information line for the shortest command), or every two an &V
// listing of the settings and profiles, and the result.
constexpr size_t kMostWithoutListing = 1 + kMaxCommandLine * 40 + 32;
size_t most_output(const HayesSettings& settings, const HayesMemory& memory) {
  const size_t listing = format_info(profile_listing(settings, memory), settings).size();
  return kMostWithoutListing + (kMaxCommandLine / 2 + 1) * (listing + 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CommandInterpreter modem;
  // Collects the same lines apart, so that they can be executed alone.
  CommandLineBuffer lines;
  std::string last_line;
  std::string last_dial;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t ch = data[i];
    const HayesSettings before = modem.settings();
    const HayesMemory memory_before = modem.memory();
    std::string out;
    CommandOutcome outcome;
    const bool asks = modem.feed(ch, out, outcome);

    const std::string echo = before.echo ? std::string(1, char(ch)) : std::string();
    const CommandLineBuffer::Event event = lines.feed(ch, before);
    if (event == CommandLineBuffer::Event::none) {
      FUZZ_CHECK(out == echo);
      FUZZ_CHECK(!asks);
      FUZZ_CHECK(same_settings(modem.settings(), before));
      FUZZ_CHECK(same_memory(modem.memory(), memory_before));
      continue;
    }
    if (event == CommandLineBuffer::Event::overflow) {
      FUZZ_CHECK(out == echo + format_result(HayesResult::error, before, 0));
      FUZZ_CHECK(!asks);
      FUZZ_CHECK(same_settings(modem.settings(), before));
      FUZZ_CHECK(same_memory(modem.memory(), memory_before));
      continue;
    }
    // (The listing is made only for the long outputs that need it.)
    if (out.size() > kMostWithoutListing) {
      FUZZ_CHECK(out.size() <= std::max(most_output(before, memory_before),
                                        most_output(modem.settings(), modem.memory())));
    }
    if (event == CommandLineBuffer::Event::line) last_line = lines.line();
    FUZZ_CHECK(last_line.size() <= kMaxCommandLine);

    HayesSettings alone_settings = before;
    HayesMemory alone_memory = memory_before;
    const std::string dial_before = last_dial;
    const CommandOutcome alone =
        execute_command_line(last_line, alone_settings, alone_memory, last_dial);
    FUZZ_CHECK(same_settings(modem.settings(), alone_settings));
    FUZZ_CHECK(same_memory(modem.memory(), alone_memory));
    FUZZ_CHECK(same_outcome(outcome, alone));
    std::string expected = echo + alone.info;
    if (alone.error) {
      expected += format_result(HayesResult::error, alone_settings, 0);
    } else if (alone.action == CommandOutcome::Action::none) {
      expected += format_result(HayesResult::ok, alone_settings, 0);
    }
    FUZZ_CHECK(out == expected);
    FUZZ_CHECK(asks ==
               (alone.hang_up || (!alone.error && alone.action != CommandOutcome::Action::none)));

    const HayesSettings& now = modem.settings();
    FUZZ_CHECK(now.carrier == 0 || now.carrier == 1);
    FUZZ_CHECK(now.dtr >= 0 && now.dtr <= 3);
    FUZZ_CHECK(now.results >= 0 && now.results <= 4);
    FUZZ_CHECK(now.extended.size() <= kMaxExtended);
    FUZZ_CHECK(modem.memory().reset_profile >= 0 && modem.memory().reset_profile < kHayesProfiles);
    FUZZ_CHECK(!(alone.error && alone.action != CommandOutcome::Action::none));
    if (alone.action == CommandOutcome::Action::dial) {
      DialTarget target;
      FUZZ_CHECK(parse_dial_string(alone.dial, target));
      FUZZ_CHECK(last_dial == alone.dial);
    } else if (last_dial != dial_before) {
      // A dial that stays in command mode (ending in ';') is kept for DL.
      DialTarget target;
      FUZZ_CHECK(parse_dial_string(last_dial, target));
      FUZZ_CHECK(last_line.find_first_of("Dd") != std::string::npos);
    }

    if (!same_memory(alone_memory, memory_before)) continue;
    HayesSettings twice = alone_settings;
    HayesMemory memory_twice = alone_memory;
    std::string dial_twice = last_dial;
    execute_command_line(last_line, twice, memory_twice, dial_twice);
    FUZZ_CHECK(same_settings(twice, alone_settings));
  }
  return 0;
}
