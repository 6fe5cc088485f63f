// Small text helpers of the script interpreter.
#pragma once

#include <string>

namespace korvex::script {

std::string upper_case(std::string text);
// Without the spaces at both ends (other blanks are kept).
std::string trim_spaces(const std::string& text);

}  // namespace korvex::script
