/*
 * Checks how key files are overwritten and removed, at three levels: wipe_file on a single path,
 * the process-wide list that wipe_held_secret_files works through, and the DOS layer, which puts a
 * file on that list in open_private and takes it off in wipe. Since a wipe removes the name, tests
 * make a second hard link beforehand and read the overwritten bytes through it. The list outlives
 * each test, so whatever a test holds it must also release.
 */
#include "host/secret_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "host/posix_dos.h"

namespace korvex::host {
namespace {

using machine::WipeCover;

// lstat looks at the entry itself, so a link whose target is missing still counts as there.
bool has_entry(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// What the wipe does with each kind of thing in a key file's place.
TEST(WipeFile, OverwritesARegularFileAndNeverFollowsOrCreates) {
  struct Case {
    const char* what;
    void (*make)(const fakes::TempDir& dir, const std::string& path);
    WipeOutcome outcome;
    bool entry_left;
  };
  const Case cases[] = {
      {"nothing", [](const fakes::TempDir&, const std::string&) {}, WipeOutcome::kNothing, false},
      {"a regular file",
       [](const fakes::TempDir& d, const std::string&) { d.write_file("S.KEY", "k"); },
       WipeOutcome::kWiped, false},
      {"a dangling link",
       [](const fakes::TempDir& d, const std::string& p) {
         // A failed ASSERT returns from this lambda and not from the test, so the loop would carry
         // on with its checks.
         ASSERT_EQ(::symlink((d.path() + "/TARGET").c_str(), p.c_str()), 0);
       },
       WipeOutcome::kLinkRemoved, false},
      {"a link to a file",
       [](const fakes::TempDir& d, const std::string& p) {
         d.write_file("TARGET", "target");
         ASSERT_EQ(::symlink((d.path() + "/TARGET").c_str(), p.c_str()), 0);
       },
       WipeOutcome::kLinkRemoved, false},
      {"a directory", [](const fakes::TempDir&, const std::string& p) { ::mkdir(p.c_str(), 0700); },
       WipeOutcome::kNotAFile, true},
      {"a FIFO nobody reads",
       [](const fakes::TempDir&, const std::string& p) { ::mkfifo(p.c_str(), 0600); },
       WipeOutcome::kNotAFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::TempDir dir;
    const std::string path = dir.path() + "/S.KEY";
    c.make(dir, path);
    // Starting at -1 shows that wipe_file sets the error itself, and to 0 even when it finds
    // nothing or refuses what is there.
    int error = -1;
    // The FIFO has no reader, so a plain blocking open for writing would hang here. Writing
    // through the dangling link would create TARGET, which the check below would notice.
    EXPECT_EQ(wipe_file(path.c_str(), {2000, true}, error), c.outcome);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(has_entry(path), c.entry_left);
    // What a link pointed to is as it was: there, or still not there.
    if (std::string(c.what) == "a link to a file") {
      EXPECT_EQ(dir.read_file("TARGET"), "target");
    } else {
      EXPECT_FALSE(has_entry(dir.path() + "/TARGET"));
    }
  }
}

TEST(WipeFile, TheCoverIsSpacesALineEndAndSpacesToTheEnd) {
  struct Case {
    size_t length;
    WipeCover cover;
    std::string seen;
  };
  // The cover is a minimum: a 10-byte file grows to 20 spaces, or 22 bytes with the line end. A
  // longer file is filled to its old length, so 30 bytes become 20 spaces, the line end and 8 more
  // spaces. With an empty cover the fill alone hides all 1500 bytes.
  const Case cases[] = {
      {10, {20, false}, std::string(20, ' ')},
      {10, {20, true}, std::string(20, ' ') + "\r\n"},
      {30, {20, true}, std::string(20, ' ') + "\r\n" + std::string(8, ' ')},
      {1500, {0, false}, std::string(1500, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    fakes::TempDir dir;
    dir.write_file("S.KEY", std::string(c.length, 'k'));
    const std::string path = dir.path() + "/S.KEY";
    // The second name shares the file's data, so it shows whether the bytes were overwritten in
    // place; writing a new file and renaming it over the old one would leave the 'k's here.
    ASSERT_EQ(::link(path.c_str(), (dir.path() + "/PEEK").c_str()), 0);
    int error = 0;
    EXPECT_EQ(wipe_file(path.c_str(), c.cover, error), WipeOutcome::kWiped);
    EXPECT_EQ(dir.read_file("PEEK"), c.seen);
  }
}

// The list a signal handler works from: a file held is wiped by it with
// its cover, one released no longer is.
TEST(SecretFiles, HeldFilesAreWipedReleasedOnesLeftAlone) {
  fakes::TempDir dir;
  const std::string held = dir.path() + "/S.KEY";
  const std::string released = dir.path() + "/S2.Key";
  // Neither file exists yet: holding records a path and a cover, and the file is looked for when
  // the wipe runs.
  ASSERT_TRUE(hold_secret_file(held, {5, true}));
  ASSERT_TRUE(hold_secret_file(released, {5, false}));
  release_secret_file(released);
  dir.write_file("S.KEY", "key");
  dir.write_file("S2.Key", "not a secret any more");
  ASSERT_EQ(::link(held.c_str(), (dir.path() + "/PEEK").c_str()), 0);
  wipe_held_secret_files();
  EXPECT_FALSE(has_entry(held));
  EXPECT_EQ(dir.read_file("PEEK"), "     \r\n");
  EXPECT_EQ(dir.read_file("S2.Key"), "not a secret any more");
  // Still held: a file written there again is wiped again.
  dir.write_file("S.KEY", "key");
  wipe_held_secret_files();
  EXPECT_FALSE(has_entry(held));
  // A path left on the list would take up a slot, and the next test needs all kMaxSecretFiles of
  // them.
  release_secret_file(held);
}

TEST(SecretFiles, TheListHasRoomForAFewPathsOfAnyLength) {
  fakes::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < kMaxSecretFiles; ++i) {
    paths.push_back(dir.path() + "/KEY" + std::to_string(i));
    EXPECT_TRUE(hold_secret_file(paths.back(), {1, false}));
  }
  // Holding a path again succeeds on a full list because it needs no new slot, even with a
  // different cover.
  EXPECT_TRUE(hold_secret_file(paths[0], {2, false}));  // already held
  EXPECT_FALSE(hold_secret_file(dir.path() + "/ONE.MORE", {1, false}));
  for (const std::string& path : paths) release_secret_file(path);
  // The list is empty again, so this refusal can come only from the length, one character more
  // than kSecretPathRoom. The next call shows that ONE.MORE was refused earlier for lack of a
  // slot.
  EXPECT_FALSE(hold_secret_file("/" + std::string(kSecretPathRoom, 'x'), {1, false}));
  EXPECT_TRUE(hold_secret_file(dir.path() + "/ONE.MORE", {1, false}));
  release_secret_file(dir.path() + "/ONE.MORE");
}

// The DOS layer holds what open_private writes until wipe() removes it, and
// wipes what is still held when it goes (the program's end).
TEST(PosixDosSecrets, APrivateFileIsHeldUntilItIsWiped) {
  // Declared outside the block so that the links made in it outlast the fake machine and its
  // directory.
  fakes::TempDir outside;
  std::string path;
  {
    fakes::FakeMachine fm;
    path = fm.dir.path() + "/S.KEY";
    const machine::FileHandle file = fm.dos.open_private("S.KEY", {4, false});
    ASSERT_NE(file, 0);
    fm.dos.write(file, "session key");
    fm.dos.close(file);
    const std::string peek = outside.path() + "/PEEK";
    ASSERT_EQ(::link(path.c_str(), peek.c_str()), 0);
    // Held by its whole path: another current directory, the DOS layer's or
    // the process's, makes no difference.
    ASSERT_TRUE(fm.dos.make_dir("SUB"));
    ASSERT_TRUE(fm.dos.change_dir("SUB"));
    // With a null buffer getcwd allocates the result, hence the free below. The directory is put
    // back with EXPECT, not ASSERT, so that the free is reached even on failure.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(outside.path().c_str()), 0);
    wipe_held_secret_files();  // as the signal handler does
    EXPECT_EQ(::chdir(cwd), 0);
    std::free(cwd);
    ASSERT_TRUE(fm.dos.change_dir("\\"));
    // The 4-space cover is shorter than the 11 bytes written, so the fill runs to the file's old
    // length.
    EXPECT_EQ(outside.read_file("PEEK"), std::string(11, ' '));
    EXPECT_FALSE(has_entry(path));

    // Wiped through the DOS layer, the file is let go.
    ASSERT_NE(fm.dos.open_private("S.KEY", {4, false}), 0);
    // Closing does not let the file go; the wipe on the next line does, which is why the ordinary
    // file written afterwards survives.
    fm.dos.close_all();
    EXPECT_TRUE(fm.dos.wipe("S.KEY", {4, false}));
    fm.dir.write_file("S.KEY", "an ordinary file now");
    wipe_held_secret_files();
    EXPECT_EQ(fm.dir.read_file("S.KEY"), "an ordinary file now");
    fm.dir.write_file("S.KEY", "");
    ::unlink(path.c_str());

    // One still held when the layer goes is wiped then.
    ASSERT_NE(fm.dos.open_private("S2.Key", {4, true}), 0);
    fm.dos.close_all();
    ASSERT_EQ(::link((fm.dir.path() + "/S2.Key").c_str(), (outside.path() + "/LAST").c_str()), 0);
    EXPECT_TRUE(fm.errors.errors.empty());
  }
  // Nothing was written to this file, so the 4 spaces and line end are the cover alone, put there
  // as the DOS layer was destroyed.
  EXPECT_EQ(outside.read_file("LAST"), "    \r\n");
}

// A directory makes each of the three calls fail and report one 75. A missing file gives the same
// false results with no error, so the error list is what tells the two apart.
TEST(PosixDosSecrets, SomethingElseInTheFilesPlaceIsReportedAndLeft) {
  fakes::FakeMachine fm;
  ASSERT_EQ(::mkdir((fm.dir.path() + "/S.KEY").c_str(), 0700), 0);
  EXPECT_FALSE(fm.dos.wipe("S.KEY", {4, false}));
  EXPECT_EQ(fm.dos.open_private("S.KEY", {4, false}), 0);
  std::string bytes;
  EXPECT_FALSE(fm.dos.read_private("S.KEY", 100, bytes));
  EXPECT_EQ(fm.errors.errors, (std::vector<int>{75, 75, 75}));
  EXPECT_TRUE(has_entry(fm.dir.path() + "/S.KEY"));
  // Nothing there: nothing to say.
  fm.errors.errors.clear();
  EXPECT_FALSE(fm.dos.wipe("S2.Key", {4, false}));
  EXPECT_FALSE(fm.dos.read_private("S2.Key", 100, bytes));
  EXPECT_TRUE(fm.errors.errors.empty());
}

// A limit below the file's size is a success with the first bytes, not a failure. The second read
// replaces the buffer's contents, or it would begin with "0123" twice. The lower-case name finds
// S.KEY too.
TEST(PosixDosSecrets, AReadTakesAtMostTheBytesAsked) {
  fakes::FakeMachine fm;
  fm.dir.write_file("S.KEY", "0123456789");
  std::string bytes;
  EXPECT_TRUE(fm.dos.read_private("s.key", 4, bytes));
  EXPECT_EQ(bytes, "0123");
  EXPECT_TRUE(fm.dos.read_private("S.KEY", 100, bytes));
  EXPECT_EQ(bytes, "0123456789");
}

}  // namespace
}  // namespace korvex::host
