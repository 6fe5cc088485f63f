/*
 * Pins the rules for DOS file names on the host: wildcard matching, splitting a path, resolving
 * dots, comparing and sorting names, and packing time stamps. Splitting only cuts the text up and
 * keeps ".." as a name; joining then applies the dots to a base directory, so the two steps are
 * tested apart. The table-driven suites run one test for each case listed in their instantiation,
 * so a new rule is usually one more row.
 */
#include "host/dos_paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvex::host {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct; without it a failing case is printed as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.pattern << " vs " << c.name;
}

class PatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, Matches) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(matches_pattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

// A '?' may match nothing before a dot or at the end of the name, so "FILE?.TXT" takes "FILE.TXT"
// and "A?" takes "A", but "A?B" refuses "AB". The dot in "*.*" is likewise optional, which lets
// "README" through, while a '*' can also run across several dots.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, PatternTest,
    testing::Values(
        PatternCase{"*.*", "README", true}, PatternCase{"*.*", "FILE.TXT", true},
        PatternCase{"*.*", "archive.tar.gz", true}, PatternCase{"*", "a.b.c", true},
        PatternCase{"*.TXT", "readme.txt", true}, PatternCase{"*.TXT", "README", false},
        PatternCase{"*.TXT", "notes.txt.bak", false}, PatternCase{"FILE?.TXT", "FILE.TXT", true},
        PatternCase{"FILE?.TXT", "file1.txt", true}, PatternCase{"FILE?.TXT", "FILE12.TXT", false},
        PatternCase{"A?B", "AB", false}, PatternCase{"A?B", "AXB", true},
        PatternCase{"A?", "A", true}, PatternCase{"????????.???", "KORVX007.SPT", true},
        PatternCase{"????????.???", "README", true},
        PatternCase{"????????.???", "LONGERNAME.TXT", false},
        PatternCase{"KORVX*.SPT", "korvx007.spt", true},
        PatternCase{"TESTPATH.$$$", "testpath.$$$", true},
        PatternCase{"TESTPATH.$$$", "TESTPATH.$$", false},
        PatternCase{"MACRO.1", "MACRO.10", false}, PatternCase{"a**b***c", "aXXbYYc", true},
        PatternCase{"a*b*c", "aXXbYY", false}, PatternCase{"..", ".", false},
        PatternCase{"..", "..", true}, PatternCase{".", "..", false},
        PatternCase{"*.*", "..", true}, PatternCase{"", "x", false}, PatternCase{"x", "", false}));

// The second pattern needs 5000 letters and the name has 200, so it must fail. A matcher that
// retried each split for each star would not finish in practical time; there is no explicit time
// limit here, so such a regression shows up as a hang.
TEST(PatternTest, LongPatternsOfStarsStayCheap) {
  std::string stars(100000, '*');
  EXPECT_TRUE(matches_pattern(stars, "ANYTHING.TXT"));
  std::string alternating;
  for (int i = 0; i < 5000; ++i) alternating += "*a";
  EXPECT_FALSE(matches_pattern(alternating, std::string(200, 'a')));
}

struct SplitCase {
  const char* text;
  bool ok;
  char drive;
  bool from_root;
  std::vector<std::string> names;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.text;
}

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Splits) {
  const SplitCase& c = GetParam();
  DosPathParts parts;
  ASSERT_EQ(split_dos_path(c.text, parts), c.ok) << c.text;
  // The parts are compared only after a successful split; what a refused path leaves in them is
  // not specified here.
  if (!c.ok) return;
  EXPECT_EQ(parts.drive, c.drive) << c.text;
  EXPECT_EQ(parts.from_root, c.from_root) << c.text;
  EXPECT_EQ(parts.names, c.names) << c.text;
}

// The drive letter is raised to upper case, or is 0 when the path names none, while names keep
// their case. Both slashes separate, runs of them count as one, and blanks around the whole path
// are dropped. A drive that is no letter, a second colon or a control character refuses the path.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitTest,
    testing::Values(
        SplitCase{"C:\\HOME\\ANNA\\DL", true, 'C', true, {"HOME", "ANNA", "DL"}},
        SplitCase{"d:file.txt", true, 'D', false, {"file.txt"}},
        SplitCase{"\\TEMP", true, 0, true, {"TEMP"}},
        SplitCase{"DL/FILE.TXT", true, 0, false, {"DL", "FILE.TXT"}},
        SplitCase{"  C:\\X\\  ", true, 'C', true, {"X"}}, SplitCase{"C:", true, 'C', false, {}},
        SplitCase{"C:\\\\X\\\\..", true, 'C', true, {"X", ".."}}, SplitCase{"", true, 0, false, {}},
        SplitCase{"1:\\X", false, 0, false, {}}, SplitCase{"C:\\A:B", false, 0, false, {}},
        SplitCase{"C:\\A\tB", false, 0, false, {}}, SplitCase{"C:\\A\nB", false, 0, false, {}}));

// The limit of 255 applies to a single name, so the drive and separator in front don't count
// towards it.
TEST(SplitTest, RefusesNamesLongerThanTheHostAllows) {
  DosPathParts parts;
  EXPECT_TRUE(split_dos_path("C:\\" + std::string(255, 'A'), parts));
  EXPECT_FALSE(split_dos_path("C:\\" + std::string(256, 'A'), parts));
}

TEST(SplitTest, NotesATrailingSeparator) {
  DosPathParts parts;
  ASSERT_TRUE(split_dos_path("C:\\DL\\", parts));
  EXPECT_TRUE(parts.ends_in_separator);
  // The same parts are used again on purpose: the flag set by the first split must be cleared by
  // the second.
  ASSERT_TRUE(split_dos_path("C:\\DL", parts));
  EXPECT_FALSE(parts.ends_in_separator);
}

struct JoinCase {
  std::vector<std::string> base;
  std::vector<std::string> names;
  std::vector<std::string> joined;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.names.size() << " names";
}

class JoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, Joins) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(join_dos_names(c.base, c.names), c.joined);
}

// A ".." at the root stays at the root: from HOME, three of them followed by X give just X. A "."
// adds nothing.
INSTANTIATE_TEST_SUITE_P(Dots, JoinTest,
                         testing::Values(JoinCase{{"HOME", "ANNA"}, {"DL"}, {"HOME", "ANNA", "DL"}},
                                         JoinCase{{"HOME", "ANNA"}, {"..", "BOB"}, {"HOME", "BOB"}},
                                         JoinCase{{"HOME"}, {"..", "..", "..", "X"}, {"X"}},
                                         JoinCase{{}, {".."}, {}},
                                         JoinCase{{"A"}, {".", "B", "."}, {"A", "B"}}));

TEST(NameTest, ComparesLettersWithoutCaseOnly) {
  EXPECT_TRUE(same_name("Readme.TXT", "README.txt"));
  EXPECT_FALSE(same_name("README", "READMEX"));
  EXPECT_FALSE(same_name("A[", "a{"));  // '[' and '{' differ by the case bit but are no letters
}

// Case decides only between names that are otherwise equal: "FILE" comes before "file" because 'F'
// (0x46) is the smaller byte. This gives names differing only in case a fixed order.
TEST(NameTest, ListsWithoutCaseThenByBytes) {
  EXPECT_TRUE(listing_before("apple", "Banana"));
  EXPECT_TRUE(listing_before("FILE", "file"));
  EXPECT_FALSE(listing_before("file", "FILE"));
  EXPECT_TRUE(listing_before("A", "AB"));
}

// Seconds are stored in units of two, so 31 becomes 15 and the odd second is lost. Years count
// from 1980, which makes 2026 the value 46.
TEST(StampTest, PacksTimeAndDate) {
  DosStamp s = dos_stamp(2026, 12, 23, 13, 45, 31);
  EXPECT_EQ(s.time, 13 << 11 | 45 << 5 | 15);
  EXPECT_EQ(s.date, 46 << 9 | 12 << 5 | 23);
}

// Seven bits of year reach from 1980 to 2107. A date outside that range moves the whole stamp to
// the nearest end, time included: noon in 1970 becomes midnight on 1 January 1980, and 2200
// becomes 31 December 2107 at 23:59:58.
TEST(StampTest, ClampsToTheYearsDosCanHold) {
  DosStamp early = dos_stamp(1970, 1, 1, 12, 0, 0);
  EXPECT_EQ(early.date, 1 << 5 | 1);
  EXPECT_EQ(early.time, 0);
  DosStamp late = dos_stamp(2200, 6, 1, 0, 0, 0);
  EXPECT_EQ(late.date, 127 << 9 | 12 << 5 | 31);
  EXPECT_EQ(late.time, 23 << 11 | 59 << 5 | 29);
}

}  // namespace
}  // namespace korvex::host
