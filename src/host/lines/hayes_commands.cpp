#include "host/lines/hayes_commands.h"

#include <cctype>

namespace korvex::host {
namespace {

char upper(char c) {
  return char(std::toupper(static_cast<unsigned char>(c)));
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool ends_with_nocase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (upper(text[text.size() - suffix.size() + i]) != upper(suffix[i])) return false;
  }
  return true;
}

// Reads a decimal number at pos (none: fallback); false past 255 digits' worth.
bool read_number(const std::string& line, size_t& pos, int fallback, int& value) {
  if (pos >= line.size() || !is_digit(line[pos])) {
    value = fallback;
    return true;
  }
  long v = 0;
  while (pos < line.size() && is_digit(line[pos])) {
    v = v * 10 + (line[pos++] - '0');
    if (v > 100000) return false;
  }
  value = int(v);
  return true;
}

std::string three_digits(int value) {
  std::string text = std::to_string(value);
  while (text.size() < 3) text.insert(text.begin(), '0');
  return text;
}

// Hayes numeric codes of CONNECT at the common speeds; others give plain 1.
int connect_code(uint32_t speed) {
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

}  // namespace

bool parse_dial_string(const std::string& raw, DialTarget& target) {
  DialTarget parsed;
  std::string text;
  for (char c : raw) {
    if (c != ' ') text += c;
  }
  if (!text.empty() && (upper(text[0]) == 'T' || upper(text[0]) == 'P')) text.erase(0, 1);
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (ends_with_nocase(text, "/telnet")) {
    parsed.telnet = TelnetMode::on;
    text.resize(text.size() - 7);
  } else if (ends_with_nocase(text, "/raw")) {
    parsed.telnet = TelnetMode::off;
    text.resize(text.size() - 4);
  }
  if (text.empty()) return false;

  bool number = true;
  for (char c : text) {
    if (!is_digit(c) && std::string_view("-(),*#!@Ww").find(c) == std::string_view::npos) {
      number = false;
    }
  }
  if (number) {
    for (char c : text) {
      if (is_digit(c) || c == '*' || c == '#') parsed.number += c;
    }
    if (parsed.number.empty()) return false;
    target = parsed;
    return true;
  }

  std::string port_text;
  if (text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close == 1) return false;
    parsed.host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port_text = rest.substr(1);
      if (port_text.empty()) return false;
    }
  } else {
    size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
      parsed.host = text;  // a bare IPv6 address
    } else {
      parsed.host = text.substr(0, colon);
      if (colon != std::string::npos) {
        port_text = text.substr(colon + 1);
        if (port_text.empty()) return false;
      }
    }
  }
  if (parsed.host.empty()) return false;
  for (char c : parsed.host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' &&
        c != ':' && c != '%') {
      return false;
    }
  }
  if (!port_text.empty()) {
    if (port_text.size() > 5) return false;
    int port = 0;
    for (char c : port_text) {
      if (!is_digit(c)) return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    parsed.port = uint16_t(port);
  }
  target = parsed;
  return true;
}

CommandOutcome execute_command_line(const std::string& typed, HayesSettings& settings,
                                    std::string& last_dial) {
  // Spaces mean nothing anywhere in a command line, as on a Hayes modem.
  std::string line;
  for (char c : typed) {
    if (c != ' ') line += c;
  }
  CommandOutcome out;
  size_t pos = 0;
  auto fail = [&out]() {
    out.error = true;
    return out;
  };
  auto flag = [&](bool& target) {
    int v;
    if (!read_number(line, pos, 0, v) || v > 1) return false;
    target = v == 1;
    return true;
  };
  while (pos < line.size()) {
    char c = upper(line[pos++]);
    if (c == ' ') continue;
    int v = 0;
    switch (c) {
      case 'E':
        if (!flag(settings.echo)) return fail();
        break;
      case 'V':
        if (!flag(settings.verbal)) return fail();
        break;
      case 'Q':
        if (!flag(settings.quiet)) return fail();
        break;
      case 'H':
        if (!read_number(line, pos, 0, v) || v > 1) return fail();
        if (v == 0) out.hang_up = true;
        break;
      case 'Z':
        if (!read_number(line, pos, 0, v) || v > 1) return fail();
        settings = HayesSettings{};
        out.hang_up = true;
        out.reset = true;
        return out;  // a reset ends the line, as on a real modem
      case 'I': {
        if (!read_number(line, pos, 0, v)) return fail();
        static const char* const kInfo[] = {"KORVEX VIRTUAL MODEM", "000",
                                            "TCP/IP TELNET HAYES EMULATION", "KORVEX 1.0"};
        if (v > 3) return fail();
        out.info += format_info(kInfo[v], settings);
        break;
      }
      case 'L':  // speaker volume, accepted for old init strings
      case 'M':  // speaker on/off
      case 'X':  // result code set
        if (!read_number(line, pos, 0, v) || v > 4) return fail();
        break;
      case '&': {
        if (pos >= line.size()) return fail();
        char sub = upper(line[pos++]);
        if (!read_number(line, pos, 0, v)) return fail();
        if (sub == 'C' && v <= 1) {
          settings.carrier = v;
        } else if (sub == 'D' && v <= 3) {
          settings.dtr = v;
        } else if (sub == 'F' && v == 0) {
          settings = HayesSettings{};
        } else {
          return fail();
        }
        break;
      }
      case 'S': {
        int reg;
        if (pos >= line.size() || !is_digit(line[pos])) return fail();
        if (!read_number(line, pos, 0, reg) || reg >= kHayesRegisters) return fail();
        if (pos >= line.size()) return fail();
        char op = line[pos++];
        if (op == '?') {
          out.info += format_info(three_digits(settings.s[reg]), settings);
        } else if (op == '=') {
          if (!read_number(line, pos, 0, v) || v > 255) return fail();
          settings.s[reg] = uint8_t(v);
        } else {
          return fail();
        }
        break;
      }
      case 'A':
        out.action = CommandOutcome::Action::answer;
        return out;
      case 'O':
        if (!read_number(line, pos, 0, v) || v > 1) return fail();
        out.action = CommandOutcome::Action::online;
        return out;
      case 'D': {
        std::string dial = line.substr(pos);
        std::string trimmed;
        for (char d : dial) {
          if (d != ' ') trimmed += d;
        }
        if (trimmed.size() == 1 && upper(trimmed[0]) == 'L') {
          if (last_dial.empty()) return fail();
          dial = last_dial;
        }
        DialTarget target;
        if (!parse_dial_string(dial, target)) return fail();
        last_dial = dial;
        out.action = CommandOutcome::Action::dial;
        out.dial = dial;
        return out;
      }
      default:
        return fail();
    }
  }
  return out;
}

std::string format_result(HayesResult result, const HayesSettings& settings, uint32_t speed) {
  if (settings.quiet) return "";
  int code = 0;
  std::string text;
  switch (result) {
    case HayesResult::ok:
      code = 0, text = "OK";
      break;
    case HayesResult::connect:
      code = connect_code(speed);
      text = "CONNECT " + std::to_string(speed);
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
  return settings.verbal ? "\r\n" + text + "\r\n" : text + "\r\n";
}

CommandLineBuffer::Event CommandLineBuffer::feed(uint8_t ch, const HayesSettings& settings) {
  char c = upper(char(ch));
  switch (state_) {
    case State::idle:
      if (c == 'A') state_ = State::got_a;
      return Event::none;
    case State::got_a:
      if (c == 'T') {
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
      if (ch == settings.s[3]) {
        state_ = State::idle;
        return overflow_ ? Event::overflow : Event::line;
      }
      if (ch == settings.s[5]) {
        if (!line_.empty()) line_.pop_back();
        return Event::none;
      }
      if (ch < 32 || ch >= 127) return Event::none;
      if (line_.size() >= kMaxCommandLine) {
        overflow_ = true;
      } else {
        line_ += char(ch);
      }
      return Event::none;
  }
  return Event::none;
}

bool CommandInterpreter::feed(uint8_t ch, std::string& out, CommandOutcome& outcome) {
  if (settings_.echo) out += char(ch);
  switch (buffer_.feed(ch, settings_)) {
    case CommandLineBuffer::Event::none:
      return false;
    case CommandLineBuffer::Event::overflow:
      out += format_result(HayesResult::error, settings_, 0);
      return false;
    case CommandLineBuffer::Event::repeat:
      return run(last_line_, out, outcome);
    case CommandLineBuffer::Event::line:
      last_line_ = buffer_.line();
      return run(last_line_, out, outcome);
  }
  return false;
}

bool CommandInterpreter::run(const std::string& line, std::string& out, CommandOutcome& outcome) {
  outcome = execute_command_line(line, settings_, last_dial_);
  out += outcome.info;
  if (outcome.error) {
    out += format_result(HayesResult::error, settings_, 0);
  } else if (outcome.action == CommandOutcome::Action::none) {
    out += format_result(HayesResult::ok, settings_, 0);
  }
  return outcome.hang_up || (!outcome.error && outcome.action != CommandOutcome::Action::none);
}

void CommandLineBuffer::clear() {
  state_ = State::idle;
  overflow_ = false;
  line_.clear();
}

}  // namespace korvex::host
