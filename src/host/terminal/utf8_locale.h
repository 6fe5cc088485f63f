// The character set the terminal is driven in.
#pragma once

namespace korvex::host {

// Takes the character type of the user's locale so that curses writes
// UTF-8; when that locale is not UTF-8 (unset in CI, or "C"), falls back to
// C.UTF-8. Only LC_CTYPE changes: number and date formats stay those of the
// C locale. Returns whether a UTF-8 character set is now in force.
bool use_utf8_locale();

}  // namespace korvex::host
