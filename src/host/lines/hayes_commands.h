// The command side of the virtual Hayes modem, without sockets or clocks:
// collecting "AT" command lines from the typed characters, executing them on
// the modem's settings and stored profiles, and formatting the result codes
// in their verbal or numeric form and in the chosen result set (X0-X4).
//
// Commands that need the line (dial, answer, back online, hang up) are not
// carried out here: executing a line reports them to the modem, which gives
// their result later.
//
// What a modem without a telephone line can honour is honoured: echo,
// result codes, S registers S0-S255, &C, &D, stored profiles (&W, &Y, Z,
// &F, &V). What only makes sense on a telephone line (speaker, modulation,
// flow control, error correction, compression, tone or pulse) is accepted,
// kept and shown by &V, and changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/lines/modem_options.h"

namespace korvex::host {

enum class HayesResult { ok, connect, ring, no_carrier, error, no_dialtone, busy, no_answer };

// Every S register S0 ... S255 is stored; S256 and beyond are ERROR.
constexpr int kHayesRegisters = 256;
// The longest command line after "AT" (a real modem's buffer is 40-255).
constexpr size_t kMaxCommandLine = 250;
// The stored profiles (&W0, &W1).
constexpr int kHayesProfiles = 2;
// Extended commands (+NAME=value) kept at most; a new name beyond is ERROR.
constexpr size_t kMaxExtended = 32;

// A command that is kept but means nothing without a telephone line: its
// name as typed after "AT", the largest value a modem takes and the factory
// value.
struct StoredOption {
  std::string_view name;
  uint8_t max;
  uint8_t factory;
};

inline constexpr StoredOption kStoredOptions[] = {
    {"B", 1, 0},     // CCITT or Bell modulation
    {"C", 1, 1},     // carrier on
    {"F", 1, 1},     // online echo
    {"L", 3, 1},     // speaker volume
    {"M", 3, 1},     // speaker on
    {"N", 1, 1},     // automatic modulation
    {"W", 2, 0},     // connect message form
    {"Y", 1, 0},     // long space disconnect
    {"&A", 3, 1},    // extra result codes
    {"&B", 2, 1},    // fixed serial speed
    {"&G", 2, 0},    // guard tone
    {"&H", 7, 0},    // transmit flow control
    {"&I", 5, 0},    // receive flow control
    {"&J", 1, 0},    // telephone jack
    {"&K", 6, 3},    // flow control
    {"&L", 1, 0},    // leased line
    {"&M", 7, 0},    // error control
    {"&N", 20, 0},   // link rate
    {"&P", 3, 0},    // pulse ratio
    {"&Q", 6, 5},    // error correction mode
    {"&R", 2, 1},    // RTS/CTS
    {"&S", 1, 0},    // DSR
    {"&U", 20, 0},   // lowest link rate
    {"&X", 2, 0},    // synchronous clock
    {"\\A", 3, 3},   // MNP block size
    {"\\C", 2, 0},   // auto-reliable buffer
    {"\\G", 1, 0},   // modem flow control
    {"\\J", 1, 0},   // speed adjust
    {"\\K", 5, 5},   // break handling
    {"\\N", 7, 3},   // error control
    {"\\Q", 3, 3},   // flow control
    {"\\T", 90, 0},  // inactivity timer
    {"\\V", 2, 1},   // protocol result codes
    {"\\X", 1, 0},   // XON/XOFF pass-through
    {"%C", 3, 1},    // compression
    {"%E", 2, 1},    // line quality monitor
};
constexpr size_t kStoredOptionCount = std::size(kStoredOptions);

struct HayesSettings {
  bool echo = true;    // E1
  bool verbal = true;  // V1
  bool quiet = false;  // Q0
  int results = 4;     // X: 0 CONNECT without speed ... 4 every result
  int carrier = 1;     // &C: 0 DCD always on, 1 DCD follows the call
  int dtr = 2;         // &D: 0 ignored, 1 to command mode, 2 hang up, 3 hang up and reset
  bool pulse = false;  // P (else T): the dial mode, for &V only
  std::array<uint8_t, kStoredOptionCount> options = factory_options();
  std::array<uint8_t, kHayesRegisters> s = default_registers();
  // Extended commands (+MS=V34, +FCLASS=0): the value text by name.
  std::map<std::string, std::string> extended;
  bool operator==(const HayesSettings&) const = default;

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
  static constexpr std::array<uint8_t, kStoredOptionCount> factory_options() {
    std::array<uint8_t, kStoredOptionCount> o{};
    for (size_t i = 0; i < kStoredOptionCount; ++i) o[i] = kStoredOptions[i].factory;
    return o;
  }

  int rings_to_answer() const { return s[0]; }
  uint8_t escape_char() const { return s[2]; }
  int carrier_wait_s() const { return s[7]; }
  int guard_ms() const { return s[12] * 20; }
};

// What the modem keeps across resets: the stored profiles and which of them
// a reset (ATZ, DTR with &D3) loads.
struct HayesMemory {
  std::array<HayesSettings, kHayesProfiles> profiles{};
  int reset_profile = 0;  // &Y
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
// "/telnet" or "/raw" to force the link type, and an optional ';'. False
// when malformed.
bool parse_dial_string(const std::string& text, DialTarget& target);

// What a command line asks of the modem beyond its settings.
struct CommandOutcome {
  enum class Action { none, dial, answer, online };
  std::string info;      // text to show before the result (I, S?, &V, +X?)
  bool hang_up = false;  // H, H0 or Z came before the action
  bool reset = false;    // Z: the settings were reset
  bool error = false;    // the result is ERROR (commands before it took effect)
  Action action = Action::none;
  std::string dial;  // the dial string after D (action dial)
};

// Executes one command line (the text after "AT", without the end of line)
// on the settings and the stored profiles. last_dial is the dial string of
// the last D command, for DL.
CommandOutcome execute_command_line(const std::string& line, HayesSettings& settings,
                                    HayesMemory& memory, std::string& last_dial);

// The text a result code gives in the settings' form and result set:
// "\r\nCONNECT 9600\r\n" verbally, "12\r" as a number, nothing when quiet;
// with X0 CONNECT carries no speed and BUSY, NO ANSWER and NO DIALTONE are
// NO CARRIER (see result_in_set).
std::string format_result(HayesResult result, const HayesSettings& settings, uint32_t speed);
// The result the result set reports for a result.
HayesResult result_in_set(HayesResult result, int results);
// Information lines (I, S?, &V) in the current verbal/numeric form.
std::string format_info(const std::string& text, const HayesSettings& settings);
std::string format_info(const std::vector<std::string>& lines, const HayesSettings& settings);
// The &V listing: the active settings and the stored profiles.
std::vector<std::string> profile_listing(const HayesSettings& active, const HayesMemory& memory);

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
  const HayesMemory& memory() const { return memory_; }
  // Loads the profile a reset loads (DTR dropped with &D3).
  void reset() { settings_ = memory_.profiles[size_t(memory_.reset_profile)]; }
  // Forgets a half-typed line (after a call begins or ends).
  void clear_line() { buffer_.clear(); }

 private:
  bool run(const std::string& line, std::string& out, CommandOutcome& outcome);

  HayesSettings settings_;
  HayesMemory memory_;
  CommandLineBuffer buffer_;
  std::string last_line_;
  std::string last_dial_;
};

}  // namespace korvex::host
