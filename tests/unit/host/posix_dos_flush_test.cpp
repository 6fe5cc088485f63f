/*
 * Flushes files through the DOS layer of a fake machine, checking that each open mode accepts it
 * without an error or a change to the contents, and that an unopened number is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "host/posix_dos.h"

namespace korvex::host {
namespace {

using machine::FileMode;

TEST(PosixDosFlush, FlushesAFileInEveryModeItCanBeOpenedIn) {
  fakes::FakeMachine fm;
  fm.dir.write_file("OLD.TXT", "old");
  // Output has to come first: it creates NEW.TXT with the "new" that the later modes open and must
  // leave alone.
  for (const FileMode mode :
       {FileMode::Output, FileMode::Append, FileMode::Random, FileMode::Binary, FileMode::Input}) {
    const machine::FileHandle file =
        fm.dos.open(mode == FileMode::Input ? "OLD.TXT" : "NEW.TXT", mode);
    ASSERT_NE(file, 0);
    if (mode == FileMode::Output) {
      EXPECT_TRUE(fm.dos.write(file, "new"));
    }
    EXPECT_TRUE(fm.dos.flush(file));
    fm.dos.close(file);
  }
  EXPECT_EQ(fm.dir.read_file("NEW.TXT"), "new");
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST(PosixDosFlush, AFileNumberThatIsNotOpenIsError52) {
  fakes::FakeMachine fm;
  EXPECT_FALSE(fm.dos.flush(7));
  EXPECT_EQ(fm.errors.errors, std::vector<int>{52});
}

}  // namespace
}  // namespace korvex::host
