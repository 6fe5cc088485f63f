// The characters that can follow ESC in a sequence, and the class of each:
// its 1-based position in the set, which decides how gathering goes on.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

namespace detail {

// In this order: the 32 final characters (the grave accent at 18, the space
// at 20), the digits 1-9 and 0, then ; ? = ( ) [ / { | } and ESC.
constexpr std::string_view kEscapeSet = "@ABCDdEFfHJKmnsre`a cuhlMPGXZV<>1234567890;?=()[/{|}\x1b";
static_assert(kEscapeSet.size() == 53);

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (size_t i = 0; i < kEscapeSet.size(); ++i) classes[uint8_t(kEscapeSet[i])] = uint8_t(i + 1);
  return classes;
}
inline constexpr std::array<uint8_t, 256> kClasses = make_classes();

static_assert(kClasses['`'] == 18 && kClasses[' '] == 20 && kClasses['>'] == 32);
static_assert(kClasses['7'] == 39 && kClasses['8'] == 40 && kClasses['='] == 45);
static_assert(kClasses['('] == 46 && kClasses[')'] == 47 && kClasses[27] == 53);

}  // namespace detail

inline int escape_class(uint8_t ch) {
  return detail::kClasses[ch];
}

}  // namespace korvex::terminal
