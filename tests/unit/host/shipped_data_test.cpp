// Where the shipped files are found, and how the program reaches them
// through its drives.
#include "host/shipped_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fakes/fake_machine.h"
#include "host/posix_dos.h"

namespace korvex::host {
namespace {

// expected is relative to the temporary directory; empty means that no data directory is found.
struct PlaceCase {
  const char* name;
  bool beside;  // bin/data
  bool shared;  // share/korvex
  const char* expected;
};

TEST(ShippedData, BesideTheProgramFirstThenTheInstallsShare) {
  const PlaceCase cases[] = {
      {"build", true, false, "/bin/data"},
      {"install", false, true, "/share/korvex"},
      {"both", true, true, "/bin/data"},
      {"neither", false, false, ""},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::TempDir dir;
    dir.write_file("bin/korvex", "");
    if (c.beside) dir.write_file("bin/data/WELCOME.ZNQ", "");
    if (c.shared) dir.write_file("share/korvex/WELCOME.ZNQ", "");
    // The empty case is kept apart: joined to the temporary directory it would name that directory
    // instead of nothing.
    const std::string expected = c.expected[0] != 0 ? dir.path() + c.expected : "";
    EXPECT_EQ(shipped_data_dir_for(dir.path() + "/bin/korvex"), expected);
  }
}

TEST(ShippedData, AFileNamedDataIsNoDirectory) {
  fakes::TempDir dir;
  dir.write_file("bin/korvex", "");
  dir.write_file("bin/data", "not a directory");
  EXPECT_EQ(shipped_data_dir_for(dir.path() + "/bin/korvex"), "");
}

// The build puts data/ beside the program, with the welcome sample in it.
TEST(ShippedData, TheBuiltProgramFindsTheWelcomeSample) {
  const std::string data = shipped_data_dir_for(KORVEX_PROGRAM);
  // Stops here when nothing is found, since the path below would then point at the root of the
  // file system.
  ASSERT_FALSE(data.empty());
  EXPECT_GT(std::filesystem::file_size(data + "/WELCOME.ZNQ"), 1000u);
}

// Only a leading "@" in host is replaced; the drives are given the real path directly.
struct DosPathCase {
  const char* name;
  DriveMap drives;  // "@" stands for the temporary directory
  const char* host;
  const char* expected;
};

// With C at the root and D at the temporary directory, both reach @/Ship/Data, and D wins as the
// longer: D:\Ship\Data. A match must end at a whole name, so a drive at @/Sh does not reach
// @/Ship. Names holding a backslash or a colon give an empty result, as both characters have a
// meaning of their own in a DOS path.
TEST(DosPathOf, TheDriveWithTheLongestDirectoryNamesIt) {
  fakes::TempDir dir;
  dir.write_file("Ship/Data/WELCOME.ZNQ", "w");
  const std::string t = dir.path();
  // The temporary directory as drive C shows it when C is the root: /tmp/x becomes C:\tmp\x.
  std::string t_in_c = "C:" + t;
  std::replace(t_in_c.begin(), t_in_c.end(), '/', '\\');
  const DosPathCase cases[] = {
      {"only C at the root", {{'C', "/"}}, "/Ship/Data", "C:\\Ship\\Data"},
      {"the longer drive wins", {{'C', "/"}, {'D', t}}, "@/Ship/Data", "D:\\Ship\\Data"},
      {"a drive's own root", {{'D', t + "/Ship"}}, "@/Ship", "D:\\"},
      {"no drive reaches it", {{'D', t + "/Other"}}, "@/Ship/Data", ""},
      {"a name only starts alike", {{'D', t + "/Sh"}}, "@/Ship/Data", ""},
      {"dots are resolved", {{'D', t}}, "@/Ship/../Ship/./Data/", "D:\\Ship\\Data"},
      {"a backslash in a name", {{'C', "/"}}, "/odd\\name", ""},
      {"a colon in a name", {{'C', "/"}}, "/odd:name", ""},
      {"nothing", {{'C', "/"}}, "", ""},
  };
  for (const DosPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    PosixDos dos(c.drives, t);
    std::string host = c.host;
    if (host.rfind("@", 0) == 0) host = t + host.substr(1);
    EXPECT_EQ(dos.dos_path_of(host), c.expected);
  }
  // The DOS path leads back to the directory.
  PosixDos dos({{'C', "/"}}, t);
  // The mixed case of Ship and Data must survive both directions, since host names are compared
  // exactly.
  EXPECT_EQ(dos.dos_path_of(t + "/Ship/Data"), t_in_c + "\\Ship\\Data");
  EXPECT_EQ(dos.host_path(dos.dos_path_of(t + "/Ship/Data")), t + "/Ship/Data");
}

}  // namespace
}  // namespace korvex::host
