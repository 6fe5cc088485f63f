// Options for the host, taken out of the command line before the DOS command
// tail is formed: `--name value` or `--name=value`. Everything else is the
// tail, in order.
#pragma once

#include <string>
#include <vector>

#include "host/audio/sound_wiring.h"
#include "host/lines/line_wiring.h"
#include "host/lines/modem_options.h"
#include "host/posix_dos.h"
#include "host/printer_wiring.h"

namespace korvex::host {

struct HostOptions {
  DriveMap drives{{'C', "/"}};
  bool mouse = true;
  bool help = false;
  // What each UART base address is wired to; a standard address not named
  // here is a virtual modem.
  LineMap lines;
  ModemOptions modem;
  // What each sound card base address is; 0x220 not named here is the host
  // audio device, every other address has no card.
  SoundMap sound;
  // Where the document viewer prints (auto: the spooler, when there is one).
  PrinterWiring printer;
  // The DOS command tail: the remaining arguments joined by single spaces.
  std::string command_tail;
  // One message per option that could not be used; the program reports them
  // and stops before touching the terminal.
  std::vector<std::string> errors;
};

HostOptions parse_host_options(const std::vector<std::string>& args);

// The usage text listing every host option.
std::string host_options_usage();

}  // namespace korvex::host
