/*
 * Runs the key-file helpers against real files in a temporary directory: owner-only replacing and
 * overwriting, emptying, staged files, bounded reads and the 708-byte records of a key list. The
 * fixture clears the umask around each test, so the permission bits checked are those the helpers
 * set themselves. Some tests keep a descriptor open on a file across the call, because it still
 * reaches the old inode once the name is gone and so shows what was left there. Counts of the
 * directory's entries then show whether a helper file stayed behind.
 */
#include "key_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"

namespace korvex::keytools {
namespace {

namespace fs = std::filesystem;

class KeytoolsFiles : public ::testing::Test {
 protected:
  // With a umask of 0, nothing is masked off: a helper that creates a file with 0666 would leave
  // it 0666 and fail the mode checks. The umask belongs to the whole process, so TearDown has to
  // put it back.
  void SetUp() override { saved_umask_ = umask(0); }
  void TearDown() override { umask(saved_umask_); }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  static void write(const std::string& p, const std::string& text, mode_t mode = 0644) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before chmod and before the caller reads it. The chmod is needed for a file that already
    // exists, whose mode opening does not change.
    std::ofstream(p, std::ios::binary) << text;
    chmod(p.c_str(), mode);
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t mode_of(const std::string& p) {
    struct stat info {};
    EXPECT_EQ(stat(p.c_str(), &info), 0) << p;
    // Drops the file type bits, so a regular file with mode 0100600 compares equal to 0600.
    return info.st_mode & 07777;
  }
  size_t entries() const {
    return size_t(std::distance(fs::directory_iterator(root_), fs::directory_iterator()));
  }
  static std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

  fakes::TempDir temp_;
  // Initialised from temp_, which must therefore stay declared before it.
  const std::string root_ = temp_.path();
  mode_t saved_umask_ = 0;
};

TEST_F(KeytoolsFiles, ReplacesAFileOwnerOnlyAndLeavesNothingElseBehind) {
  const std::string key = path("S.KEY");
  write(key, "plain session key", 0666);
  std::string problem;
  ASSERT_TRUE(replace_owner_only(key, bytes("sealed"), problem)) << problem;
  EXPECT_EQ(read(key), "sealed");
  EXPECT_EQ(mode_of(key), 0600u);
  // The one entry is S.KEY itself, so whatever file the helper worked with was moved or removed.
  EXPECT_EQ(entries(), 1u);
  // A new file, too, even with a permissive umask.
  ASSERT_TRUE(replace_owner_only(path("NEW"), bytes("x"), problem)) << problem;
  EXPECT_EQ(mode_of(path("NEW")), 0600u);
}

TEST_F(KeytoolsFiles, OverwritesTheReplacedContentsInPlace) {
  const std::string key = path("S.KEY");
  write(key, "plain session key");
  // Opened before the replacement, so it keeps referring to the old inode after the name S.KEY
  // leads to the new contents.
  const int old = open(key.c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  std::string problem;
  ASSERT_TRUE(replace_owner_only(key, bytes("sealed"), problem)) << problem;
  char seen[32] = {};
  const ssize_t n = pread(old, seen, sizeof seen, 0);
  close(old);
  // 17 is the length of "plain session key". Had "sealed" gone into the same inode, 6 bytes would
  // come back; had the old one been truncated, none would.
  ASSERT_EQ(n, 17);
  EXPECT_EQ(std::string(seen, 17), std::string(17, '\0'));
}

TEST_F(KeytoolsFiles, OverwritesAFileItselfOwnerOnlyAndRefusesLinks) {
  const std::string key = path("S.KEY");
  // Longer than the 11 bytes written next, so a call that did not cut the file to its new length
  // would leave a tail of 'b's for the read below to find.
  write(key, std::string(129, 'b'), 0644);
  const int old = open(key.c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  std::string problem;
  ASSERT_TRUE(overwrite_owner_only(key, bytes("session key"), problem)) << problem;
  struct stat before {
  }, after{};
  // The open descriptor gives the inode from before the call and the name gives the one after it.
  // While the descriptor was open the old inode number could not be reused, so equal numbers do
  // mean the same file.
  fstat(old, &before);
  close(old);
  ASSERT_EQ(stat(key.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the same file, not a new one";
  EXPECT_EQ(read(key), "session key");
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(entries(), 1u);
  ASSERT_TRUE(overwrite_owner_only(path("NEW"), bytes("k"), problem)) << problem;
  EXPECT_EQ(mode_of(path("NEW")), 0600u);

  // Neither what a symbolic link points to nor another name of the file is written.
  write(path("TARGET"), "target", 0644);
  fs::remove(key);
  fs::create_symlink(path("TARGET"), key);
  EXPECT_FALSE(overwrite_owner_only(key, bytes("session key"), problem));
  fs::remove(key);
  // Unlike the symbolic link, a hard link looks like an ordinary regular file; its link count of 2
  // is what sets it apart.
  ASSERT_EQ(link(path("TARGET").c_str(), key.c_str()), 0);
  EXPECT_FALSE(overwrite_owner_only(key, bytes("session key"), problem));
  EXPECT_EQ(read(path("TARGET")), "target");
}

TEST_F(KeytoolsFiles, LeaveEmptyEmptiesTheFileWhateverItHeld) {
  const std::string key = path("S.KEY");
  write(key, "plain session key", 0644);
  std::string problem;
  ASSERT_TRUE(leave_empty(key, problem)) << problem;
  EXPECT_EQ(fs::file_size(key), 0u);
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(KeytoolsFiles, StagedFileWithoutReplaceKeepsAnExistingFile) {
  const std::string name = path("PRIVATE.KEY");
  write(name, "old key", 0600);
  std::string problem;
  {
    StagedFile file;
    ASSERT_TRUE(file.write(name, bytes("new key"), problem)) << problem;
    // The old key and the staged file: the new bytes wait in the same directory under another name
    // until commit.
    EXPECT_EQ(entries(), 2u);
    EXPECT_FALSE(file.commit(false, problem));
    EXPECT_NE(problem.find("exists"), std::string::npos) << problem;
  }
  EXPECT_EQ(read(name), "old key");
  EXPECT_EQ(entries(), 1u);  // the staged file went with its owner
  {
    StagedFile file;
    ASSERT_TRUE(file.write(path("OTHER.KEY"), bytes("new key"), problem)) << problem;
    ASSERT_TRUE(file.commit(false, problem)) << problem;
  }
  EXPECT_EQ(read(path("OTHER.KEY")), "new key");
  EXPECT_EQ(mode_of(path("OTHER.KEY")), 0600u);
  // PRIVATE.KEY and OTHER.KEY. After a successful commit the destructor must leave the file that
  // was moved into place.
  EXPECT_EQ(entries(), 2u);
}

// A staged file may hold key material (a new private key): one that is
// never moved to its name is overwritten before it goes.
TEST_F(KeytoolsFiles, AStagedFileNeverMovedIsOverwrittenBeforeItGoes) {
  std::string problem;
  int staged = -1;
  {
    StagedFile file;
    ASSERT_TRUE(file.write(path("PRIVATE.KEY"), bytes("secret key"), problem)) << problem;
    ASSERT_EQ(entries(), 1u);
    // The staged name is not known here, so the directory's sole entry is taken; the count
    // asserted above keeps this from dereferencing an end iterator. It must be opened inside the
    // block, while the file still has a name.
    staged = open(fs::directory_iterator(root_)->path().c_str(), O_RDONLY);
    ASSERT_GE(staged, 0);
  }
  EXPECT_EQ(entries(), 0u);
  char seen[16] = {};
  const ssize_t n = pread(staged, seen, sizeof seen, 0);
  close(staged);
  // All 10 bytes of "secret key" are still there in length but read as zeros, so the file was
  // overwritten and not just unlinked.
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(seen, 10), std::string(10, '\0'));
}

TEST_F(KeytoolsFiles, ReadsAWholeFileOnlyUpToItsBound) {
  const std::string key = path("S.KEY");
  write(key, std::string(32, 'k'));
  SecretBytes got;
  std::string problem;
  ASSERT_TRUE(read_bounded(key, 32, got, problem)) << problem;
  EXPECT_EQ(got.size(), 32u);
  // The bound is inclusive: 32 bytes pass at 32 and fail at 31. The failure must also clear the 32
  // bytes that the call before left in the buffer.
  EXPECT_FALSE(read_bounded(key, 31, got, problem));
  EXPECT_TRUE(got.empty());
  EXPECT_NE(problem.find("S.KEY"), std::string::npos) << problem;

  // A huge file is refused at once, without being read.
  const std::string huge = path("HUGE");
  const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Makes a file of 16 GiB (2 to the power 34) without writing any data. Reading it through would
  // be likely to break the 5-second limit below.
  ASSERT_EQ(ftruncate(fd, off_t(1) << 34), 0);
  close(fd);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(read_bounded(huge, 129, got, problem));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // A FIFO, a directory and a missing file are refused without waiting.
  ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so such
  // an open would hang the test.
  EXPECT_FALSE(read_bounded(path("FIFO"), 32, got, problem));
  EXPECT_FALSE(read_bounded(root_, 32, got, problem));
  EXPECT_FALSE(read_bounded(path("MISSING"), 32, got, problem));
}

TEST_F(KeytoolsFiles, ReadsOneRecordOfTheKeyList) {
  const std::string list = path("KEYLIST.PUB");
  std::string text;
  for (char c : {'a', 'b', 'c'}) text += std::string(708, c);
  write(list, text.substr(0, 708 * 2 + 707));  // two whole records and part of a third
  KeyListRecord record{};
  std::string problem;
  ASSERT_TRUE(read_key_list_record(list, 2, record, problem)) << problem;
  EXPECT_EQ(std::string(record.begin(), record.end()), std::string(708, 'b'));
  ASSERT_TRUE(read_key_list_record(list, 1, record, problem)) << problem;
  EXPECT_EQ(record[707], 'a');
  // Positions count from 1, so 0 lies before the list, 3 is the record that lacks its last byte,
  // and 255 is far past the end. The message counts the 2 whole records and not the partial one.
  for (const size_t position : {0u, 3u, 255u}) {
    EXPECT_FALSE(read_key_list_record(list, position, record, problem)) << position;
    EXPECT_NE(problem.find("2 keys"), std::string::npos) << problem;
  }
  EXPECT_FALSE(read_key_list_record(path("NONE"), 1, record, problem));
}

TEST_F(KeytoolsFiles, AppendsWholeRecordsOnly) {
  const std::string list = path("KEYLIST.PUB");
  KeyListRecord record{};
  record.fill('r');
  size_t position = 0;
  off_t old_size = -1;
  std::string problem;
  // Starts at a value other than 0, so the 0 expected below must come from the call. A missing
  // list counts as an empty one and not as a failure.
  size_t count = 9;
  ASSERT_TRUE(count_key_list(list, count, problem)) << problem;
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(append_key_list_record(list, record, position, old_size, problem)) << problem;
  EXPECT_EQ(position, 1u);
  // The size before the append, which is what undo_append needs to cut the list back.
  EXPECT_EQ(old_size, 0);
  ASSERT_TRUE(append_key_list_record(list, record, position, old_size, problem)) << problem;
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(old_size, 708);
  EXPECT_EQ(mode_of(list), 0644u);
  ASSERT_TRUE(count_key_list(list, count, problem));
  EXPECT_EQ(count, 2u);
  // old_size is 708 from the second append, so this takes off the second record and keeps the
  // first.
  ASSERT_TRUE(undo_append(list, old_size, problem)) << problem;
  EXPECT_EQ(fs::file_size(list), 708u);

  // 1415 bytes: one key and part of another; nothing may be added after it.
  write(list, std::string(1415, 'x'));
  // 1415 is 2 × 708 − 1, one byte short of two records. A record added there would start off the
  // 708-byte grid, and reading by position would no longer find it.
  EXPECT_FALSE(count_key_list(list, count, problem));
  EXPECT_FALSE(append_key_list_record(list, record, position, old_size, problem));
  EXPECT_EQ(fs::file_size(list), 1415u);
}

}  // namespace
}  // namespace korvex::keytools
