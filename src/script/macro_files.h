// The keyboard macros: the texts Alt-1 ... Alt-9 and Alt-0 send, read once at
// start from the files MACRO.1 ... MACRO.9 and MACRO.0 in the current
// directory.
//
// A macro file is taken when it is 1 to 4095 bytes long: its bytes with
// every line feed removed, and a carriage return added at the end when it
// holds none, so that a one-line file sends its line and Enter. The last
// character of the name chooses the key ("0" is Alt-0); a name that does not
// end in a digit fills no macro.
//
// Chosen here:
// - A macro file that is empty, or 4096 bytes or longer, is not read: its key
//   sends nothing, as when there is no file.
// - Every file matching MACRO.* is looked at, however many there are, so that
//   a pile of MACRO.BAK-like copies never keeps MACRO.1 from being read. When
//   several names end in the same digit (MACRO.1 and MACRO.11), the last in
//   directory order that can be read is the macro.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "ui/ui_context.h"

namespace korvex::script {

// Index 1-10 for Alt-1 ... Alt-9, Alt-0; element 0 is unused.
using MacroStrings = std::array<std::string, 11>;

inline constexpr size_t kLongestMacroFile = 4095;

// The macro a file's content gives: line feeds removed, a carriage return
// appended when there is none.
std::string macro_text(const std::string& content);

// The macro a file name fills: 1-9 for a name ending in "1"-"9", 10 for "0",
// 0 for none.
int macro_index(const std::string& file_name);

// Fills the macros from the MACRO.* files of the current directory; a macro
// without a file that can be taken is left as it is.
void load_macro_files(ui::UiContext& ui, MacroStrings& macros);

}  // namespace korvex::script
