/*
 * Returns changed copies of script text; a text of nothing but spaces trims to an empty one.
 */
#include "script/script_text.h"

#include <cctype>

namespace korvex::script {

std::string upper_case(std::string text) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
  // accept.
  for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
  return text;
}

std::string trim_spaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace korvex::script
