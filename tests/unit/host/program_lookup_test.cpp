/*
 * Checks how a program is picked from the name the user gives: the name is cut to a stem, the stem
 * is looked up in a directory, and a file found in the user's own directory must also pass the
 * refusal rules. The name and refusal rules are tested on plain values; the lookups run on real
 * files with exact modes in a temporary directory. The last test joins both halves, with a refused
 * user's file giving way to a bundled one. Throughout, an empty path means nothing was found and
 * an empty refusal means no objection.
 */
#include "host/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace korvex::host {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of its statement, so the content is written before
// the mode changes. The chmod is needed because a new file gets no execute bits from the stream,
// and because the umask would otherwise strip the group and world write bits that some cases rely
// on.
void write_file(const fs::path& path, mode_t mode) {
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n";
  chmod(path.c_str(), mode);
}

// Both slash and backslash end a directory part, whatever the host. Only a final .com or .exe is
// cut, in any case, so DSZ.TXT keeps its extension. A name that is nothing but .exe stays whole
// rather than becoming an empty stem.
TEST(ProgramStem, TheLastNameInLowerCaseWithoutComOrExe) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"C:\\TERM\\GSZ.EXE", "gsz"},
      {"/term/gsz.exe", "gsz"},
      {"KSEAL.EXE", "kseal"},
      {"QZ7", "qz7"},
      {"dsz.Com", "dsz"},
      {"DSZ.TXT", "dsz.txt"},
      {".exe", ".exe"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(program_stem(c.name), c.stem) << c.name;
}

TEST(DriverRefusal, OnlyAFileNoTransferCouldHaveWrittenMayRun) {
  constexpr uid_t kUser = 1000;
  // Filled by position: swapping flags in DriverFile would still compile but change this baseline.
  // The one false flag is link.
  const DriverFile good{true, false, true, kUser, S_IFREG | 0755};
  struct Case {
    const char* what;
    DriverFile file;
    bool in_run_dir;
    const char* refusal;  // empty: it may run
  };
  // Works on a copy, so each row departs from the accepted file in its own way only and no change
  // leaks into the next row.
  auto with = [&](auto change) {
    DriverFile f = good;
    change(f);
    return f;
  };
  // The link row sets link and clears regular together, yet expects the link message, so the link
  // check must come before the regular-file check. The write rows add one bit each to 0755: 0775
  // adds 020 for the group, 0757 adds 002 for the world.
  const Case cases[] = {
      {"the user's own", good, false, ""},
      {"root's", with([](DriverFile& f) { f.owner = 0; }), false, ""},
      {"owner only", with([](DriverFile& f) { f.mode = S_IFREG | 0700; }), false, ""},
      {"where downloads go", good, true, "received files are stored in its directory"},
      {"another user's", with([](DriverFile& f) { f.owner = 2000; }), false,
       "it belongs to another user"},
      {"group-writable", with([](DriverFile& f) { f.mode = S_IFREG | 0775; }), false,
       "others may write to it"},
      {"world-writable", with([](DriverFile& f) { f.mode = S_IFREG | 0757; }), false,
       "others may write to it"},
      {"set-user-id", with([](DriverFile& f) { f.mode = S_IFREG | 04755; }), false,
       "it is set-user-id or set-group-id"},
      {"set-group-id", with([](DriverFile& f) { f.mode = S_IFREG | 02755; }), false,
       "it is set-user-id or set-group-id"},
      {"a link", with([](DriverFile& f) { f.link = true, f.regular = false; }), false,
       "it is a symbolic link"},
      {"a directory", with([](DriverFile& f) { f.regular = false, f.mode = S_IFDIR | 0755; }),
       false, "it is not a regular file"},
      {"not runnable", with([](DriverFile& f) { f.runnable = false; }), false, "it cannot be run"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(driver_refusal(c.file, c.in_run_dir, kUser), c.refusal) << c.what;
}

TEST(SameDirectory, ComparesTheDirectoriesNotTheirSpelling) {
  fakes::TempDir dir;
  const std::string a = dir.path() + "/a", b = dir.path() + "/b";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::create_directory_symlink(a, dir.path() + "/to_a");
  EXPECT_TRUE(same_directory(a, a + "/."));
  EXPECT_TRUE(same_directory(a, dir.path() + "/b/../a"));
  EXPECT_TRUE(same_directory(a, dir.path() + "/to_a"));
  EXPECT_FALSE(same_directory(a, b));
  // A path that cannot be resolved equals nothing, and the answer is false rather than an
  // exception.
  EXPECT_FALSE(same_directory(a, dir.path() + "/missing"));
  EXPECT_FALSE(same_directory(a, ""));
}

TEST(CompanionProgram, OnlyFromTheInstallDirectory) {
  fakes::TempDir dir;
  const std::string term = dir.path() + "/term", install = dir.path() + "/bin";
  fs::create_directories(term);
  fs::create_directories(install);
  // Runnable decoys beside the name as typed. If the directory part of the name were used for the
  // lookup, these would be found and the expected paths below would not match.
  for (const char* planted : {"kseal", "KSEAL.EXE", "kunseal", "QZ7", "qz7", "dsz"}) {
    write_file(term + "/" + planted, 0755);
  }
  write_file(install + "/kseal", 0755);
  write_file(install + "/qz7", 0755);
  write_file(install + "/dsz", 0755);
  // A runnable kunseal sits in term, so the empty result expected for it also shows that there is
  // no falling back to that directory.
  write_file(install + "/kunseal", 0644);  // cannot run
  // The target is relative and resolves inside install. A link is accepted here, while a link
  // among the user's own drivers is refused.
  fs::create_symlink("dsz", install + "/gsz");
  const struct {
    std::string name;
    std::string install;
    std::string found;
  } cases[] = {
      {term + "/KSEAL.EXE", install, install + "/kseal"},
      {"KSEAL.EXE", install, install + "/kseal"},
      {term + "/QZ7", install, install + "/qz7"},
      {"C:\\TERM\\GSZ", install, install + "/gsz"},
      {term + "/KUNSEAL.EXE", install, ""},
      {term + "/kseal", "", ""},
      {term + "/keygen", install, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(companion_program(c.name, c.install), c.found) << c.name;
}

// A start directory holding the user's driver files, and a run directory.
class UserDriverTest : public testing::Test {
 protected:
  // Runs before each test on a fresh fixture, so files never carry over between tests. The dl
  // directory must exist for the dl/../term spelling to resolve.
  void SetUp() override {
    term = dir.path() + "/term";
    fs::create_directories(term);
    fs::create_directories(dir.path() + "/dl");
  }
  fakes::TempDir dir;
  std::string term;
};

TEST_F(UserDriverTest, TheFileAndWhyItMayNotRun) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, mode_t>> files;
    const char* run_dir;  // below the temporary directory
    const char* found;    // below term; empty: none
    const char* refusal;  // empty: it may run
  };
  // The order is no extension, then .com, then .exe, in any case, and the result keeps the
  // spelling on disk: Gsz.Exe beside GSZ.COM gives GSZ.COM. A run directory that is missing counts
  // as the driver's own, so the doubt leads to refusal. With no match both path and refusal are
  // empty, so the path has to be checked as well.
  const Case cases[] = {
      {"runnable, elsewhere", {{"GSZ.EXE", 0755}}, "dl", "GSZ.EXE", ""},
      {"owner only", {{"gsz", 0700}}, "dl", "gsz", ""},
      {"no extension first", {{"GSZ.EXE", 0755}, {"gsz", 0755}}, "dl", "gsz", ""},
      {".com before .exe", {{"Gsz.Exe", 0755}, {"GSZ.COM", 0755}}, "dl", "GSZ.COM", ""},
      {"downloads beside it",
       {{"gsz", 0755}},
       "term/.",
       "gsz",
       "received files are stored in its directory"},
      {"downloads beside it, by a link",
       {{"gsz", 0755}},
       "to_term",
       "gsz",
       "received files are stored in its directory"},
      {"downloads beside it, another spelling",
       {{"gsz", 0755}},
       "dl/../term",
       "gsz",
       "received files are stored in its directory"},
      {"a run directory that is not there",
       {{"gsz", 0755}},
       "gone",
       "gsz",
       "received files are stored in its directory"},
      {"group-writable", {{"GSZ.EXE", 0775}}, "dl", "GSZ.EXE", "others may write to it"},
      {"world-writable", {{"GSZ.EXE", 0757}}, "dl", "GSZ.EXE", "others may write to it"},
      {"set-user-id", {{"gsz", 04755}}, "dl", "gsz", "it is set-user-id or set-group-id"},
      {"set-group-id", {{"gsz", 02755}}, "dl", "gsz", "it is set-user-id or set-group-id"},
      {"not runnable", {{"gsz", 0644}}, "dl", "gsz", "it cannot be run"},
      {"another extension", {{"gsz.txt", 0755}}, "dl", "", ""},
      {"none", {}, "dl", "", ""},
  };
  fs::create_directory_symlink(term, dir.path() + "/to_term");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share term. A gsz left from one case would win over the GSZ.EXE of a later one.
    for (const auto& entry : fs::directory_iterator(term)) fs::remove_all(entry.path());
    for (const auto& [name, mode] : c.files) write_file(term + "/" + name, mode);
    const UserDriver driver = find_user_driver(term + "/GSZ", dir.path() + "/" + c.run_dir);
    EXPECT_EQ(driver.path, *c.found ? term + "/" + c.found : "");
    EXPECT_EQ(driver.refusal, c.refusal);
  }
}

TEST_F(UserDriverTest, ALinkADirectoryOrAnotherUsersFileIsRefused) {
  // The target would pass every check by itself, so the refusal can only come from the link.
  write_file(dir.path() + "/real", 0755);
  fs::create_symlink(dir.path() + "/real", term + "/gsz");
  EXPECT_EQ(find_user_driver(term + "/GSZ", dir.path() + "/dl").refusal, "it is a symbolic link");
  fs::remove(term + "/gsz");
  fs::create_directory(term + "/gsz");
  EXPECT_EQ(find_user_driver(term + "/GSZ", dir.path() + "/dl").refusal,
            "it is not a regular file");
  fs::remove(term + "/gsz");
  // Placed after the link and directory checks, so those still run for an ordinary user.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  write_file(term + "/gsz", 0755);
  ASSERT_EQ(chown((term + "/gsz").c_str(), 12345, 12345), 0);
  EXPECT_EQ(find_user_driver(term + "/GSZ", dir.path() + "/dl").refusal,
            "it belongs to another user");
}

// The search goes from the user's file to the bundled gsz, then to the bundled dsz. A user's file
// that is refused is reported through the last argument even when nothing bundled can replace it.
TEST_F(UserDriverTest, TheBundledDriverRunsWhenTheUsersMayNot) {
  const std::string install = dir.path() + "/bin", only_dsz = dir.path() + "/bin2";
  fs::create_directories(install);
  fs::create_directories(only_dsz);
  write_file(install + "/dsz", 0755);
  fs::create_symlink("dsz", install + "/gsz");
  write_file(only_dsz + "/dsz", 0755);
  const std::string dl = dir.path() + "/dl";
  struct Case {
    const char* what;
    mode_t mode;  // of the user's GSZ.EXE; 0: none
    std::string run_dir;
    std::string install;
    std::string runs;
    std::string passed_over;
  };
  // Mode 0777 is refused for its write bits, 0777 & 022 being 022. The row with term as run
  // directory keeps 0755, so there only the place of the file is at fault.
  const Case cases[] = {
      {"the user's", 0755, dl, install, term + "/GSZ.EXE", ""},
      {"none of the user's", 0, dl, install, install + "/gsz", ""},
      {"the user's may not", 0777, dl, install, install + "/gsz", term + "/GSZ.EXE"},
      {"downloads beside it", 0755, term, install, install + "/gsz", term + "/GSZ.EXE"},
      {"the other bundled name", 0777, dl, only_dsz, only_dsz + "/dsz", term + "/GSZ.EXE"},
      {"nothing bundled", 0777, dl, dir.path() + "/none", "", term + "/GSZ.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a file that is not there is no error, which the first pass and the one after the
    // mode 0 row depend on.
    fs::remove(term + "/GSZ.EXE");
    if (c.mode != 0) write_file(term + "/GSZ.EXE", c.mode);
    // Declared inside the loop so that a path reported for one case cannot pass for the result of
    // the next.
    UserDriver passed_over;
    EXPECT_EQ(protocol_driver(term + "/GSZ", c.run_dir, c.install, &passed_over), c.runs);
    EXPECT_EQ(passed_over.path, c.passed_over);
    EXPECT_EQ(passed_over.refusal.empty(), c.passed_over.empty());
  }
}

}  // namespace
}  // namespace korvex::host
