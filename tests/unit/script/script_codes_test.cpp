/*
 * Table tests for two functions that rewrite a string in place: one turns codes in angle brackets
 * into bytes, the other replaces each occurrence of a text. Both may look again at what a
 * replacement has produced, and many of the rows are there to fix exactly when that happens.
 */
#include "script/script_codes.h"

#include <gtest/gtest.h>

namespace korvex::script {
namespace {

struct CodeCase {
  std::string text;
  std::string expanded;
};

class ExpandCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ExpandCodes, Expands) {
  // A copy, since the parameter is const and expand_codes changes its argument.
  std::string text = GetParam().text;
  expand_codes(text);
  EXPECT_EQ(text, GetParam().expanded);
}

// A number counts only from 1 to 255, without blanks or leading zeros, and CR only in capitals;
// anything else stays as it stands. In "<<60>60>" the inner code becomes "<", giving "<<60>",
// whose own code then leaves "<<".
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandCodes,
    ::testing::Values(CodeCase{"guest<13>", "guest\r"}, CodeCase{"<CR>", "\r"},
                      CodeCase{"a<CR>b<CR>", "a\rb\r"}, CodeCase{"<cr>", "<cr>"},
                      CodeCase{"<27>[0m", "\x1b[0m"}, CodeCase{"<10><13>", "\n\r"},
                      CodeCase{"<1>", "\x01"}, CodeCase{"<255>", "\xff"},
                      CodeCase{"<256>", "<256>"}, CodeCase{"<0>", "<0>"},
                      CodeCase{"<013>", "<013>"}, CodeCase{"< 13>", "< 13>"}, CodeCase{"<1", "<1"},
                      CodeCase{"<>", "<>"}, CodeCase{"", ""}, CodeCase{"no codes", "no codes"},
                      CodeCase{"a<b>c", "a<b>c"}, CodeCase{"<<13>>", "<\r>"},
                      // "<60>" is "<" itself: what it completes is replaced in turn.
                      CodeCase{"<60>", "<"}, CodeCase{"<<60>60>", "<<"},
                      CodeCase{"<6<50>>", ">"},  // <50> is "2", then <62> is ">"
                      CodeCase{"<<CR>", "<\r"}, CodeCase{"x<65>y<66>", "xAyB"}));

// Each "<60>" leaves a "<" directly before the next code, so 3000 possible openings pile up. Going
// back to the start of the line after each code would make the work grow with the square of its
// length.
TEST(ExpandCodesTest, ALongLineOfCodesExpandsQuickly) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "<13><60>";
  expand_codes(text);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "\r<";
  EXPECT_EQ(text, expected);
}

struct ReplaceCase {
  std::string text, find, replacement, result;
};

class ReplaceAll : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAll, Replaces) {
  const ReplaceCase& c = GetParam();
  std::string text = c.text;
  replace_all(text, c.find, c.replacement);
  EXPECT_EQ(text, c.result);
}

// Shorter replacements can form a new match with the text before them: "aaab" goes to "aab", "ab"
// and then "b". Searching again with "a" to "aa" would never end, hence the single pass for
// replacements that do not shrink the text. An empty search text changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceAll,
    ::testing::Values(ReplaceCase{"", "a", "b", ""}, ReplaceCase{"abc", "", "x", "abc"},
                      ReplaceCase{"aXbXc", "X", "", "abc"}, ReplaceCase{"abab", "ab", "c", "cc"},
                      // Searched again from the start after each replacement.
                      ReplaceCase{"aaab", "ab", "b", "b"}, ReplaceCase{"xaabby", "ab", "", "xy"},
                      ReplaceCase{"nothing", "z", "y", "nothing"},
                      // Replacements as long or longer: each occurrence once.
                      ReplaceCase{"aXa", "a", "aa", "aaXaa"}, ReplaceCase{"ab", "ab", "ba", "ba"},
                      ReplaceCase{"x<CR><CR>", "<CR>", "<13>", "x<13><13>"}));

}  // namespace
}  // namespace korvex::script
