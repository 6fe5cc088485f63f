// What the host options say the printer is: `file:PATH` (each print job is
// appended to the file), `command:PROG ARG...` (each job is one run of the
// program, started without a shell from the words of the text, with the
// job on its standard input), `none` (no printer), or `auto`, the default:
// the spooler's `lpr` when one is on PATH, else `lp`, else none.
#pragma once

#include <string>
#include <vector>

namespace korvex::host {

struct PrinterWiring {
  enum class Kind { automatic, file, command, none };
  Kind kind = Kind::automatic;
  std::string path;               // file: where the jobs go (absolute)
  std::vector<std::string> argv;  // command: argv[0] is the program
  bool operator==(const PrinterWiring&) const = default;
};

// Parses the value of --printer. False with a message in error when it is
// none of the forms above.
bool parse_printer_wiring(const std::string& text, PrinterWiring& wiring, std::string& error);

// The wiring `auto` stands for on this host, found on the PATH given (the
// value of $PATH); any other wiring as it is.
PrinterWiring resolve_printer_wiring(const PrinterWiring& wiring, const std::string& path_list);

}  // namespace korvex::host
