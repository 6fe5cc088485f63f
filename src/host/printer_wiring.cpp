/*
 * Turns the printer option's text into a PrinterWiring in two steps. Parsing checks only the form
 * and leaves `auto` as the automatic kind; resolving then replaces that kind by a spooler command
 * or by none, after a search of the given path list. Call them in that order, since only the
 * second looks for programs.
 */
#include "host/printer_wiring.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace korvex::host {

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool on_path(const std::string& program, const std::string& path_list) {
  std::istringstream dirs(path_list);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // A shell would take an empty entry as the current directory; here it is skipped.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool parse_printer_wiring(const std::string& text, PrinterWiring& wiring, std::string& error) {
  // Reset first, so nothing of an earlier value remains, and `auto` needs no more than these
  // defaults.
  wiring = PrinterWiring{};
  if (text == "auto") return true;
  if (text == "none") {
    wiring.kind = PrinterWiring::Kind::none;
    return true;
  }
  if (starts_with(text, "file:")) {
    const std::string path = text.substr(5);
    std::error_code ec;
    // Made absolute now, so that a later change of the working directory does not move the file.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (path.empty() || ec) {
      error = "file: needs a file name";
      return false;
    }
    wiring.kind = PrinterWiring::Kind::file;
    wiring.path = absolute.lexically_normal().string();
    return true;
  }
  if (starts_with(text, "command:")) {
    // Split at white space only; quotes have no effect, so an argument cannot contain a blank.
    std::istringstream words(text.substr(8));
    std::string word;
    while (words >> word) wiring.argv.push_back(word);
    if (wiring.argv.empty()) {
      error = "command: needs a program";
      return false;
    }
    wiring.kind = PrinterWiring::Kind::command;
    return true;
  }
  error = "wants file:PATH, command:PROG [ARG...], none or auto, not \"" + text + "\"";
  return false;
}

PrinterWiring resolve_printer_wiring(const PrinterWiring& wiring, const std::string& path_list) {
  if (wiring.kind != PrinterWiring::Kind::automatic) return wiring;
  PrinterWiring resolved;
  resolved.kind = PrinterWiring::Kind::none;
  for (const char* spooler : {"lpr", "lp"}) {
    if (on_path(spooler, path_list)) {
      resolved.kind = PrinterWiring::Kind::command;
      resolved.argv = {spooler};
      break;
    }
  }
  return resolved;
}

}  // namespace korvex::host
