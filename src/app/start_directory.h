// The start directory: the directory current when the terminal started,
// where the program's own files live (KORVEX.DEF, SEEDS.SEC, the manual, the
// phone directory) whatever directory the shell, the set-up or the user has
// made current since, and where every restart and the exit go back to.
#pragma once

#include <string>

#include "app/derived_values.h"
#include "ui/ui_context.h"

namespace korvex::app {

// The DOS path of one of the program's own files: the name in the start
// directory; just the name while no start directory is known.
std::string program_file(const DerivedValues& derived, const std::string& name);

// A file the program ships and the user may replace (WELCOME.ZNQ,
// VOXMURE.DOC): the start directory's copy when there is one, else the
// shipped copy when there is one, else the start directory's name (which
// its users then find missing).
std::string start_or_shipped_file(ui::UiContext& ui, const DerivedValues& derived,
                                  const std::string& name);

// Makes the start directory current again, on its drive. A root start
// directory, kept as its drive and colon ("C:"), means the root itself, not
// whatever directory of that drive is current.
void return_to_start_dir(ui::UiContext& ui, const DerivedValues& derived);

}  // namespace korvex::app
