// The characters that can follow ESC in a sequence, and the class of each:
// its 1-based position in the set, which decides how gathering goes on.
#pragma once

#include <cstdint>

namespace korvex::terminal {

// Classes 1-32 are final characters; the rest are named here.
constexpr int kClassNone = 0;
constexpr int kLastFinalClass = 32;
constexpr int kClassSeven = 39;
constexpr int kClassEight = 40;
constexpr int kClassEquals = 45;
constexpr int kClassOpenParen = 46;
constexpr int kClassCloseParen = 47;
constexpr int kClassEscape = 53;

int escape_class(uint8_t ch);

}  // namespace korvex::terminal
