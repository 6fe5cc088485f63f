#include "host/host_options.h"

#include <cctype>
#include <filesystem>

namespace korvex::host {

namespace {

bool parse_drive(const std::string& value, HostOptions& options) {
  // X=DIR
  if (value.size() < 3 || value[1] != '=' || !std::isalpha(uint8_t(value[0]))) {
    options.errors.push_back("--drive wants X=DIR, not \"" + value + "\"");
    return false;
  }
  const char drive = char(std::toupper(uint8_t(value[0])));
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(value.substr(2), ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    options.errors.push_back("--drive " + std::string(1, drive) + ": \"" + value.substr(2) +
                             "\" is not a directory");
    return false;
  }
  std::string path = dir.lexically_normal().string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  options.drives[drive] = path;
  return true;
}

}  // namespace

HostOptions parse_host_options(const std::vector<std::string>& args) {
  HostOptions options;
  std::vector<std::string> tail;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      tail.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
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
    } else if (name == "no-mouse" && !has_value) {
      options.mouse = false;
    } else if (name == "help" && !has_value) {
      options.help = true;
    } else {
      options.errors.push_back("unknown option --" + name);
    }
  }
  for (size_t i = 0; i < tail.size(); ++i) {
    if (i > 0) options.command_tail += ' ';
    options.command_tail += tail[i];
  }
  return options;
}

std::string host_options_usage() {
  return "usage: korvex [host options] [/V] [/B]\n"
         "  --drive X=DIR   map DOS drive X: to the host directory DIR (C: is / by default)\n"
         "  --no-mouse      run without the mouse\n"
         "  --help          show this text\n"
         "  /V              terminal output through the BIOS instead of video memory\n"
         "  /B              bright backgrounds instead of blinking\n";
}

}  // namespace korvex::host
