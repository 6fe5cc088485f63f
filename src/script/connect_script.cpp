/*
 * Builds a script name from an entry number and runs that script only if the probe finds it.
 */
#include "script/connect_script.h"

#include "script/script_runner.h"
#include "ui/mouse_input.h"

namespace korvex::script {

namespace {
constexpr size_t kDigits = 3;
}  // namespace

std::string connect_script_name(int entry) {
  std::string digits = std::to_string(entry);
  if (digits.size() < kDigits) digits.insert(0, kDigits - digits.size(), '0');
  // Entry 1234 is cut to 123 and so shares its script with entry 123.
  return "KORVX" + digits.substr(0, kDigits) + ".SPT";
}

bool run_connect_script(terminal::TerminalContext& t, int entry) {
  if (entry < 1) return false;
  const std::string name = connect_script_name(entry);
  if (ui::probe_file(t.ui, name) != 1) return false;
  run_script(t, name);
  return true;
}

}  // namespace korvex::script
