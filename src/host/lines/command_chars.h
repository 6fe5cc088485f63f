// Characters as the command interpreter reads them: letters without case,
// digits of the ASCII set only (whatever the locale says).
#pragma once

namespace korvex::host {

inline char command_upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
inline bool command_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace korvex::host
