/*
 * Checks the three steps that place received files: cleaning a name the sender offered, numbering
 * a name already taken, and moving the contents of a private directory into the download
 * directory. The first two are plain string functions tested by value. The move works relative to
 * an open directory descriptor, so its fixture makes a fresh temporary directory for each test,
 * keeps it open while the test runs and removes it afterwards.
 */
#include "received_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvex::dsz {
namespace {

namespace fs = std::filesystem;

// The path is cut off first, so "a/b/" leaves nothing and takes the fallback name, as do "." and
// "..". Bytes are then judged one by one: the two UTF-8 bytes of an accented letter become two
// underscores. A blank at the end is dropped, while one at the start becomes an underscore.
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
  // Number 0 stands for the first try and leaves the name as it is.
  EXPECT_EQ(numbered_name("X.ZIP", 0), "X.ZIP");
  EXPECT_EQ(numbered_name("X.ZIP", 2), "X-2.ZIP");
  EXPECT_EQ(numbered_name("README", 1), "README-1");
  // A dot in first place starts no extension, so the number goes at the end.
  EXPECT_EQ(numbered_name(".profile", 1), ".profile-1");
}

class MoveReceived : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it must be writable and is copied only
    // after the call.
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
  static void write(const fs::path& p, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step.
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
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
  write(fs::path(root_) / "old-1.txt", "ORIGINAL 1");
  // Both old.txt and old-1.txt are taken in the download directory, so this one has to land as
  // old-2.txt.
  write(priv / "old.txt", "NEW");
  write(priv / "fresh.bin", "FRESH");
  write(priv / "bad\x1bname", "CTRL");
  fs::create_directory(priv / "sub");
  write(priv / "sub" / "deep.txt", "DEEP");
  // A link in the download directory with an offered name, and one inside
  // the private directory pointing out: neither is written through.
  const fs::path outside = fs::path(root_ + "_outside");
  // This file lies beside root_, not in it, so TearDown does not reach it and the test removes it
  // itself.
  write(outside, "OUTSIDE");
  fs::create_symlink(outside, fs::path(root_) / "link.txt");
  write(priv / "link.txt", "VIA LINK");
  fs::create_symlink(outside, priv / "escape");

  std::vector<std::string> problems;
  const std::vector<MovedFile> moved = move_received(fd_, dir, problems);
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
  // old, fresh, bad, deep and link were moved; the symlink "escape" is not counted and vanishes
  // with the private directory.
  EXPECT_EQ(moved.size(), 5u);
  fs::remove(outside);
}

}  // namespace
}  // namespace korvex::dsz
