/*
 * Checks the Toolbox helpers that parse numbers from text, write them into fixed fields, divide
 * multi-limb numbers in place and copy 32-bit values. The caller owns the buffers, so the tests
 * look at the places that must stay untouched as well as at the results.
 */
#include <gtest/gtest.h>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"

namespace korvex::drivers {
namespace {

class ToolboxNumbers : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  Toolbox tb{fm.machine};
};

TEST_F(ToolboxNumbers, NumberList) {
  struct Case {
    std::string text;
    std::vector<int16_t> stored;
  };
  // Zeros at the end are not counted, so "5;0" stores one number and "0" none, while the gap in
  // "12;;3" stays as a 0 because a number follows it. Characters other than digits and semicolons
  // are passed over: "1?2" reads as 12.
  for (const Case& c :
       {Case{"12;;3", {12, 0, 3}}, Case{"5;0", {5}}, Case{"0", {}}, Case{"7;", {7}}, Case{"", {}},
        Case{"1?2", {12}}, Case{"[2;33;44m", {2, 33, 44}}, Case{"255;256", {255}}}) {
    std::array<int16_t, 20> list{};
    int n = tb.parse_number_list(list, c.text, int(c.text.size()));
    ASSERT_EQ(n, int(c.stored.size())) << c.text;
    for (int i = 0; i < n; ++i) EXPECT_EQ(list[i], c.stored[i]) << c.text << " #" << i;
  }
}

TEST_F(ToolboxNumbers, NumberListNeverWritesPastTheArray) {
  std::string many;
  for (int i = 0; i < 30; ++i) many += "9;";
  std::array<int16_t, 22> guarded{};
  // Thirty numbers are offered to a span of 20; the two places behind it hold a marker that an
  // overrun would replace.
  guarded[20] = guarded[21] = 77;
  EXPECT_EQ(tb.parse_number_list(std::span(guarded).first(20), many, int(many.size())), 20);
  EXPECT_EQ(guarded[20], 77);
  EXPECT_EQ(guarded[21], 77);
}

TEST_F(ToolboxNumbers, FirstNumber) {
  // Parsing skips to the first digit and ends at the next character that is not one, so the minus
  // sign has no effect and the 7 is not reached.
  EXPECT_EQ(tb.parse_first_number(8, "abc-42x7"), 42u);
  EXPECT_EQ(tb.parse_first_number(4, "none"), 0u);
  EXPECT_EQ(tb.parse_first_number(2, "12345"), 12u);  // only the given length
  EXPECT_EQ(tb.parse_first_number(0, "9"), 0u);
  EXPECT_EQ(tb.parse_first_number(11, "4294967296"), 0u);  // modulo 2^32
}

TEST_F(ToolboxNumbers, FormatFields) {
  struct Case {
    uint32_t value;
    bool hex;
    std::string field;
  };
  // Digits are right-aligned in a field of ten, which the largest 32-bit value fills completely in
  // decimal. Zero still writes one digit.
  for (const Case& c : {Case{0, true, "         0"}, Case{0x3F8, true, "       3F8"},
                        Case{0xFFFFFFFF, true, "  FFFFFFFF"}, Case{0, false, "         0"},
                        Case{4294967295u, false, "4294967295"}, Case{57600, false, "     57600"}}) {
    std::string field(10, ' ');
    if (c.hex) {
      tb.format_hex(c.value, field);
    } else {
      tb.format_decimal(c.value, field);
    }
    EXPECT_EQ(field, c.field);
  }
  std::string marked = "##########";
  tb.format_decimal(42, marked);
  EXPECT_EQ(marked, "########42");  // positions to the left are untouched
  EXPECT_EQ(tb.hex_text(31), "1F");
  EXPECT_EQ(tb.hex_text(0), "0");
}

TEST_F(ToolboxNumbers, MultiLimbDivision) {
  // 0x0001'0002'0003 in 16-bit limbs (least significant first) divided by 7.
  std::vector<uint32_t> limbs{3, 2, 1};
  const uint64_t number = 0x000100020003ull;
  // Division runs from the top limb down, each remainder carried into the next: 1 gives 0
  // remainder 1, 65538 gives 9362 remainder 4, and 262147 gives 37449 remainder 4. The limbs
  // become {37449, 9362, 0} and 4 is returned.
  EXPECT_EQ(tb.bignum_div_small(limbs, 7, 65536), number % 7);
  const uint64_t quotient = number / 7;
  EXPECT_EQ(limbs[0], quotient & 0xFFFF);
  EXPECT_EQ(limbs[1], (quotient >> 16) & 0xFFFF);
  EXPECT_EQ(limbs[2], quotient >> 32);

  std::vector<uint32_t> unchanged{5};
  // A zero divisor returns 0 and leaves the limbs as they were.
  EXPECT_EQ(tb.bignum_div_small(unchanged, 0, 65536), 0u);
  EXPECT_EQ(unchanged[0], 5u);
}

TEST_F(ToolboxNumbers, CopyLongs) {
  uint32_t from[3] = {1, 2, 3};
  uint32_t to[3] = {9, 9, 9};
  tb.copy_longs(from, to, 0);
  EXPECT_EQ(to[0], 9u);
  // The count is in 32-bit elements, not bytes, so the third element keeps its 9.
  tb.copy_longs(from, to, 2);
  EXPECT_EQ(to[0], 1u);
  EXPECT_EQ(to[1], 2u);
  EXPECT_EQ(to[2], 9u);
}

}  // namespace
}  // namespace korvex::drivers
