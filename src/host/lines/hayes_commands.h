// The command side of the virtual Hayes modem, without sockets or clocks:
// collecting "AT" command lines from the typed characters, executing them on
// the modem's settings (E, V, Q, S registers, &C, &D, ...), and formatting
// the result codes in their verbal or numeric form.
//
// Commands that need the line (dial, answer, back online, hang up) are not
// carried out here: executing a line reports them to the modem, which gives
// their result later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/lines/modem_options.h"

namespace korvex::host {

enum class HayesResult { ok, connect, ring, no_carrier, error, no_dialtone, busy, no_answer };

// S registers the modem knows (S0 ... S26); others are ERROR.
constexpr int kHayesRegisters = 27;
// The longest command line after "AT" (a real modem's buffer is 40-255).
constexpr size_t kMaxCommandLine = 250;

struct HayesSettings {
  bool echo = true;    // E1
  bool verbal = true;  // V1
  bool quiet = false;  // Q0
  int carrier = 1;     // &C: 0 DCD always on, 1 DCD follows the call
  int dtr = 2;         // &D: 0 ignored, 1 to command mode, 2 hang up, 3 hang up and reset
  std::array<uint8_t, kHayesRegisters> s = default_registers();

  static constexpr std::array<uint8_t, kHayesRegisters> default_registers() {
    std::array<uint8_t, kHayesRegisters> r{};
    r[2] = '+';  // escape character
    r[3] = 13;   // end of line
    r[4] = 10;   // line feed
    r[5] = 8;    // backspace
    r[6] = 2;    // seconds to wait for dial tone
    r[7] = 50;   // seconds to wait for carrier
    r[8] = 2;    // comma pause
    r[9] = 6;    // carrier detect time
    r[10] = 14;  // carrier loss time
    r[11] = 95;  // tone duration
    r[12] = 50;  // escape guard time in 1/50 s
    return r;
  }

  int rings_to_answer() const { return s[0]; }
  uint8_t escape_char() const { return s[2]; }
  int carrier_wait_s() const { return s[7]; }
  int guard_ms() const { return s[12] * 20; }
};

// Where a dial command goes: a host and port, and whether the link speaks
// telnet. A number made of digits (and dial punctuation) is looked up in the
// phonebook by the modem; `number` then holds its digits.
struct DialTarget {
  std::string number;
  std::string host;
  uint16_t port = 23;
  TelnetMode telnet = TelnetMode::automatic;
  bool operator==(const DialTarget&) const = default;
};

// Parses what follows ATD: an optional T or P (tone/pulse, meaningless here),
// then `host[:port]`, `[v6addr][:port]` or a phone number, then optionally
// "/telnet" or "/raw" to force the link type. False when malformed.
bool parse_dial_string(const std::string& text, DialTarget& target);

// What a command line asks of the modem beyond its settings.
struct CommandOutcome {
  enum class Action { none, dial, answer, online };
  std::string info;      // text lines to show before the result (I, S?)
  bool hang_up = false;  // H, H0 or Z came before the action
  bool reset = false;    // Z: the settings were reset
  bool error = false;    // the result is ERROR (commands before it took effect)
  Action action = Action::none;
  std::string dial;  // the dial string after D (action dial)
};

// Executes one command line (the text after "AT", without the end of line)
// on the settings. last_dial is the dial string of the last D command, for DL.
CommandOutcome execute_command_line(const std::string& line, HayesSettings& settings,
                                    std::string& last_dial);

// The text a result code gives: "\r\nCONNECT 9600\r\n" verbally, "12\r" as a
// number, nothing when quiet.
std::string format_result(HayesResult result, const HayesSettings& settings, uint32_t speed);
// An information line (I, S?) in the current verbal/numeric form.
std::string format_info(const std::string& text, const HayesSettings& settings);

// Collects command lines from the characters typed in command mode: ignores
// everything before "AT" (or "at"), handles backspace, ends a line at S3 and
// takes "A/" as "repeat the last line" at once.
class CommandLineBuffer {
 public:
  enum class Event { none, line, repeat, overflow };
  // Feeds one character; on Event::line the command (after "AT") is in line().
  Event feed(uint8_t ch, const HayesSettings& settings);
  const std::string& line() const { return line_; }
  void clear();

 private:
  enum class State { idle, got_a, collecting };
  State state_ = State::idle;
  bool overflow_ = false;
  std::string line_;
};

// Command mode as a whole: echo, line collection, execution and the OK or
// ERROR that ends a line without an action.
class CommandInterpreter {
 public:
  // Feeds one typed character; echo and results go to out. True when a line
  // completed that asks something of the modem (a hang-up or an action); its
  // result (CONNECT, NO CARRIER, ...) is then the modem's to give.
  bool feed(uint8_t ch, std::string& out, CommandOutcome& outcome);
  HayesSettings& settings() { return settings_; }
  const HayesSettings& settings() const { return settings_; }
  // Forgets a half-typed line (after a call begins or ends).
  void clear_line() { buffer_.clear(); }

 private:
  bool run(const std::string& line, std::string& out, CommandOutcome& outcome);

  HayesSettings settings_;
  CommandLineBuffer buffer_;
  std::string last_line_;
  std::string last_dial_;
};

}  // namespace korvex::host
