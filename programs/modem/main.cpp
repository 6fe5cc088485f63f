// korvex-modem: the virtual Hayes modem served on a pseudo-terminal, so that
// any terminal program (minicom, picocom, lrzsz, another copy of korvex on a
// pty line) can dial out over TCP and answer incoming calls with it.
//
//   korvex-modem [--baud N] [--link PATH] [--modem-listen [ADDR:]PORT]
//                [--phonebook FILE] [--no-pacing] [--telnet auto|on|off]
//
// The modem's DTR follows whether a program holds the pseudo-terminal open:
// closing it hangs up, as dropping DTR does on a real modem (modem_pty.h).
// Calls are answered on the loopback interface unless --modem-listen names
// another address.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/lines/modem_pty.h"
#include "host/lines/virtual_modem.h"

namespace {

struct Settings {
  uint32_t baud = 57600;
  std::string link;
  std::vector<std::string> rest;  // the modem's host options
  std::vector<std::string> errors;
};

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const std::string& name) -> std::string {
      if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
      if (i + 1 < argc) return argv[++i];
      s.errors.push_back(name + " needs a value");
      return {};
    };
    if (arg == "--baud" || arg.rfind("--baud=", 0) == 0) {
      const std::string v = value("--baud");
      char* end = nullptr;
      const unsigned long baud = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || baud < 300 || baud > 115200) {
        s.errors.push_back("--baud wants a rate from 300 to 115200, not \"" + v + "\"");
      } else {
        s.baud = uint32_t(baud);
      }
    } else if (arg == "--link" || arg.rfind("--link=", 0) == 0) {
      s.link = value("--link");
    } else {
      s.rest.push_back(arg);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = parse(argc, argv);
  korvex::host::HostOptions options = korvex::host::parse_host_options(settings.rest);
  for (const std::string& e : options.errors) settings.errors.push_back(e);
  if (!options.command_tail.empty())
    settings.errors.push_back("unexpected \"" + options.command_tail + "\"");
  if (!settings.errors.empty() || options.help) {
    for (const std::string& e : settings.errors)
      std::fprintf(stderr, "korvex-modem: %s\n", e.c_str());
    std::fputs(
        "usage: korvex-modem [--baud N] [--link PATH] [--modem-listen [ADDR:]PORT]\n"
        "                    [--phonebook FILE] [--no-pacing] [--telnet auto|on|off]\n"
        "  --baud N        the line's speed (default 57600)\n"
        "  --link PATH     a symbolic link to the pseudo-terminal, for programs to open\n"
        "  --modem-listen [ADDR:]PORT  where calls are answered (default port 2323 on\n"
        "                  127.0.0.1 only; 0.0.0.0:2323 or [::]:2323 answers the network)\n"
        "  --phonebook FILE  the names and numbers the modem can dial\n"
        "  --no-pacing     pass bytes at full speed instead of the line's speed\n"
        "  --telnet auto|on|off  telnet on the calls (default auto)\n",
        options.help && settings.errors.empty() ? stdout : stderr);
    return settings.errors.empty() ? 0 : 2;
  }

  // The main thread only waits for the signal that ends the program; the
  // modem and the pseudo-terminal have threads of their own that sleep
  // until something happens.
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  signal(SIGPIPE, SIG_IGN);

  korvex::host::VirtualModem modem(korvex::host::VirtualModemSettings::from_options(options.modem));
  korvex::host::ModemPty pty(modem);
  if (!pty.start()) {
    std::fprintf(stderr, "korvex-modem: %s\n", pty.error().c_str());
    return 1;
  }
  modem.open(settings.baud, &pty);

  const std::string& slave = pty.slave_path();
  if (!settings.link.empty()) {
    unlink(settings.link.c_str());
    if (symlink(slave.c_str(), settings.link.c_str()) != 0) {
      std::fprintf(stderr, "korvex-modem: cannot link %s: %s\n", settings.link.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::printf("korvex-modem: virtual modem on %s", slave.c_str());
  if (modem.listening_port() != 0) {
    std::string address = options.modem.listen_address.empty() ? korvex::host::kDefaultListenAddress
                                                               : options.modem.listen_address;
    std::printf(", answering on TCP port %u of %s", modem.listening_port(), address.c_str());
  } else {
    std::printf(" (%s)", modem.describe().c_str());
  }
  std::printf("\n");
  std::fflush(stdout);

  int sig = 0;
  while (sigwait(&ending, &sig) != 0) {
  }
  pty.stop();
  modem.close();
  if (!settings.link.empty()) unlink(settings.link.c_str());
  return 0;
}
