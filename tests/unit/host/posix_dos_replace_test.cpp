/*
 * Checks the DOS layer's replace call, which renames a file over another, with a new fake machine
 * for each test or table case. Files are set up on the host side, replace is called with DOS
 * names, and then the directory contents and the recorded errors are compared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "host/posix_dos.h"

namespace korvex::host {
namespace {

TEST(PosixDosReplace, RenamesOverAnExistingFileKeepingItsHostSpelling) {
  fakes::FakeMachine fm;
  fm.dir.write_file("korvex.def", "old");
  fm.dir.write_file("NEW.TMP", "new");
  ASSERT_TRUE(fm.dos.replace("NEW.TMP", "KORVEX.DEF"));
  EXPECT_EQ(fm.dir.read_file("korvex.def"), "new");
  std::vector<std::string> names;
  // Lists the whole directory, so a leftover NEW.TMP or a second file spelled KORVEX.DEF fails the
  // comparison too.
  for (const auto& entry : std::filesystem::directory_iterator(fm.dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"korvex.def"});
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST(PosixDosReplace, MakesAMissingTargetWithTheNameAsWritten) {
  fakes::FakeMachine fm;
  fm.dir.write_file("a.tmp", "x");
  ASSERT_TRUE(fm.dos.replace("A.TMP", "Fresh.DAT"));
  EXPECT_EQ(fm.dir.read_file("Fresh.DAT"), "x");
}

TEST(PosixDosReplace, RefusesAndKeepsTheTargetWhenItCannot) {
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  const Case cases[] = {
      {"MISSING.TMP", "KEEP.DAT", 53},
      {"NEW.TMP", "DIR", 75},
      {"NEW.TMP", "NOWHERE\\KEEP.DAT", 76},
      {"NEW.TMP", "KEEP.DA*", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    fakes::FakeMachine fm;
    // Both files exist in each case, so a refusal must come from the names given, and KEEP.DAT can
    // be checked for its old content.
    fm.dir.write_file("KEEP.DAT", "keep");
    fm.dir.write_file("NEW.TMP", "new");
    ASSERT_EQ(::mkdir((fm.dir.path() + "/DIR").c_str(), 0755), 0);
    EXPECT_FALSE(fm.dos.replace(c.from, c.to));
    ASSERT_EQ(fm.errors.errors.size(), 1u);
    EXPECT_EQ(fm.errors.errors[0], c.error);
    EXPECT_EQ(fm.dir.read_file("KEEP.DAT"), "keep");
  }
}

}  // namespace
}  // namespace korvex::host
