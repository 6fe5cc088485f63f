/*
 * Builds paths to the program's own files and goes back to their directory, with care for a root
 * that is stored without its backslash.
 */
#include "app/start_directory.h"

#include "ui/mouse_input.h"
#include "utilities/path_entry.h"

namespace korvex::app {

namespace {

bool is_bare_drive(const std::string& dir) {
  return dir.size() == 2 && dir[1] == ':';
}

}  // namespace

std::string program_file(const DerivedValues& derived, const std::string& name) {
  // The added backslash also makes a root right: "C:" gives "C:\KORVEX.DEF", not a name relative
  // to the drive's current directory.
  return derived.StartDir.empty() ? name : derived.StartDir + "\\" + name;
}

std::string start_or_shipped_file(ui::UiContext& ui, const DerivedValues& derived,
                                  const std::string& name) {
  const std::string own = program_file(derived, name);
  if (derived.ShippedDataDir.empty() || ui::probe_file(ui, own) == 1) return own;
  const std::string& dir = derived.ShippedDataDir;
  // dir.back() needs a non-empty string, which the early return above ensures.
  const std::string shipped = dir + (dir.back() == '\\' ? "" : "\\") + name;
  return ui::probe_file(ui, shipped) == 1 ? shipped : own;
}

void return_to_start_dir(ui::UiContext& ui, const DerivedValues& derived) {
  const std::string& dir = derived.StartDir;
  if (dir.empty()) return;
  utilities::change_to_directory(ui, dir);
  machine::Dos& dos = ui.machine().dos;
  // A path longer than the three characters of "C:\" means the drive is below its root, so the
  // root is selected explicitly.
  if (is_bare_drive(dir) && dos.current_dir().size() > 3) dos.change_dir(dir + "\\");
}

}  // namespace korvex::app
