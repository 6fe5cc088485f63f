// The character codes of script texts and the replacement they are expanded
// with.
//
// In the texts of WAIT, SAVE, ECHO, BLAST and PRINTF, "<CR>" stands for a
// carriage return and "<n>" (n from 1 to 255, in decimal without leading
// zeros) for the character with code n: "guest<13>" is guest and a carriage
// return, "<27>[0m" an escape sequence.
#pragma once

#include <string>
#include <string_view>

namespace korvex::script {

// Replaces the codes in the text. A text shorter than 3 characters or
// without "<" is left as it is. "<CR>" becomes "<13>" first, then the codes
// are replaced for n = 1, 2, ... 255 in turn (each with replace_all, so a
// replacement that completes another code of the same n is replaced too),
// until no "<" is left.
void expand_codes(std::string& text);

// Replaces the first occurrence of `find`, searching from the start, again
// and again until there is none. An empty text or an empty `find` changes
// nothing. A replacement at least as long as `find` could go on for ever
// (and with one that holds `find` it would): every occurrence in the text as
// it is given is then replaced once, from left to right.
void replace_all(std::string& text, std::string_view find, std::string_view replacement);

}  // namespace korvex::script
