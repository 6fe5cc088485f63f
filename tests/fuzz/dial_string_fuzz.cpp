// Dial strings, the text after ATD. Beyond not crashing:
// - a refused string leaves the target as it was;
// - a taken one is either a number (digits, * and #) or a host of the
//   allowed characters with a port of 1-65535, never both;
// - the target written back as a dial string (the host in brackets, and
//   plainly when it holds no colon) parses to the same target;
// - ATD with the string dials it exactly when the parser takes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/lines/hayes_commands.h"

namespace {

using namespace korvex::host;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) ||
         std::string_view(".-_:%").find(c) != std::string_view::npos;
}

std::string suffix(TelnetMode mode) {
  return mode == TelnetMode::on ? "/telnet" : mode == TelnetMode::off ? "/raw" : "";
}

void check_reparses(const std::string& text, const DialTarget& expected) {
  DialTarget again;
  FUZZ_CHECK(parse_dial_string(text, again));
  FUZZ_CHECK(again == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DialTarget target;
  target.number = "untouched";
  target.host = "untouched";
  target.port = 7;
  const DialTarget before = target;
  const bool taken = parse_dial_string(text, target);

  std::string last_dial;
  HayesSettings settings;
  HayesMemory memory;
  std::string line = "D" + text;
  const CommandOutcome outcome = execute_command_line(line, settings, memory, last_dial);
  std::string without_spaces;
  for (char c : text) {
    if (c != ' ') without_spaces += c;
  }
  // A dial string ending in ';' dials nothing and stays in command mode.
  const bool stays = !without_spaces.empty() && without_spaces.back() == ';';
  std::string dialled = without_spaces;
  if (stays) dialled.pop_back();
  const bool redial = dialled == "L" || dialled == "l";
  const bool bare =
      dialled.empty() || dialled == "T" || dialled == "t" || dialled == "P" || dialled == "p";
  if (stays && !redial) {
    DialTarget ignored;
    FUZZ_CHECK(outcome.action == CommandOutcome::Action::none);
    FUZZ_CHECK(outcome.error == !(bare || parse_dial_string(dialled, ignored)));
  } else if (!redial) {
    FUZZ_CHECK(outcome.error == !taken);
    FUZZ_CHECK((outcome.action == CommandOutcome::Action::dial) == taken);
    if (taken) FUZZ_CHECK(outcome.dial == without_spaces);
  }

  if (!taken) {
    FUZZ_CHECK(target == before);
    return 0;
  }
  FUZZ_CHECK(target.number.empty() != target.host.empty());
  const std::string tail = suffix(target.telnet);
  if (!target.number.empty()) {
    for (char c : target.number) FUZZ_CHECK(is_digit(c) || c == '*' || c == '#');
    FUZZ_CHECK(target.port == 23);
    check_reparses("T" + target.number + tail, target);
    return 0;
  }
  for (char c : target.host) FUZZ_CHECK(host_char(c));
  FUZZ_CHECK(target.port >= 1);
  const std::string port = std::to_string(target.port);
  check_reparses("T[" + target.host + "]:" + port + tail, target);
  check_reparses(" T [ " + target.host + " ] : " + port + " " + tail + " ;", target);
  // With its port, a plain host is never taken for a number.
  if (target.host.find(':') == std::string::npos) {
    check_reparses("P" + target.host + ":" + port + tail, target);
  }
  return 0;
}
