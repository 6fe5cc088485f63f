/*
 * Turns characters typed in command mode into executed modem commands. CommandInterpreter::feed
 * echoes each character and hands it to CommandLineBuffer::feed, a small state machine; once that
 * reports a finished or repeated line, run() executes it and appends the information text and OK
 * or ERROR. Execution walks the line once from left to right and changes the settings as it goes,
 * so commands ahead of a failing one keep their effect. Hanging up, dialling, answering and going
 * online are only noted in the CommandOutcome. Collector and executor share one HayesSettings, so
 * a changed S3 or S5 applies from the next character typed.
 */
#include "host/lines/hayes_commands.h"
#include "host/lines/command_chars.h"

namespace korvex::host {
namespace {

// Reads a decimal number at pos (none: fallback); false for absurdly long
// numbers, which no command takes.
bool read_number(const std::string& line, size_t& pos, int fallback, int& value) {
  if (pos >= line.size() || !command_digit(line[pos])) {
    value = fallback;
    return true;
  }
  long v = 0;
  while (pos < line.size() && command_digit(line[pos])) {
    v = v * 10 + (line[pos++] - '0');
    // Testing after every digit keeps v at 100000 or less before the next multiplication, so
    // neither the long nor the later int can overflow.
    if (v > 100000) return false;
  }
  value = int(v);
  return true;
}

// The kept-only command of that name ("L", "&K", "\N"), or -1.
int stored_option(const std::string& name) {
  // The index found here is also the index into HayesSettings::options, so both arrays must keep
  // the same order.
  for (size_t i = 0; i < kStoredOptionCount; ++i) {
    if (kStoredOptions[i].name == name) return int(i);
  }
  return -1;
}

const char* const kInfo[] = {"KORVEX VIRTUAL MODEM", "000", "TCP/IP TELNET HAYES EMULATION",
                             "KORVEX 1.0"};

// Reads a V.250 extended command after its '+': a name, then "?", "=?" or
// "=value"; the value runs to the next ';' or the end of the line.
bool extended_command(const std::string& line, size_t& pos, HayesSettings& settings,
                      CommandOutcome& out) {
  std::string name;
  // isalnum is undefined for negative values other than EOF, hence the cast. A name with neither
  // '?' nor '=' after it is accepted and changes nothing.
  while (pos < line.size() && std::isalnum(static_cast<unsigned char>(line[pos])))
    name += command_upper(line[pos++]);
  if (name.empty()) return false;
  if (pos < line.size() && line[pos] == '?') {
    ++pos;
    // Asking for a name that was never set adds no text, yet the line goes on and can still end in
    // OK.
    auto it = settings.extended.find(name);
    if (it != settings.extended.end())
      out.info += format_info("+" + name + ": " + it->second, settings);
  } else if (pos < line.size() && line[pos] == '=') {
    ++pos;
    if (pos < line.size() && line[pos] == '?') {
      ++pos;  // the range test: any value is taken
    } else {
      // "+MS=V34;E0" stores "V34" under "MS" and leaves pos on the ';', which is skipped below, so
      // E0 runs next.
      size_t end = line.find(';', pos);
      if (end == std::string::npos) end = line.size();
      std::string value;
      for (size_t i = pos; i < end; ++i) value += command_upper(line[i]);
      // A full map still lets a name it already holds take a new value.
      if (settings.extended.size() >= kMaxExtended && !settings.extended.count(name)) return false;
      settings.extended[name] = value;
      pos = end;
    }
  }
  if (pos < line.size() && line[pos] == ';') ++pos;
  return true;
}

}  // namespace

CommandOutcome execute_command_line(const std::string& typed, HayesSettings& settings,
                                    HayesMemory& memory, std::string& last_dial) {
  // Spaces mean nothing anywhere in a command line, as on a Hayes modem.
  std::string line;
  for (char c : typed) {
    if (c != ' ') line += c;
  }
  CommandOutcome out;
  size_t pos = 0;
  // The outcome is returned with what it gathered so far: "HE5" fails at E5 but still carries
  // hang_up.
  auto fail = [&out]() {
    out.error = true;
    return out;
  };
  // A number at pos no larger than max (none: 0).
  auto number = [&](int max, int& target) {
    // The target is written only after the range check, so a refused number leaves the setting as
    // it was.
    int v;
    if (!read_number(line, pos, 0, v) || v > max) return false;
    target = v;
    return true;
  };
  auto flag = [&](bool& target) {
    int v;
    if (!number(1, v)) return false;
    target = v == 1;
    return true;
  };
  // A kept-only command: its number is checked and stored.
  auto keep = [&](const std::string& name) {
    // An unknown name ends the test before the table is indexed. The table's max is a uint8_t, so
    // an accepted v fits the cast; "L4" fails because L stops at 3.
    int index = stored_option(name);
    int v;
    if (index < 0 || !number(kStoredOptions[size_t(index)].max, v)) return false;
    settings.options[size_t(index)] = uint8_t(v);
    return true;
  };
  while (pos < line.size()) {
    char c = command_upper(line[pos++]);
    int v = 0;
    switch (c) {
      case ';':  // separates commands
        break;
      case 'E':
        if (!flag(settings.echo)) return fail();
        break;
      case 'V':
        if (!flag(settings.verbal)) return fail();
        break;
      case 'Q':
        if (!flag(settings.quiet)) return fail();
        break;
      case 'X':
        if (!number(4, settings.results)) return fail();
        break;
      case 'T':
      case 'P':
        settings.pulse = c == 'P';
        break;
      case 'H':
        if (!number(1, v)) return fail();
        // H1 is accepted without effect; H and H0 ask for the hang-up.
        if (v == 0) out.hang_up = true;
        break;
      case 'Z':
        // Without a number Z takes the profile chosen by &Y, not 0 as the other commands do.
        if (!read_number(line, pos, memory.reset_profile, v) || v >= kHayesProfiles) return fail();
        // Echo, result form and registers are all replaced, so the OK that follows already has the
        // loaded profile's form.
        settings = memory.profiles[size_t(v)];
        out.hang_up = true;
        out.reset = true;
        return out;  // a reset ends the line, as on a real modem
      case 'I':
        if (!number(int(std::size(kInfo)) - 1, v)) return fail();
        out.info += format_info(kInfo[v], settings);
        break;
      case '&': {
        if (pos >= line.size()) return fail();
        char sub = command_upper(line[pos++]);
        switch (sub) {
          case 'C':
            if (!number(1, settings.carrier)) return fail();
            break;
          case 'D':
            if (!number(3, settings.dtr)) return fail();
            break;
          case 'F':
            if (!number(1, v)) return fail();
            // &F0 and &F1 both load the factory values. Stored profiles stay untouched and the
            // line continues, so "&FE0" ends with factory settings and echo off.
            settings = HayesSettings{};
            break;
          case 'V':
            if (!number(0, v)) return fail();
            out.info += format_info(profile_listing(settings, memory), settings);
            break;
          case 'W':
            if (!number(kHayesProfiles - 1, v)) return fail();
            memory.profiles[size_t(v)] = settings;
            break;
          case 'Y':
            if (!number(kHayesProfiles - 1, v)) return fail();
            memory.reset_profile = v;
            break;
          case 'T':  // tests: there is no line to loop back, so each ends at once
            if (!number(8, v)) return fail();
            break;
          default:
            if (!keep(std::string("&") + sub)) return fail();
        }
        break;
      }
      case '\\':
      case '%': {
        if (pos >= line.size()) return fail();
        // The argument moves pos past the letter before keep() runs, so for "\N3" the name is "\N"
        // and the number read is 3.
        if (!keep(std::string(1, c) + command_upper(line[pos++]))) return fail();
        break;
      }
      case '+':
        if (!extended_command(line, pos, settings, out)) return fail();
        break;
      case 'S': {
        int reg;
        // A digit is required here because read_number would otherwise fall back to 0 and take
        // "S=5" as S0.
        if (pos >= line.size() || !command_digit(line[pos])) return fail();
        if (!read_number(line, pos, 0, reg) || reg >= kHayesRegisters) return fail();
        if (pos >= line.size()) return fail();
        char op = line[pos++];
        if (op == '?') {
          // A register is at most 255, so its text has one to three digits and the subtraction
          // cannot wrap; 50 shows as "050".
          std::string value = std::to_string(settings.s[size_t(reg)]);
          out.info += format_info(std::string(3 - value.size(), '0') + value, settings);
        } else if (op == '=') {
          if (!number(255, v)) return fail();
          settings.s[size_t(reg)] = uint8_t(v);
        } else {
          return fail();
        }
        break;
      }
      case 'A':
        out.action = CommandOutcome::Action::answer;
        return out;
      case 'O':
        // O0 and O1 act alike, and whatever follows them on the line is not executed.
        if (!number(1, v)) return fail();
        out.action = CommandOutcome::Action::online;
        return out;
      case 'D': {
        // D takes the whole rest of the line, so no command can follow it.
        std::string dial = line.substr(pos);
        // A dial string ending in ';' dials nothing here (there is no
        // handset to take the call) and returns to command mode: OK.
        bool stay = !dial.empty() && dial.back() == ';';
        if (stay) dial.pop_back();
        if (dial.size() == 1 && command_upper(dial[0]) == 'L') {
          if (last_dial.empty()) return fail();
          dial = last_dial;
        }
        // "D;" and "DT;" name no target: they give OK and leave last_dial alone.
        bool bare =
            dial.empty() ||
            (dial.size() == 1 && (command_upper(dial[0]) == 'T' || command_upper(dial[0]) == 'P'));
        if (stay && bare) return out;
        DialTarget target;
        // Parsing only checks the string here; target is dropped and the modem receives the text.
        // A malformed string never replaces last_dial.
        if (!parse_dial_string(dial, target)) return fail();
        last_dial = dial;
        if (stay) return out;
        out.action = CommandOutcome::Action::dial;
        out.dial = dial;
        return out;
      }
      default:
        if (!keep(std::string(1, c))) return fail();
    }
  }
  return out;
}

CommandLineBuffer::Event CommandLineBuffer::feed(uint8_t ch, const HayesSettings& settings) {
  char c = command_upper(char(ch));
  switch (state_) {
    case State::idle:
      if (c == 'A') state_ = State::got_a;
      return Event::none;
    case State::got_a:
      // A further 'A' keeps this state, so "AAT" still begins a command line.
      if (c == 'T') {
        // The old line is cleared here, not when it ends, so that line() is still valid after
        // Event::line.
        state_ = State::collecting;
        line_.clear();
        overflow_ = false;
      } else if (c == '/') {
        state_ = State::idle;
        return Event::repeat;
      } else if (c != 'A') {
        state_ = State::idle;
      }
      return Event::none;
    case State::collecting:
      // S3 and S5 must be tested before the control character filter below, since their defaults,
      // 13 and 8, would be dropped by it.
      if (ch == settings.s[3]) {
        state_ = State::idle;
        return overflow_ ? Event::overflow : Event::line;
      }
      if (ch == settings.s[5]) {
        // Backspace on an empty line does nothing: the "AT" itself cannot be erased.
        if (!line_.empty()) line_.pop_back();
        return Event::none;
      }
      if (ch < 32 || ch >= 127) return Event::none;
      // The 251st character is dropped and marks the line, which then ends as overflow and is not
      // executed.
      if (line_.size() >= kMaxCommandLine) {
        overflow_ = true;
      } else {
        line_ += char(ch);
      }
      return Event::none;
  }
  return Event::none;
}

void CommandLineBuffer::clear() {
  state_ = State::idle;
  overflow_ = false;
  line_.clear();
}

bool CommandInterpreter::feed(uint8_t ch, std::string& out, CommandOutcome& outcome) {
  // Echo is decided before the character acts, so the end of line that completes "ATE0" is still
  // echoed.
  if (settings_.echo) out += char(ch);
  switch (buffer_.feed(ch, settings_)) {
    case CommandLineBuffer::Event::none:
      return false;
    // last_line_ is not touched, so "A/" afterwards repeats the last line that was executed.
    case CommandLineBuffer::Event::overflow:
      out += format_result(HayesResult::error, settings_, 0);
      return false;
    case CommandLineBuffer::Event::repeat:
      // Before the first line last_line_ is empty, which executes as a bare "AT" and gives OK.
      return run(last_line_, out, outcome);
    case CommandLineBuffer::Event::line:
      last_line_ = buffer_.line();
      return run(last_line_, out, outcome);
  }
  return false;
}

bool CommandInterpreter::run(const std::string& line, std::string& out, CommandOutcome& outcome) {
  // The settings change in place, so the result already follows them: "Q1" silences its own OK.
  outcome = execute_command_line(line, settings_, memory_, last_dial_);
  out += outcome.info;
  if (outcome.error) {
    out += format_result(HayesResult::error, settings_, 0);
  } else if (outcome.action == CommandOutcome::Action::none) {
    out += format_result(HayesResult::ok, settings_, 0);
  }
  // A hang-up counts even when a later command failed, and H alone gives both OK and true.
  return outcome.hang_up || (!outcome.error && outcome.action != CommandOutcome::Action::none);
}

}  // namespace korvex::host
