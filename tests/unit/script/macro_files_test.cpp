/*
 * Checks how macro files become the strings sent by the macro keys, from finding the files to the
 * cleaned text. Directory listing gives the names, the last character of a name picks the key, and
 * the file's text is stripped of line feeds and closed with a carriage return. The file tests
 * write into the rig's temporary directory, load from it, and look at both the strings and the
 * list of reported errors.
 */
#include "script/macro_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "script/file_list.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::script {
namespace {

// Line feeds are removed, not turned into carriage returns, so "a\nb\nc" runs together as "abc".
// One carriage return anywhere is enough to stop another being added, even when the text does not
// end with it.
TEST(MacroText, LineFeedsGoAndACarriageReturnIsAddedWhenThereIsNone) {
  EXPECT_EQ(macro_text("hello"), "hello\r");
  EXPECT_EQ(macro_text("hello\n"), "hello\r");
  EXPECT_EQ(macro_text("one\r\ntwo\r\n"), "one\rtwo\r");
  EXPECT_EQ(macro_text("no end\rhere"), "no end\rhere");
  EXPECT_EQ(macro_text("a\nb\nc"), "abc\r");
  EXPECT_EQ(macro_text("\n"), "\r");
  // The lengths are given because the text starts with a NUL, at which a plain literal would end:
  // five bytes go in, six come out.
  EXPECT_EQ(macro_text(std::string("\0\x1b[A\xff", 5)), std::string("\0\x1b[A\xff\r", 6));
}

// Digit 0 means key 10, which leaves a result of 0 free to say that the name belongs to no key.
TEST(MacroIndex, TheLastDigitChoosesTheKey) {
  EXPECT_EQ(macro_index("MACRO.1"), 1);
  EXPECT_EQ(macro_index("MACRO.9"), 9);
  EXPECT_EQ(macro_index("MACRO.0"), 10);
  EXPECT_EQ(macro_index("macro.21"), 1);
  EXPECT_EQ(macro_index("MACRO.TXT"), 0);
  EXPECT_EQ(macro_index("MACRO."), 0);
  EXPECT_EQ(macro_index(""), 0);
}

class MacroFilesTest : public ::testing::Test, public ui::UiRig {
 protected:
  // Starts from fresh strings, so an empty entry afterwards means that no file filled that key.
  MacroStrings load() {
    MacroStrings macros;
    load_macro_files(ui, macros);
    return macros;
  }
};

TEST_F(MacroFilesTest, EachDigitFillsItsKey) {
  fm.dir.write_file("MACRO.1", "one\r\n");
  fm.dir.write_file("MACRO.5", "five");
  fm.dir.write_file("MACRO.0", "ten\r");
  const MacroStrings m = load();
  EXPECT_EQ(m[1], "one\r");
  EXPECT_EQ(m[5], "five\r");
  EXPECT_EQ(m[10], "ten\r");
  for (int i : {0, 2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(m[size_t(i)], "") << i;
  EXPECT_TRUE(fm.errors.errors.empty());
}

// The limit is on the file's size, before the carriage return is added: 4095 bytes are taken and
// give a string of 4096. Files that are empty or too long are passed over without an error.
TEST_F(MacroFilesTest, SizesFromOneTo4095BytesAreRead) {
  fm.dir.write_file("MACRO.1", "x");
  fm.dir.write_file("MACRO.2", std::string(4095, 'y'));
  fm.dir.write_file("MACRO.3", "");
  fm.dir.write_file("MACRO.4", std::string(4096, 'z'));
  fm.dir.write_file("MACRO.5", std::string(100000, 'w'));
  const MacroStrings m = load();
  EXPECT_EQ(m[1], "x\r");
  EXPECT_EQ(m[2], std::string(4095, 'y') + "\r");
  EXPECT_EQ(m[3], "");  // an empty file: the key sends nothing
  EXPECT_EQ(m[4], "");  // too long: the same
  EXPECT_EQ(m[5], "");
  EXPECT_TRUE(fm.errors.errors.empty());
}

// load() starts with empty strings and could not tell a key that was skipped from one that was
// cleared, so this test sets a value first.
TEST_F(MacroFilesTest, AMacroThatCannotBeTakenLeavesTheKeyAsItWas) {
  fm.dir.write_file("MACRO.3", "");
  MacroStrings m;
  m[3] = "before";
  load_macro_files(ui, m);
  EXPECT_EQ(m[3], "before");
}

TEST_F(MacroFilesTest, NamesMatchInAnyCaseAndOthersFillNothing) {
  fm.dir.write_file("macro.2", "lower");
  fm.dir.write_file("MACRO.TXT", "notes");
  fm.dir.write_file("MACROS.1", "not a macro file");
  fm.dir.write_file("MACRO", "no extension");
  // A directory with a fitting name must be passed over without a reported error.
  std::filesystem::create_directory(fm.dir.path() + "/MACRO.7");
  const MacroStrings m = load();
  EXPECT_EQ(m[2], "lower\r");
  EXPECT_EQ(m[1], "");
  EXPECT_EQ(m[7], "");
  EXPECT_TRUE(fm.errors.errors.empty());
}

// The thirty names end in X and fill no key. MACRO.ZZ9 sorts after them, so key 9 is filled only
// if the search goes past the first twenty.
TEST_F(MacroFilesTest, MoreThanTwentyFilesAreAllLookedAt) {
  for (int i = 0; i < 30; ++i) fm.dir.write_file("MACRO.A" + std::to_string(100 + i) + "X", "b");
  fm.dir.write_file("MACRO.ZZ9", "nine");
  ASSERT_GT(list_files(fm.dos, "MACRO.*").size(), 20u);
  EXPECT_EQ(load()[9], "nine\r");
}

// All three names end in 1 and so compete for key 1. Each file taken overwrites the one before,
// which makes the result depend on the order of the listing; the assertion on the names pins that
// order first.
TEST_F(MacroFilesTest, OfNamesEndingInTheSameDigitTheLastInDirectoryOrderCounts) {
  fm.dir.write_file("MACRO.1", "first");
  fm.dir.write_file("MACRO.11", "second");
  fm.dir.write_file("MACRO.21", "");  // cannot be taken: the one before stays
  const std::vector<std::string> names = list_files(fm.dos, "MACRO.*");
  ASSERT_EQ(names, (std::vector<std::string>{"MACRO.1", "MACRO.11", "MACRO.21"}));
  EXPECT_EQ(load()[1], "second\r");
}

TEST_F(MacroFilesTest, NoMacroFilesLeaveEveryKeyEmpty) {
  const MacroStrings m = load();
  for (const std::string& macro : m) EXPECT_EQ(macro, "");
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(MacroFilesTest, AnUnreadableFileIsReportedAndTheOthersAreRead) {
  fm.dir.write_file("MACRO.1", "secret");
  fm.dir.write_file("MACRO.2", "two");
  std::filesystem::permissions(fm.dir.path() + "/MACRO.1", std::filesystem::perms::none);
  // Permission bits do not stop root, so the error expected below would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const MacroStrings m = load();
  EXPECT_EQ(m[1], "");
  EXPECT_EQ(m[2], "two\r");
  EXPECT_EQ(fm.errors.errors, std::vector<int>{machine::kPermissionDenied});
}

// B.TXT is written first but listed second. With a directory in the pattern the names still come
// back bare, and a missing directory gives an empty list.
TEST(ListFiles, NamesInDirectoryOrderWithoutDirectories) {
  ui::UiRig rig;
  rig.fm.dir.write_file("B.TXT", "b");
  rig.fm.dir.write_file("A.TXT", "a");
  rig.fm.dir.write_file("SUB/C.TXT", "c");
  rig.fm.dir.write_file("D.DOC", "d");
  EXPECT_EQ(list_files(rig.fm.dos, "*.TXT"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(list_files(rig.fm.dos, "SUB\\*.*"), std::vector<std::string>{"C.TXT"});
  EXPECT_TRUE(list_files(rig.fm.dos, "NONE\\*.*").empty());
  EXPECT_TRUE(list_files(rig.fm.dos, "*.XYZ").empty());
}

}  // namespace
}  // namespace korvex::script
