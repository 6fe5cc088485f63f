/*
 * Checks how received files are named, given a mode and moved out of a private directory into the
 * download directory. The first tests call the pure helpers for names and modes through tables.
 * The fixture tests then run the whole path on a real temporary directory: make a private
 * directory, fill it as a sender might, call move_received, and compare the returned list with
 * what is on disk. Names are made safe first, then changed if the rules ask for it, and numbered
 * last, when the name is already taken.
 */
#include "received_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvex::dsz {
namespace {

namespace fs = std::filesystem;

// Only what follows the last slash counts, so "a/b/" leaves nothing and, like "." and "..", falls
// back to RECEIVED.DAT. Replacement goes byte by byte: the two UTF-8 bytes of an accented letter
// become two underscores. A trailing space is dropped, while a leading one becomes an underscore.
TEST(SafeName, KeepsTheBaseNameAndMakesControlsSafe) {
  const struct {
    std::string offered;
    std::string safe;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"../../etc/x", "x"},
      {"/etc/passwd", "passwd"},
      {"a/b/", "RECEIVED.DAT"},
      {"..", "RECEIVED.DAT"},
      {".", "RECEIVED.DAT"},
      {"", "RECEIVED.DAT"},
      {"bad\x1b[2Jname", "bad_[2Jname"},
      {"c:\\dos\\name", "c__dos_name"},
      {"new\nline\r", "new_line_"},
      {"caf\xc3\xa9", "caf__"},
      {"two words ", "two words"},
      {" lead", "_lead"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name(c.offered), c.safe) << c.offered;
}

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(numbered_name("X.ZIP", 0), "X.ZIP");
  EXPECT_EQ(numbered_name("X.ZIP", 2), "X-2.ZIP");
  EXPECT_EQ(numbered_name("README", 1), "README-1");
  // A dot at the very start does not begin an extension, so the number goes at the end instead of
  // giving "-1.profile".
  EXPECT_EQ(numbered_name(".profile", 1), ".profile-1");
}

// The false rows are near misses, such as four digits instead of three in KORVX0001.SPT.
// "_KORVEX.DEF" and "MACRO-1.1" matter most: prefixing and numbering produce names of these
// shapes, which must not match again.
TEST(TerminalName, TheTerminalsOwnFilesAndProgramsInAnyCase) {
  const struct {
    const char* name;
    bool own;
  } cases[] = {
      {"KORVEX.DEF", true},    {"korvex.def", true},
      {"Seeds.Sec", true},     {"telenum.dat", true},
      {"TELENUM.DAT", true},   {"MACRO.1", true},
      {"macro.0", true},       {"MACRO.x.9", true},
      {"MACRO", true},         {"KORVX001.SPT", true},
      {"korvx200.spt", true},  {"KEYLIST.PUB", true},
      {"PRIVATE.KEY", true},   {"S.KEY", true},
      {"s2.key", true},        {"S2.Key", true},
      {"VOXMURE.DOC", true},   {"welcome.znq", true},
      {"dsz", true},           {"DSZ.EXE", true},
      {"dsz.com", true},       {"GSZ", true},
      {"gsz.bat", true},       {"GSZ.EXE", true},
      {"kseal", true},         {"KSEAL.EXE", true},
      {"kunseal", true},       {"KUNSEAL.EXE", true},
      {"kunseal.com", true},   {"qz7", true},
      {"QZ7", true},           {"QZ7.EXE", true},
      {"keygen", true},        {"KEYGEN.EXE", true},
      {"_KORVEX.DEF", false},  {"KORVEX.DEF.bak", false},
      {"KORVEX-1.DEF", false}, {"MACROS.TXT", false},
      {"MACRO-1.1", false},    {"KORVX0001.SPT", false},
      {"KORVX001.TXT", false}, {"dszx", false},
      {"xdsz", false},         {"qz77", false},
      {"readme.txt", false},   {"S.KEYS", false},
      {"KEYLIST.PUB2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_terminal_name(c.name), c.own) << c.name;
    // What such a name becomes is never a name of the terminal's own.
    if (c.own) {
      EXPECT_EQ(terminal_name_stored_as(c.name), std::string("_") + c.name);
      EXPECT_FALSE(is_terminal_name(terminal_name_stored_as(c.name))) << c.name;
      // A changed name may itself be taken and get a number, for example "_KORVEX-3.DEF", and that
      // result must stay outside the terminal's names too.
      EXPECT_FALSE(is_terminal_name(numbered_name(terminal_name_stored_as(c.name), 3))) << c.name;
    }
  }
}

// The umask clears bits and is not subtracted: 0666 with 077 gives 0600, where octal subtraction
// would give 0567.
TEST(OrdinaryFileMode, SixSixSixLessTheUmask) {
  EXPECT_EQ(ordinary_file_mode(022), 0644u);
  EXPECT_EQ(ordinary_file_mode(077), 0600u);
  EXPECT_EQ(ordinary_file_mode(0), 0666u);
  EXPECT_EQ(ordinary_file_mode(0777), 0u);
}

class MoveReceived : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array,
    // copied into root_ only afterwards.
    char pattern[] = "/tmp/dsz_move_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    fs::remove_all(root_);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next step looks at it.
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so comparing with non-empty text also proves that the
  // file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
  // Stays -1 if SetUp stops early; gtest still runs TearDown then, and close(-1) merely fails.
  int fd_ = -1;
};

TEST_F(MoveReceived, NeverReplacesAndNeverFollowsLinks) {
  const std::string dir = make_private_dir(fd_);
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/" + dir).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const fs::path priv = fs::path(root_) / dir;
  write(fs::path(root_) / "old.txt", "ORIGINAL");
  // With both old.txt and old-1.txt taken, the incoming old.txt has to go on to number 2.
  write(fs::path(root_) / "old-1.txt", "ORIGINAL 1");
  write(priv / "old.txt", "NEW");
  write(priv / "fresh.bin", "FRESH");
  write(priv / "bad\x1bname", "CTRL");
  fs::create_directory(priv / "sub");
  write(priv / "sub" / "deep.txt", "DEEP");
  // A link in the download directory with an offered name, and one inside
  // the private directory pointing out: neither is written through.
  const fs::path outside = fs::path(root_ + "_outside");
  write(outside, "OUTSIDE");
  fs::create_symlink(outside, fs::path(root_) / "link.txt");
  write(priv / "link.txt", "VIA LINK");
  fs::create_symlink(outside, priv / "escape");

  std::vector<std::string> problems;
  const std::vector<MovedFile> moved = move_received(fd_, dir, StoreRules{}, problems);
  // The link left out of the move is not reported as a problem.
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(read(fs::path(root_) / "old.txt"), "ORIGINAL");
  EXPECT_EQ(read(fs::path(root_) / "old-1.txt"), "ORIGINAL 1");
  EXPECT_EQ(read(fs::path(root_) / "old-2.txt"), "NEW");
  EXPECT_EQ(read(fs::path(root_) / "fresh.bin"), "FRESH");
  EXPECT_EQ(read(fs::path(root_) / "bad_name"), "CTRL");
  EXPECT_EQ(read(fs::path(root_) / "deep.txt"), "DEEP");
  EXPECT_EQ(read(fs::path(root_) / "link-1.txt"), "VIA LINK");
  EXPECT_EQ(read(outside), "OUTSIDE");
  EXPECT_TRUE(fs::is_symlink(fs::path(root_) / "link.txt"));
  EXPECT_FALSE(fs::exists(fs::path(root_) / "escape"));
  EXPECT_FALSE(fs::exists(priv));
  // Five regular files: old.txt, fresh.bin, the one with the control character, deep.txt and
  // link.txt. The subdirectory and the escape link are not counted.
  EXPECT_EQ(moved.size(), 5u);
  // This file lies beside root_, not in it, so TearDown would not remove it.
  fs::remove(outside);
}

// Whatever mode lrzsz gave a file (it keeps the sender's), it is stored
// with the rules' mode: never executable, set-id or sticky.
TEST_F(MoveReceived, EveryFileGetsTheModeOfAnOrdinaryNewFile) {
  // 0200 and 0000 deny reading even to the owner, so the move cannot depend on an ordinary user
  // opening the file for reading as it was sent.
  const mode_t sent[] = {0755, 04755, 02755, 06777, 01777, 0777, 0700, 0644, 0600, 0200, 0000};
  for (const mode_t ordinary : {mode_t(0644), mode_t(0600)}) {
    SCOPED_TRACE(ordinary);
    const std::string dir = make_private_dir(fd_);
    ASSERT_FALSE(dir.empty());
    const fs::path priv = fs::path(root_) / dir;
    for (const mode_t mode : sent) {
      // The modes appear in decimal, so 0755 under 0644 gives "f493_420". Including the ordinary
      // mode keeps the second round from colliding with files stored in the first.
      const fs::path file = priv / ("f" + std::to_string(mode) + "_" + std::to_string(ordinary));
      write(file, "#!/bin/sh\n");
      // Set after writing, because a file of mode 0000 could not be opened for writing by an
      // ordinary user, and because chmod ignores the umask.
      ASSERT_EQ(chmod(file.c_str(), mode), 0);
    }
    std::vector<std::string> problems;
    StoreRules rules;
    rules.mode = ordinary;
    const std::vector<MovedFile> moved = move_received(fd_, dir, rules, problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(moved.size(), std::size(sent));
    for (const MovedFile& file : moved) {
      struct stat st {};
      // lstat does not follow links, so a link stored in place of a file would fail the
      // regular-file check.
      ASSERT_EQ(lstat((root_ + "/" + file.stored).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, ordinary) << file.stored;
      EXPECT_EQ(read(fs::path(root_) / file.stored), "#!/bin/sh\n");
    }
  }
}

// Even rules that ask for more never give an execute, set-id or sticky bit.
TEST_F(MoveReceived, TheRulesModeIsAnOrdinaryFilesAtMost) {
  const std::string dir = make_private_dir(fd_);
  write(fs::path(root_) / dir / "x", "x");
  StoreRules rules;
  rules.mode = 07777;
  std::vector<std::string> problems;
  ASSERT_EQ(move_received(fd_, dir, rules, problems).size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/x").c_str(), &st), 0);
  // 07777 limited to 0666 leaves exactly 0666.
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// In the start directory a file never takes a name of the terminal's own:
// it gets the changed name, numbered past what is there, and the
// terminal's file stays as it was. Elsewhere names are kept.
TEST_F(MoveReceived, TheTerminalsOwnNamesAreStoredUnderChangedNames) {
  write(fs::path(root_) / "KORVEX.DEF", "MINE");
  write(fs::path(root_) / "_kunseal", "EARLIER");
  // The order matters: the second round finds the first round's files still there. That is why
  // notes.txt then becomes notes-1.txt, while kunseal is free, having been stored as _kunseal-1
  // before.
  for (const bool rename : {true, false}) {
    SCOPED_TRACE(rename);
    const std::string dir = make_private_dir(fd_);
    const fs::path priv = fs::path(root_) / dir;
    write(priv / "KORVEX.DEF", "THEIRS");
    write(priv / "kunseal", "PLANTED");
    write(priv / "KORVX001.SPT", "KILL x");
    write(priv / "notes.txt", "NOTES");
    StoreRules rules;
    rules.rename_terminal_names = rename;
    std::vector<std::string> problems;
    std::vector<MovedFile> moved = move_received(fd_, dir, rules, problems);
    EXPECT_TRUE(problems.empty());
    // Sorting by offered name lines the results up with the tables below, whatever order the move
    // returned; capitals sort before small letters.
    std::sort(moved.begin(), moved.end(),
              [](const MovedFile& a, const MovedFile& b) { return a.offered < b.offered; });
    // Must stop the test on a mismatch, since the loop below uses moved.size() to index tables of
    // four entries.
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(read(fs::path(root_) / "KORVEX.DEF"), "MINE");
    EXPECT_EQ(read(fs::path(root_) / "_kunseal"), "EARLIER");
    const struct {
      const char* offered;
      const char* stored;
      // Expected terminal_name flag: set only when the rules had the name changed, so it is false
      // for KORVEX.DEF in the second round.
      bool own;
    } renamed[] = {{"KORVEX.DEF", "_KORVEX.DEF", true},
                   {"KORVX001.SPT", "_KORVX001.SPT", true},
                   {"kunseal", "_kunseal-1", true},
                   {"notes.txt", "notes.txt", false}},
      kept[] = {{"KORVEX.DEF", "KORVEX-1.DEF", false},
                {"KORVX001.SPT", "KORVX001.SPT", false},
                {"kunseal", "kunseal", false},
                {"notes.txt", "notes-1.txt", false}};
    for (size_t i = 0; i < moved.size(); ++i) {
      const auto& want = rename ? renamed[i] : kept[i];
      EXPECT_EQ(moved[i].offered, want.offered);
      EXPECT_EQ(moved[i].stored, want.stored);
      EXPECT_EQ(moved[i].terminal_name, want.own);
    }
  }
  // Checked after both rounds, so the second one has not replaced what the first stored.
  EXPECT_EQ(read(fs::path(root_) / "_KORVEX.DEF"), "THEIRS");
  EXPECT_EQ(read(fs::path(root_) / "_kunseal-1"), "PLANTED");
  EXPECT_FALSE(fs::exists(fs::path(root_) / "kunseal-1"));
}

}  // namespace
}  // namespace korvex::dsz
