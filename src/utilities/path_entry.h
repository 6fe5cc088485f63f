// Drives and directories: the guided drive/directory dialog, the file
// listing with sizes and total, and the change of the current directory.
#pragma once

#include <string>

#include "ui/ui_context.h"

namespace korvex::utilities {

// The word that names the directory in the dialog's prompts.
inline constexpr const char* kDirectoryWord = "Directory";
// A title beginning with these six characters asks for a directory only: no
// file name is taken, and a missing directory on an existing drive may be
// created on the spot.
inline constexpr const char* kDirectoryOnlyTitle = "CHOOSE";

// Asks for a drive and then a directory (or a file), checks it against the
// disk and offers a look at its contents. Returns when an existing
// directory was accepted: `directory` then ends in a backslash. When the
// answer named an existing file, `title` receives the file name and
// `directory` the part before it. With `esc_leaves`, Esc at the drive, the
// directory or the view question leaves the dialog instead (false is
// returned, `directory` empty); without it, Esc at the drive question means
// the current directory and at the view question no look, and only an
// accepted directory ends the dialog.
bool enter_path_and_file(ui::UiContext& ui, std::string& title, std::string& directory,
                         bool esc_leaves = false);

// Lists the files matching the pattern on the cleared working area, three
// per row with their sizes, pausing after every 21 full rows, then shows the
// count and total and pauses. `count` receives the number of files listed.
void list_directory(ui::UiContext& ui, const std::string& pattern, int& count);

// Makes the drive and directory of the text current. A text of three
// characters or fewer (C:\ or C:) changes only the drive, leaving that
// drive's current directory as it was. A directory that does not exist is
// reported as a run-time error.
void change_to_directory(ui::UiContext& ui, const std::string& directory);

}  // namespace korvex::utilities
