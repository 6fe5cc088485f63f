// The shell escape: the user's command processor in the download directory,
// then back to the terminal screen and directory exactly as they were.
#pragma once

#include <functional>
#include <string>

#include "ui/ui_context.h"

namespace korvex::utilities {

// Runs the interactive command processor in `directory` (a DOS path) until
// the user leaves it.
using ShellRunner = std::function<void(const std::string& directory)>;

// Saves the screen, makes `download_path` current, clears the screen with a
// line telling how to come back, runs the shell there and afterwards makes
// the directory current that was current before (whatever the user changed
// in the shell) and restores the screen, cursor and key bar.
void dos_shell(ui::UiContext& ui, const std::string& download_path, const ShellRunner& run_shell);

}  // namespace korvex::utilities
