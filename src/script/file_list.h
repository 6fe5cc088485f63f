// The names of the files that match a DOS pattern.
#pragma once

#include <string>
#include <vector>

#include "machine/dos.h"

namespace korvex::script {

// The names (without the directory part of the pattern) of the ordinary
// files matching the pattern ("MACRO.*", "C:\LOGS\*.TXT"), in directory
// order; directories and hidden files are not among them. A pattern whose
// directory does not exist matches nothing.
std::vector<std::string> list_files(machine::Dos& dos, const std::string& pattern);

}  // namespace korvex::script
