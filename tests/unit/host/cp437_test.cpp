/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, and the plain
 * ASCII fallback for each byte. A round trip over the codes 1 to 255 catches two codes that share
 * a glyph, and fixed samples pin the glyphs themselves, which a round trip alone would not.
 */
#include "host/terminal/cp437.h"

#include <gtest/gtest.h>

namespace korvex::host {
namespace {

// Code 0 is left out because it shows as a space, just as 32 does, so its glyph comes back as 32.
TEST(Cp437, EveryCodeButZeroComesBackFromItsGlyph) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(code))), uint8_t(code)) << code;
  }
}

TEST(Cp437, GlyphsOfTheTable) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  } cases[] = {
      {0, U' '},   {1, U'☺'},   {2, U'☻'},   {7, U'•'},   {8, U'◘'},   {10, U'◙'},
      {15, U'☼'},  {16, U'►'},  {20, U'¶'},  {21, U'§'},  {24, U'↑'},  {26, U'→'},
      {28, U'∟'},  {31, U'▼'},  {32, U' '},  {65, U'A'},  {126, U'~'}, {127, U'⌂'},
      {128, U'Ç'}, {130, U'é'}, {155, U'¢'}, {158, U'₧'}, {159, U'ƒ'}, {169, U'⌐'},
      {176, U'░'}, {179, U'│'}, {186, U'║'}, {187, U'╗'}, {188, U'╝'}, {196, U'─'},
      {200, U'╚'}, {201, U'╔'}, {205, U'═'}, {206, U'╬'}, {218, U'┌'}, {219, U'█'},
      {223, U'▀'}, {224, U'α'}, {225, U'ß'}, {230, U'µ'}, {236, U'∞'}, {244, U'⌠'},
      {249, U'∙'}, {250, U'·'}, {251, U'√'}, {252, U'ⁿ'}, {254, U'■'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.code), c.glyph) << int(c.code);
}

// Takes more than the table's own glyphs: control characters map to their own number, and β gives
// 225 although that code displays as ß. Characters without a code give an empty optional, as does
// 0x110000, one past the last Unicode code point.
TEST(Cp437, ReverseMapOfTypedCharacters) {
  struct Case {
    char32_t ch;
    std::optional<uint8_t> code;
  } cases[] = {
      {U' ', 32},     {U'a', 'a'},
      {U'\x1b', 27},  {U'\0', 0},
      {U'\x7f', 127}, {U'é', 130},
      {U'ü', 129},    {U'Ñ', 165},
      {U'β', 225},    {U'☺', 1},
      {U'€', {}},     {U'Ā', {}},
      {U'😀', {}},     {char32_t(0x110000), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_to_cp437(c.ch), c.code) << uint32_t(c.ch);
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    char c = cp437_to_ascii(uint8_t(code));
    // The range ends before 0x7F because DEL is a control character.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
  }
  EXPECT_EQ(cp437_to_ascii('M'), 'M');
  EXPECT_EQ(cp437_to_ascii(201), '+');
  EXPECT_EQ(cp437_to_ascii(205), '-');
  EXPECT_EQ(cp437_to_ascii(186), '|');
  EXPECT_EQ(cp437_to_ascii(219), '#');
  EXPECT_EQ(cp437_to_ascii(130), '?');
}

}  // namespace
}  // namespace korvex::host
