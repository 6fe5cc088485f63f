/*
 * Checks the conversions between numbers and text through tables of inputs and expected results,
 * with most of the weight on the edges: 16-bit overflow, signs, junk around the digits and empty
 * text.
 */
#include "ui/conversions.h"

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace korvex::ui {
namespace {

class Conversions : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  // Works on the machine inside fm, so fm must be declared first and thereby outlive it.
  drivers::Toolbox tb{fm.machine};
};

TEST_F(Conversions, NumberTexts) {
  EXPECT_EQ(long_to_text(tb, 0), "0");
  EXPECT_EQ(long_to_text(tb, 38400), "38400");
  EXPECT_EQ(long_to_text(tb, 4294967295u), "4294967295");
  EXPECT_EQ(int_to_text(tb, 0), "0");
  EXPECT_EQ(int_to_text(tb, 32767), "32767");
  // Sign-extended, then taken as unsigned.
  EXPECT_EQ(int_to_text(tb, -1), "4294967295");
}

TEST_F(Conversions, NumberTagPadsToThreeDigitsAndNeverCuts) {
  struct Case {
    int16_t value;
    const char* tag;
  };
  for (const Case& c : {Case{0, "000|"}, Case{7, "007|"}, Case{42, "042|"}, Case{123, "123|"},
                        Case{1234, "1234|"}, Case{20000, "20000|"}}) {
    EXPECT_EQ(number_tag(tb, c.value), c.tag) << c.value;
  }
}

TEST(HexToInt, ReadsHexadecimalText) {
  struct Case {
    const char* text;
    int16_t value;
  };
  // Junk is skipped while the value is still 0, so "0 0 1" gives 1, but "12G4" stops at 0x12. The
  // result is the low 16 bits read as signed, which makes 8000 come out as -32768.
  for (const Case& c : {
           Case{"3f8", 1016}, Case{"3F8", 1016},
           Case{"0X3F8", 0x3F8},  // the X comes before any non-zero digit
           Case{"  2e8", 0x2E8}, Case{"FFFF", -1}, Case{"8000", -32768}, Case{"7FFF", 32767},
           Case{"x", 0}, Case{"", 0}, Case{"   ", 0},
           Case{"12G4", 0x12},         // G ends the number once it has begun
           Case{"$$3E8h", 0x3E8},      // junk before the number is skipped
           Case{"0 0 1", 1},           // spaces are junk too while still 0
           Case{"123456789", 0x6789},  // more digits than 16 bits hold: the low 16
       }) {
    EXPECT_EQ(hex_to_int(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST_F(Conversions, ParseNumberGivesTheFirstDigitRun) {
  struct Case {
    const char* text;
    uint32_t value32;
    int16_t value16;
  };
  // The 16-bit result is 0 from 32767 up, while the 32-bit one keeps the full number. A minus sign
  // is not read: "x-12y34" gives 12.
  for (const Case& c : {
           Case{"Rate 38400", 38400, 0},
           Case{"no digits", 0, 0},
           Case{"", 0, 0},
           Case{"32766", 32766, 32766},
           Case{"32767", 32767, 0},
           Case{"x-12y34", 12, 12},
           Case{"4294967295", 4294967295u, 0},
       }) {
    // No case expects 99, so an output that is left unwritten fails.
    uint32_t value32 = 99;
    int16_t value16 = 99;
    parse_number(tb, c.text, value32, value16);
    EXPECT_EQ(value32, c.value32) << '"' << c.text << '"';
    EXPECT_EQ(value16, c.value16) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace korvex::ui
