// What the modem says: result codes, information lines and the &V listing.
#include <string>
#include <vector>

#include "host/lines/hayes_commands.h"

namespace korvex::host {
namespace {

// Hayes numeric codes of CONNECT at the common speeds; others give plain 1.
int connect_code(uint32_t speed) {
  // The codes do not rise with the speed (9600 is 12, 7200 is 13), so they need a table. An
  // unlisted speed such as 300 gives 1, though the verbal form still names it.
  switch (speed) {
    case 600:
      return 9;
    case 1200:
      return 5;
    case 2400:
      return 10;
    case 4800:
      return 11;
    case 9600:
      return 12;
    case 7200:
      return 13;
    case 12000:
      return 14;
    case 14400:
      return 15;
    case 19200:
      return 16;
    case 38400:
      return 17;
    case 57600:
      return 18;
    case 115200:
      return 19;
    default:
      return 1;
  }
}

// The width is a minimum: 7 at width 2 becomes "07", while 255 stays "255".
std::string padded(int value, size_t width) {
  std::string text = std::to_string(value);
  while (text.size() < width) text.insert(text.begin(), '0');
  return text;
}

// Words joined with spaces into lines of at most 72 characters.
void wrap(const std::vector<std::string>& words, std::vector<std::string>& lines) {
  std::string line;
  for (const std::string& word : words) {
    // The 1 counts the joining space: 68 characters and a word of 3 make exactly 72 and stay
    // together, a word of 4 starts a new line. A word longer than 72 gets a line of its own,
    // uncut.
    if (!line.empty() && line.size() + 1 + word.size() > 72) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
}

// The registers with a use in the Hayes set are always listed; the others
// when they hold something.
constexpr int kListedRegisters = 28;

void settings_lines(const HayesSettings& s, std::vector<std::string>& lines) {
  std::vector<std::string> words = {std::string("E") + (s.echo ? "1" : "0"),
                                    std::string("Q") + (s.quiet ? "1" : "0"),
                                    std::string("V") + (s.verbal ? "1" : "0"),
                                    "X" + std::to_string(s.results),
                                    s.pulse ? "P" : "T",
                                    "&C" + std::to_string(s.carrier),
                                    "&D" + std::to_string(s.dtr)};
  // Names and values are paired by index, in the order of kStoredOptions.
  for (size_t i = 0; i < kStoredOptionCount; ++i)
    words.push_back(std::string(kStoredOptions[i].name) + std::to_string(s.options[i]));
  for (const auto& [name, value] : s.extended) words.push_back("+" + name + "=" + value);
  wrap(words, lines);
  // Registers are wrapped separately so that they start on a fresh line after the options.
  std::vector<std::string> registers;
  for (int r = 0; r < kHayesRegisters; ++r) {
    // S0 to S27 appear even at 0. S7 at its default gives "S07:050", and S100 appears only when it
    // is not 0.
    if (r >= kListedRegisters && s.s[size_t(r)] == 0) continue;
    registers.push_back("S" + padded(r, 2) + ":" + padded(s.s[size_t(r)], 3));
  }
  wrap(registers, lines);
}

}  // namespace

HayesResult result_in_set(HayesResult result, int results) {
  // X0 and X1 know no busy or dial tone; X2 adds NO DIALTONE, X3 adds BUSY
  // and NO ANSWER, X4 has them all.
  switch (result) {
    case HayesResult::no_dialtone:
      // X3 is left out on purpose by this test: it reports BUSY but turns NO DIALTONE into NO
      // CARRIER.
      return results == 2 || results >= 4 ? result : HayesResult::no_carrier;
    case HayesResult::busy:
    case HayesResult::no_answer:
      return results >= 3 ? result : HayesResult::no_carrier;
    default:
      return result;
  }
}

std::string format_result(HayesResult result, const HayesSettings& settings, uint32_t speed) {
  if (settings.quiet) return "";
  int code = 0;
  std::string text;
  // The result is mapped before code and text are chosen, so both forms agree: busy under X1 gives
  // "NO CARRIER" or 3.
  switch (result_in_set(result, settings.results)) {
    case HayesResult::ok:
      code = 0, text = "OK";
      break;
    case HayesResult::connect:
      // X0 gives code 1 at every speed; with X1 and above, 9600 gives "CONNECT 9600" or 12.
      if (settings.results == 0) {
        code = 1, text = "CONNECT";
      } else {
        code = connect_code(speed);
        text = "CONNECT " + std::to_string(speed);
      }
      break;
    case HayesResult::ring:
      code = 2, text = "RING";
      break;
    case HayesResult::no_carrier:
      code = 3, text = "NO CARRIER";
      break;
    case HayesResult::error:
      code = 4, text = "ERROR";
      break;
    case HayesResult::no_dialtone:
      code = 6, text = "NO DIALTONE";
      break;
    case HayesResult::busy:
      code = 7, text = "BUSY";
      break;
    case HayesResult::no_answer:
      code = 8, text = "NO ANSWER";
      break;
  }
  if (!settings.verbal) return std::to_string(code) + "\r";
  return "\r\n" + text + "\r\n";
}

std::string format_info(const std::string& text, const HayesSettings& settings) {
  // Naming the vector type selects the overload below, which does the formatting for both.
  return format_info(std::vector<std::string>{text}, settings);
}

// Unlike format_result this does not look at quiet, so the answer to "S7?" is shown even under Q1.
// The numeric form drops only the leading line break.
std::string format_info(const std::vector<std::string>& lines, const HayesSettings& settings) {
  std::string out = settings.verbal ? "\r\n" : "";
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The lines carry no line ends; format_info adds them, which turns the empty strings into blank
// lines between the profiles.
std::vector<std::string> profile_listing(const HayesSettings& active, const HayesMemory& memory) {
  std::vector<std::string> lines = {"ACTIVE PROFILE:"};
  settings_lines(active, lines);
  for (int p = 0; p < kHayesProfiles; ++p) {
    lines.push_back("");
    // The mark follows &Y: it names the profile that Z without a number and
    // CommandInterpreter::reset() load.
    lines.push_back("STORED PROFILE " + std::to_string(p) + ":" +
                    (memory.reset_profile == p ? " (LOADED BY ATZ)" : ""));
    settings_lines(memory.profiles[size_t(p)], lines);
  }
  return lines;
}

}  // namespace korvex::host
