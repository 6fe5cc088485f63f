// korvex-modem: the virtual Hayes modem served on a pseudo-terminal, so that
// any terminal program (minicom, picocom, another copy of korvex on a pty
// line) can dial out over TCP and answer incoming calls with it.
//
//   korvex-modem [--baud N] [--link PATH] [--modem-listen [ADDR:]PORT]
//                [--phonebook FILE] [--no-pacing] [--telnet auto|on|off]
//
// The modem's DTR follows whether a program holds the pseudo-terminal open:
// closing it hangs up, as dropping DTR does on a real modem.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/host_options.h"
#include "host/lines/pty_line.h"
#include "host/lines/virtual_modem.h"

namespace {

using korvex::machine::LineReceiver;
using korvex::machine::SerialLine;

std::atomic<bool> g_stop{false};  // set by the signal handler only

void on_signal(int) {
  g_stop = true;
}

// Forwards what one line receives to the other, waiting for room as long as
// it takes (the far side's pace holds the sender back).
class Forward : public LineReceiver {
 public:
  explicit Forward(SerialLine& to) : to_(to) {}
  void receive(const uint8_t* bytes, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      while (!to_.wait_transmitter(100'000)) {
        if (g_stop) return;
      }
      to_.send(bytes[i]);
    }
  }

 private:
  SerialLine& to_;
};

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
        "                    [--phonebook FILE] [--no-pacing] [--telnet auto|on|off]\n",
        options.help && settings.errors.empty() ? stdout : stderr);
    return settings.errors.empty() ? 0 : 2;
  }

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  korvex::host::PtyLine pty;
  korvex::host::VirtualModem modem(korvex::host::VirtualModemSettings::from_options(options.modem));
  Forward to_modem(modem);
  Forward to_pty(pty);
  pty.open(settings.baud, &to_modem);
  modem.open(settings.baud, &to_pty);

  const std::string slave = pty.slave_path();
  if (slave.empty()) {
    std::fprintf(stderr, "korvex-modem: %s\n", pty.describe().c_str());
    return 1;
  }
  if (!settings.link.empty()) {
    unlink(settings.link.c_str());
    if (symlink(slave.c_str(), settings.link.c_str()) != 0) {
      std::fprintf(stderr, "korvex-modem: cannot link %s: %s\n", settings.link.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::printf("korvex-modem: virtual modem on %s", slave.c_str());
  if (modem.listening_port() != 0)
    std::printf(", answering on TCP port %u", modem.listening_port());
  std::printf("\n");
  std::fflush(stdout);

  bool held = false;
  while (!g_stop) {
    const bool now_held = (pty.modem_status() & korvex::machine::kMsrDcd) != 0;
    if (now_held != held) {
      held = now_held;
      modem.set_modem_control(held ? korvex::machine::kMcrDtr | korvex::machine::kMcrRts : 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  modem.close();
  pty.close();
  if (!settings.link.empty()) unlink(settings.link.c_str());
  return 0;
}
