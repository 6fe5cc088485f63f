// The host options of the command line (the input's NUL bytes separate the
// arguments). Beyond not crashing:
// - at most one message per option;
// - every drive is a letter mapped to an absolute, normalised directory,
//   every line sits at a UART base the parser takes, the tail holds no more
//   than the arguments did;
// - options taken without a message, written back as arguments, parse to the
//   same options again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/host_options.h"

namespace {

using namespace korvex::host;

std::string bracketed(const std::string& host, uint16_t port) {
  return "[" + host + "]:" + std::to_string(port);
}

std::string wiring_text(const LineWiring& w) {
  switch (w.kind) {
    case LineWiring::Kind::modem:
      return "modem";
    case LineWiring::Kind::pty:
      return "pty";
    case LineWiring::Kind::tty:
      return "tty:" + w.device;
    case LineWiring::Kind::tcp:
      return "tcp:" + bracketed(w.host, w.port);
    case LineWiring::Kind::listen:
      return "listen:" + (w.host.empty() ? std::to_string(w.port) : bracketed(w.host, w.port));
  }
  return "";
}

// The options as a command line that asks for them.
std::vector<std::string> written_back(const HostOptions& o) {
  std::vector<std::string> args;
  for (const auto& [drive, dir] : o.drives) {
    args.push_back("--drive");
    args.push_back(std::string(1, drive) + "=" + dir);
  }
  for (const auto& [base, wiring] : o.lines) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unsigned(base));
    args.push_back("--line=" + std::string(hex) + "=" + wiring_text(wiring));
  }
  const ModemOptions& m = o.modem;
  args.push_back("--modem-listen=" + (m.listen_address.empty()
                                          ? std::to_string(m.listen_port)
                                          : bracketed(m.listen_address, m.listen_port)));
  if (!m.phonebook.empty()) args.push_back("--phonebook=" + m.phonebook);
  if (!m.pacing) args.push_back("--no-pacing");
  args.push_back("--telnet");
  args.push_back(m.telnet == TelnetMode::on ? "on" : m.telnet == TelnetMode::off ? "off" : "auto");
  if (!o.mouse) args.push_back("--no-mouse");
  if (o.help) args.push_back("--help");
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex::fuzz::FuzzInput in(data, size);
  std::vector<std::string> args;
  size_t options = 0;
  while (in.left() > 0) {
    args.push_back(in.until('\0'));
    if (args.back().rfind("--", 0) == 0 && args.back() != "--") ++options;
  }
  const HostOptions o = parse_host_options(args);

  FUZZ_CHECK(o.errors.size() <= options);
  FUZZ_CHECK(o.command_tail.size() <= size);
  for (const auto& [drive, dir] : o.drives) {
    FUZZ_CHECK(drive >= 'A' && drive <= 'Z');
    FUZZ_CHECK(!dir.empty() && dir[0] == '/');
    FUZZ_CHECK(dir == "/" || dir.back() != '/');
    FUZZ_CHECK(std::filesystem::path(dir).lexically_normal().string() == dir ||
               std::filesystem::path(dir).lexically_normal().string() == dir + "/");
  }
  for (const auto& [base, wiring] : o.lines) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", unsigned(base));
    uint16_t again = 0;
    FUZZ_CHECK(parse_uart_base(hex, again) && again == base);
    if (wiring.kind == LineWiring::Kind::tcp) FUZZ_CHECK(!wiring.host.empty() && wiring.port > 0);
    // Port 0 lets the kernel choose one.
    if (wiring.kind == LineWiring::Kind::listen) FUZZ_CHECK(wiring.port >= 0);
    if (wiring.kind == LineWiring::Kind::tty) FUZZ_CHECK(!wiring.device.empty());
  }
  if (!o.errors.empty()) return 0;

  const HostOptions again = parse_host_options(written_back(o));
  FUZZ_CHECK(again.errors.empty());
  FUZZ_CHECK(again.drives == o.drives);
  FUZZ_CHECK(again.lines == o.lines);
  FUZZ_CHECK(again.modem == o.modem);
  FUZZ_CHECK(again.mouse == o.mouse && again.help == o.help);
  FUZZ_CHECK(again.command_tail.empty());
  return 0;
}
