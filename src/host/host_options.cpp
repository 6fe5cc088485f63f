/*
 * Splits the arguments into host options and the DOS command tail. parse_host_options walks them
 * once and passes an option's value to its parser, which writes into the one HostOptions object
 * being built. A bad value or an unknown option adds a message to the error list and the walk goes
 * on, so a single run can report several mistakes.
 */
#include "host/host_options.h"

#include <cctype>
#include <filesystem>

namespace korvex::host {

namespace {

// Stores an absolute, normalized path without a trailing slash: "d=/srv/../data/" ends up under
// 'D' as "/data". A repeated letter replaces the earlier entry, the default for C included.
bool parse_drive(const std::string& value, HostOptions& options) {
  // X=DIR
  if (value.size() < 3 || value[1] != '=' || !std::isalpha(uint8_t(value[0]))) {
    options.errors.push_back("--drive wants X=DIR, not \"" + value + "\"");
    return false;
  }
  const char drive = char(std::toupper(uint8_t(value[0])));
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(value.substr(2), ec);
  // The error_code overloads report a missing or unreadable path as a failed test instead of
  // throwing.
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    options.errors.push_back("--drive " + std::string(1, drive) + ": \"" + value.substr(2) +
                             "\" is not a directory");
    return false;
  }
  std::string path = dir.lexically_normal().string();
  // lexically_normal keeps a root written as "//" or "///" as it is.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  options.drives[drive] = path;
  return true;
}

// BASE=LINE
void parse_line(const std::string& value, HostOptions& options) {
  // Only the first '=' separates, so the wiring text may contain more of them.
  size_t eq = value.find('=');
  uint16_t base = 0;
  if (eq == std::string::npos || !parse_uart_base(value.substr(0, eq), base)) {
    options.errors.push_back("--line wants BASE=LINE with BASE in hex like 3F8, not \"" + value +
                             "\"");
    return;
  }
  LineWiring wiring;
  std::string error;
  if (!parse_line_wiring(value.substr(eq + 1), wiring, error)) {
    options.errors.push_back("--line " + value.substr(0, eq) + ": " + error);
    return;
  }
  // Stored only after both halves were accepted. The key is the number, so a later option for the
  // same base replaces this one.
  options.lines[base] = wiring;
}

// BASE=SOUND
void parse_sound(const std::string& value, HostOptions& options) {
  const size_t eq = value.find('=');
  uint16_t base = 0;
  // The same hex forms as a UART base: 220, 0x220, 220h.
  if (eq == std::string::npos || !parse_uart_base(value.substr(0, eq), base)) {
    options.errors.push_back("--sound wants BASE=CARD with BASE in hex like 220, not \"" + value +
                             "\"");
    return;
  }
  SoundWiring wiring;
  std::string error;
  if (!parse_sound_wiring(value.substr(eq + 1), wiring, error)) {
    options.errors.push_back("--sound " + value.substr(0, eq) + ": " + error);
    return;
  }
  // Keyed by number, not by spelling: "220=none" followed by "0x220=audio" leaves one entry, the
  // second.
  options.sound[base] = wiring;
}

void parse_modem_listen(const std::string& value, HostOptions& options) {
  if (!parse_address_port(value, options.modem.listen_address, options.modem.listen_port, true))
    options.errors.push_back("--modem-listen wants [ADDR:]PORT, not \"" + value + "\"");
}

void parse_telnet(const std::string& value, HostOptions& options) {
  // Compared exactly, so "ON" is refused and the mode keeps its earlier value.
  if (value == "auto")
    options.modem.telnet = TelnetMode::automatic;
  else if (value == "on")
    options.modem.telnet = TelnetMode::on;
  else if (value == "off")
    options.modem.telnet = TelnetMode::off;
  else
    options.errors.push_back("--telnet wants auto, on or off, not \"" + value + "\"");
}

void parse_printer(const std::string& value, HostOptions& options) {
  std::string error;
  if (!parse_printer_wiring(value, options.printer, error))
    options.errors.push_back("--printer " + error);
}

}  // namespace

HostOptions parse_host_options(const std::vector<std::string>& args) {
  HostOptions options;
  std::vector<std::string> tail;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Arguments such as "/V" or "-x" belong to the tail. So does a bare "--", which does not end
    // the options: a "--no-mouse" after it is still taken as one.
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      tail.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    // Cut at the first '=' only: "--drive=D=/data" gives the name "drive" and the value "D=/data".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Uses the attached value, or else consumes the next argument by advancing i, so the loop does
    // not see that argument again; call it once per option. The next argument is taken whatever it
    // looks like: in "--drive --help" the value is "--help", which parse_drive then refuses.
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 < args.size()) {
        value = args[++i];
        return true;
      }
      options.errors.push_back("--" + name + " needs a value");
      return false;
    };
    if (name == "drive") {
      if (take_value()) parse_drive(value, options);
    } else if (name == "line") {
      if (take_value()) parse_line(value, options);
    } else if (name == "sound") {
      if (take_value()) parse_sound(value, options);
    } else if (name == "modem-listen") {
      if (take_value()) parse_modem_listen(value, options);
    } else if (name == "phonebook") {
      if (take_value()) {
        // An empty value can arrive as "--phonebook=", since an attached value counts as given
        // even with nothing after the '='.
        if (value.empty())
          options.errors.push_back("--phonebook needs a file name");
        else
          options.modem.phonebook = value;
      }
    } else if (name == "no-pacing" && !has_value) {
      options.modem.pacing = false;
    } else if (name == "telnet") {
      if (take_value()) parse_telnet(value, options);
    } else if (name == "printer") {
      if (take_value()) parse_printer(value, options);
    } else if (name == "no-mouse" && !has_value) {
      options.mouse = false;
    } else if (name == "help" && !has_value) {
      options.help = true;
    } else {
      // Switches that take no value land here too when given one: "--no-mouse=1" is reported as
      // unknown option --no-mouse, and the mouse stays on.
      options.errors.push_back("unknown option --" + name);
    }
  }
  // Arguments are joined without quoting, so {"/V", "a b"} and {"/V", "a", "b"} give the same
  // tail. An empty argument still adds its space.
  for (size_t i = 0; i < tail.size(); ++i) {
    if (i > 0) options.command_tail += ' ';
    options.command_tail += tail[i];
  }
  return options;
}

// Kept by hand apart from the parser: a new option needs a branch in parse_host_options and a line
// here, and a changed default must be changed in this text as well.
std::string host_options_usage() {
  return "usage: korvex [host options] [/V] [/B]\n"
         "  --drive X=DIR   map DOS drive X: to the host directory DIR (C: is / by default)\n"
         "  --no-mouse      run without the mouse\n"
         "  --line BASE=LINE  wire the UART at BASE (hex: 3F8, 2F8, 3E8, 2E8, ...) to LINE:\n"
         "                  modem (the default), tty:DEVICE, tcp:HOST:PORT, listen:[ADDR:]PORT, "
         "pty\n"
         "  --modem-listen [ADDR:]PORT  where the virtual modem answers calls (default port 2323 "
         "on\n"
         "                  127.0.0.1 only; 0.0.0.0:2323 or [::]:2323 answers the network; port 0: "
         "any free one)\n"
         "  --phonebook FILE  the names and numbers the virtual modem can dial\n"
         "  --no-pacing     the virtual modem passes bytes at full speed\n"
         "  --telnet auto|on|off  telnet on the virtual modem's calls (default auto)\n"
         "  --sound BASE=CARD  the sound card at BASE (hex: 220, 240, ...): audio (the host's "
         "audio\n"
         "                  device; the default at 220), audio:DEVICE (the first device whose "
         "name\n"
         "                  contains DEVICE), wav:IN.wav,OUT.wav (record from IN, play into OUT;\n"
         "                  either may be left out), wav:IN.wav,OUT.wav,raw (exact 8-bit samples\n"
         "                  in and out, for tests), none (no card)\n"
         "  --printer PRINTER  where the document viewer prints: file:PATH (appended to PATH),\n"
         "                  command:PROG [ARG...] (run without a shell, the text on its input),\n"
         "                  none, or auto (the default: lpr, else lp, else none)\n"
         "  --help          show this text\n"
         "  /V              terminal output through the BIOS instead of video memory\n"
         "  /B              bright backgrounds instead of blinking\n";
}

}  // namespace korvex::host
