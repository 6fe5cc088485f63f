// keygen, kseal and kunseal as the terminal runs them: in a directory of
// their own, the pass phrase typed through the key pipe (KORVEX_KEYS=3), the
// line on standard input and output, messages on standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_machine.h"
#include "voice/key_record.h"

// POSIX has a program declare this itself; run() copies the environment from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Waits on standard input during each run. A program that read from the line would take some of
// it, which the comparison at the end of run() shows.
constexpr char kLineInput[] = "bytes from the peer";

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
  bool line_untouched = false;  // standard input still holds what was put there
};

class KeytoolsPrograms : public ::testing::Test {
 protected:
  // The programs work in a subdirectory, so the entries counted there are just their own files and
  // those the test put there.
  void SetUp() override { fs::create_directory(root_ + "/dir"); }

  std::string path(const std::string& name) const { return root_ + "/dir/" + name; }

  // Copies a descriptor to number 10 or above, so that the dup2 calls onto 0 to 3 cannot close one
  // that is still to be copied. The copies close themselves on exec.
  static int high_copy(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 10); }

  static std::string slurp(int fd) {
    std::string text;
    char buffer[4096];
    // The child shares the file offset and leaves it at the end of its output, so reading has to
    // start over from 0. On a pipe the seek fails harmlessly, and the loop then reads until the
    // write ends are closed.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
  }

  // Runs `program` in the test directory with `keys` as the typed keys.
  Outcome run(const char* program, const std::vector<std::string>& args, const std::string& keys) {
    Outcome result;
    int key_pipe[2];
    int line_pipe[2];
    EXPECT_EQ(pipe2(key_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(line_pipe, O_CLOEXEC), 0);
    // Written before any reader exists, so the keys must fit in the pipe's buffer or this would
    // block; the short phrases used here do.
    EXPECT_EQ(write(key_pipe[1], keys.data(), keys.size()), ssize_t(keys.size()));
    // Closing the write end makes the keys end after the last one, which the tests of missing
    // phrases depend on.
    close(key_pipe[1]);
    EXPECT_EQ(write(line_pipe[1], kLineInput, std::strlen(kLineInput)),
              ssize_t(std::strlen(kLineInput)));
    char out_name[] = "/tmp/keytools_out_XXXXXX";
    char err_name[] = "/tmp/keytools_err_XXXXXX";
    const int out = mkostemp(out_name, O_CLOEXEC);
    const int err = mkostemp(err_name, O_CLOEXEC);
    // The files live on through their descriptors and vanish when those are closed, even if a test
    // stops early.
    unlink(out_name);
    unlink(err_name);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      // Drops a KORVEX_KEYS inherited from the caller, so that the value added below is the only
      // one. The prefix compared is 12 characters long, with the equals sign.
      if (std::strncmp(*e, "KORVEX_KEYS=", 12) != 0) env_text.emplace_back(*e);
    }
    env_text.emplace_back("KORVEX_KEYS=3");
    std::vector<char*> env;
    // The pointers are taken after the last string is added, because a growing vector would move
    // the strings and leave them dangling.
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = {program};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = root_ + "/dir";

    const pid_t pid = fork();
    if (pid == 0) {
      // All that allocates memory was built before the fork, so the child makes only system calls
      // up to execve. If a copy fails, its -1 makes the dup2 below fail too, and the child ends
      // with 126.
      const int in = high_copy(line_pipe[0]);
      const int o = high_copy(out);
      const int e = high_copy(err);
      const int k = high_copy(key_pipe[0]);
      // dup2 leaves close-on-exec off on its target, so descriptors 0 to 3 survive execve while
      // the pipes and temporary files opened above do not.
      if (chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
          dup2(k, 3) < 0) {
        _exit(126);
      }
      execve(program, argv.data(), env.data());
      // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
      // from the test process, which would otherwise run or be written twice.
      _exit(127);
    }
    close(key_pipe[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    pid_t done = 0;
    // Polls without blocking, so that a program waiting forever for a key meets the deadline
    // instead of hanging the test run.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      // Collects the killed child. Its status then shows a signal, so the result below is -1.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " did not end";
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    // Must come before the pipe is read: with a write end still open, slurp would wait for more
    // after the last byte. Until here it stays open, so the program sees a line that is still
    // connected.
    close(line_pipe[1]);
    result.line_untouched = slurp(line_pipe[0]) == kLineInput;
    close(line_pipe[0]);
    close(out);
    close(err);
    return result;
  }

  // keygen at the cost for tests (a key at the default cost takes a second
  // to seal), the phrase typed twice.
  Outcome keygen(std::vector<std::string> args, const std::string& phrase) {
    // The options go in front, so that the name stays last in the arguments.
    args.insert(args.begin(), {"--cost", "minimal"});
    return run(KORVEX_KEYGEN, args, phrase + "\r" + phrase + "\r");
  }

  Bytes file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  mode_t mode_of(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(stat(path(name).c_str(), &info), 0) << name;
    return info.st_mode & 07777;
  }
  static Bytes session_key(size_t length, uint8_t seed) {
    Bytes key(length);
    // The values wrap at 256: with seed 50 the key starts 50, 87, 124, and its seventh byte is 272
    // − 256 = 16. As 37 is odd, no value repeats within the lengths used here.
    for (size_t i = 0; i < length; ++i) key[i] = uint8_t(seed + 37 * i);
    return key;
  }
  // S.KEY as the calling terminal writes it for kseal.
  void put_plain_key(uint8_t position, const Bytes& key) const {
    // One byte for the position in KEYLIST.PUB, counted from 1, and then the bare key.
    Bytes input = {position};
    input.insert(input.end(), key.begin(), key.end());
    put("S.KEY", input);
  }
  // Seals `key` for the key at `position` and checks the block's shape.
  void seal(uint8_t position, const Bytes& key, int key_size) {
    put_plain_key(position, key);
    const Outcome sealed = run(KORVEX_KSEAL, {}, "");
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    const Bytes block = file("S.KEY");
    // kseal writes its block over its input: a byte with the key size and then that many bytes, so
    // 129 bytes beginning with 128 for a 128-byte key. An ASSERT here leaves this helper only; the
    // calling test goes on.
    ASSERT_EQ(block.size(), 1 + size_t(key_size));
    EXPECT_EQ(block[0], key_size);
    EXPECT_EQ(mode_of("S.KEY"), 0600u);
  }
  // After a failure S.KEY must still exist but hold nothing, neither the plain key nor the block,
  // so that no caller can take leftovers for a result.
  void expect_failed_and_empty(const Outcome& r, const std::string& message) {
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(path("S.KEY")));
    EXPECT_EQ(fs::file_size(path("S.KEY")), 0u) << r.err;
  }

  korvex::fakes::TempDir temp_;
  // Needs temp_ to be constructed first, so the order of these two members matters.
  const std::string root_ = temp_.path();
};

TEST_F(KeytoolsPrograms, KeygenKsealKunsealCarryTheSessionKeyForEverySize) {
  // Each session key is a quarter of the key size less one byte: 64 / 4 − 1 = 15, then 23 and 31.
  // The third name has 35 characters, the longest that keygen takes.
  const struct {
    const char* name;
    const char* size;
    const char* private_file;
    int key_size;
    size_t length;
  } keys[] = {
      {"Alice Smith", "64", "A.KEY", 64, 15},
      {"B", "96", "B.KEY", 96, 23},
      {"Carol Anne Longname-Whitfield Jr. 3", "128", "C.KEY", 128, 31},
  };
  uint8_t position = 0;
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    const std::string phrase = std::string("phrase of ") + k.name;
    const Outcome made = keygen({"--size", k.size, "--private", k.private_file, k.name}, phrase);
    ASSERT_EQ(made.status, 0) << made.err;
    // The list is kept from round to round, so the three keys get positions 1, 2 and 3.
    ++position;
    EXPECT_EQ(mode_of(k.private_file), 0600u);
    EXPECT_EQ(fs::file_size(path(k.private_file)), 164u);

    // The record reads back through the terminal's own reader as printed.
    const Bytes list = file("KEYLIST.PUB");
    ASSERT_EQ(list.size(), 708u * position);
    // Position 2 starts at byte 708, since positions count from 1 and offsets from 0.
    const korvex::voice::KeyRecord read =
        korvex::voice::read_key_record(std::span(list).subspan(708u * (position - 1), 708));
    ASSERT_TRUE(read.valid) << read.problem;
    EXPECT_EQ(read.name, k.name);
    EXPECT_EQ(read.key_size, k.key_size);
    EXPECT_NE(made.out.find(korvex::voice::key_entry_text(read) + "\n"), std::string::npos)
        << made.out;
    EXPECT_NE(made.out.find(read.identifier), std::string::npos);

    // Seeds 50, 100 and 150 give each round a different key, so one left over from the round
    // before would not pass.
    const Bytes key = session_key(k.length, uint8_t(position * 50));
    seal(position, key, k.key_size);
    const Outcome opened = run(KORVEX_KUNSEAL, {"--private", k.private_file}, phrase + "\r");
    ASSERT_EQ(opened.status, 0) << opened.err;
    // kunseal writes the bare key, without the position byte that kseal was given.
    EXPECT_EQ(file("S.KEY"), key);
    EXPECT_EQ(mode_of("S.KEY"), 0600u);
    EXPECT_NE(opened.err.find("*"), std::string::npos) << "the phrase is shown masked";
    EXPECT_EQ(opened.err.find(phrase), std::string::npos) << "the phrase is never shown";
    EXPECT_TRUE(opened.out.empty()) << "standard output is the line: " << opened.out;
    EXPECT_TRUE(opened.line_untouched);
    for (const auto& entry : fs::directory_iterator(root_ + "/dir")) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
  }
}

TEST_F(KeytoolsPrograms, KsealAndKunsealLeaveTheLineAlone) {
  ASSERT_EQ(keygen({"Dave"}, "dave's phrase").status, 0);
  // 31 bytes is the length for a 128-byte key, the size keygen makes when none is given.
  put_plain_key(1, session_key(31, 9));
  const Outcome sealed = run(KORVEX_KSEAL, {}, "");
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_TRUE(sealed.out.empty()) << sealed.out;
  EXPECT_TRUE(sealed.line_untouched);
  EXPECT_NE(sealed.err.find("Dave"), std::string::npos) << sealed.err;
}

TEST_F(KeytoolsPrograms, AWrongPassPhraseNeverLeavesAKey) {
  ASSERT_EQ(keygen({"Erin"}, "right phrase").status, 0);
  const Bytes key = session_key(31, 1);

  // Sealed anew before each run, because kunseal replaces S.KEY with the key on success and
  // empties it on failure.
  seal(1, key, 128);
  // Three tries, all wrong: the second differs from the phrase in one capital and the third in a
  // trailing space.
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {}, "wrong\rright Phrase\rright phrase \r"),
                          "Wrong pass phrase.");

  seal(1, key, 128);
  // The right phrase on the third and last try still opens the key, after two complaints.
  const Outcome third_time = run(KORVEX_KUNSEAL, {}, "wrong\rwrong again\rright phrase\r");
  ASSERT_EQ(third_time.status, 0) << third_time.err;
  EXPECT_NE(third_time.err.find("Wrong pass phrase."), std::string::npos);
  EXPECT_EQ(file("S.KEY"), key);

  // The keys end (or Esc) before a right phrase.
  seal(1, key, 128);
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {}, "wrong\r"), "no pass phrase");
  seal(1, key, 128);
  // Esc gives up in the middle of a phrase and is reported as a missing phrase, not a wrong one.
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {}, "right phr\x1b"), "no pass phrase");
}

TEST_F(KeytoolsPrograms, KunsealRefusesABlockForAnotherKeyOrADamagedOne) {
  ASSERT_EQ(keygen({"--private", "F.KEY", "Frank"}, "frank's phrase").status, 0);
  ASSERT_EQ(keygen({"--private", "G.KEY", "Gina"}, "gina's phrase").status, 0);
  ASSERT_EQ(keygen({"--size", "64", "--private", "H.KEY", "Hal"}, "hal's phrase").status, 0);
  const Bytes key = session_key(31, 2);

  seal(2, key, 128);  // for Gina
  // The phrase does open F.KEY, so the refusal comes from the block, which was sealed for Gina's
  // public key.
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {"--private", "F.KEY"}, "frank's phrase\r"),
                          "not sealed for this key");
  seal(2, key, 128);
  // Hal's key takes 64-byte blocks and this one has 128, so the message has to name the size.
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {"--private", "H.KEY"}, "hal's phrase\r"), "64");

  seal(1, key, 128);
  Bytes block = file("S.KEY");
  // Flips one bit past the size byte. The length and the size byte stay right, so the damage has
  // to be found in the sealed bytes.
  block[20] ^= 0x04;
  put("S.KEY", block);
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {"--private", "F.KEY"}, "frank's phrase\r"),
                          "damaged");

  // Nothing, a single byte, the right length and size byte with meaningless contents, one byte too
  // many, and a size byte of 65, which is no key size. The parentheses matter: Bytes(129, 128) is
  // 129 bytes of value 128.
  const Bytes shapes[] = {{}, {'P'}, Bytes(129, 128), Bytes(130, 128), Bytes(65, 65)};
  for (const Bytes& bad : shapes) {
    put("S.KEY", bad);
    expect_failed_and_empty(run(KORVEX_KUNSEAL, {"--private", "F.KEY"}, "frank's phrase\r"),
                            "kunseal:");
  }

  // A damaged or missing private key file.
  seal(1, key, 128);
  Bytes private_file = file("F.KEY");
  // The file check is not recomputed, so this is reported as a damaged file and not as a wrong
  // phrase.
  private_file[120] ^= 1;
  put("BAD.KEY", private_file);
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {"--private", "BAD.KEY"}, "frank's phrase\r"),
                          "damaged");
  seal(1, key, 128);
  expect_failed_and_empty(run(KORVEX_KUNSEAL, {"--private", "NONE.KEY"}, "frank's phrase\r"),
                          "NONE.KEY");
}

TEST_F(KeytoolsPrograms, KsealRefusesAndLeavesSKeyEmpty) {
  ASSERT_EQ(keygen({"--size", "96", "Ivan"}, "ivan's phrase").status, 0);
  const Bytes list = file("KEYLIST.PUB");

  put_plain_key(0, session_key(23, 3));
  expect_failed_and_empty(run(KORVEX_KSEAL, {}, ""), "not in KEYLIST.PUB");
  // The list holds one record, so position 2 is just past its end, as 0 is just before its start.
  put_plain_key(2, session_key(23, 3));
  expect_failed_and_empty(run(KORVEX_KSEAL, {}, ""), "not in KEYLIST.PUB");
  // A 96-byte key takes exactly 23 bytes: 22 and 24 lie on either side, 31 would suit a 128-byte
  // key, and 0 leaves the position byte alone.
  for (const size_t length : {22u, 24u, 31u, 0u}) {
    put_plain_key(1, session_key(length, 3));
    expect_failed_and_empty(run(KORVEX_KSEAL, {}, ""), "S.KEY");
  }
  put("S.KEY", {});
  expect_failed_and_empty(run(KORVEX_KSEAL, {}, ""), "empty");

  // A huge S.KEY is refused without being read.
  put_plain_key(1, session_key(23, 3));
  // Lengthens a valid S.KEY to 16 GiB. Its first 24 bytes stay right, so its size is the only
  // thing to refuse.
  ASSERT_EQ(truncate(path("S.KEY").c_str(), off_t(1) << 34), 0);
  expect_failed_and_empty(run(KORVEX_KSEAL, {}, ""), "S.KEY");

  // A record whose key or check was changed.
  for (const size_t at : {12u, 44u, 200u}) {
    // Each round starts from the good list, so one changed bit at a time must be enough for a
    // refusal.
    Bytes bad = list;
    bad[at] ^= 0x10;
    put("KEYLIST.PUB", bad);
    put_plain_key(1, session_key(23, 3));
    const Outcome r = run(KORVEX_KSEAL, {}, "");
    expect_failed_and_empty(r, "cannot be used");
    EXPECT_EQ(file("KEYLIST.PUB"), bad);
  }

  fs::remove(path("KEYLIST.PUB"));
  put_plain_key(1, session_key(23, 3));
  expect_failed_and_empty(run(KORVEX_KSEAL, {}, ""), "KEYLIST.PUB");
  put_plain_key(1, session_key(23, 3));
  // Even a mistake in the arguments must empty S.KEY, since the plain session key is already in
  // it.
  expect_failed_and_empty(run(KORVEX_KSEAL, {"extra"}, ""), "no arguments");
}

TEST_F(KeytoolsPrograms, KeygenRefusesWithoutChangingAnything) {
  ASSERT_EQ(keygen({"Judy"}, "judy's phrase").status, 0);
  const Bytes list = file("KEYLIST.PUB");
  const Bytes private_file = file("PRIVATE.KEY");
  const auto unchanged = [&](const Outcome& r, const std::string& message) {
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(file("KEYLIST.PUB"), list);
    EXPECT_EQ(file("PRIVATE.KEY"), private_file);
  };
  // Without --private the key would go to PRIVATE.KEY, which exists, so the message has to point
  // to --force.
  unchanged(keygen({"Karl"}, "karl's phrase"), "--force");
  // Calls run and not keygen, because keygen types the same phrase twice and these cases need
  // other keys.
  unchanged(run(KORVEX_KEYGEN, {"--private", "K.KEY", "Karl"}, "one phrase\rother phrase\r"),
            "differ");
  unchanged(run(KORVEX_KEYGEN, {"--private", "K.KEY", "Karl"}, "\r"), "too short");
  unchanged(run(KORVEX_KEYGEN, {"--private", "K.KEY", "Karl"}, "one phrase\r"), "no pass phrase");
  // The name is one character too long. The phrase "k" would be too short as well, but the message
  // must be about the name, and about the size in the next case.
  unchanged(run(KORVEX_KEYGEN, {"--private", "K.KEY", std::string(36, 'K')}, "k\rk\r"), "35");
  unchanged(run(KORVEX_KEYGEN, {"--size", "100", "Karl"}, "k\rk\r"), "64, 96 or 128");
  EXPECT_FALSE(fs::exists(path("K.KEY")));

  Bytes partial = list;
  // Leaves 707 bytes, so the list does not end on a whole record and nothing may be added. The
  // private key must not appear either, as its public half would be in no list.
  partial.pop_back();
  put("KEYLIST.PUB", partial);
  const Outcome r = keygen({"--private", "K.KEY", "Karl"}, "karl's phrase");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(file("KEYLIST.PUB"), partial);
  EXPECT_FALSE(fs::exists(path("K.KEY")));
  put("KEYLIST.PUB", list);

  // --force replaces the private key and adds the new public key.
  const Outcome forced = keygen({"--force", "Judy", "Two"}, "judy's second phrase");
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(file("PRIVATE.KEY"), private_file);
  EXPECT_EQ(mode_of("PRIVATE.KEY"), 0600u);
  // The record of the replaced key stays in the list and the new one follows it.
  EXPECT_EQ(file("KEYLIST.PUB").size(), 2 * 708u);
  EXPECT_NE(forced.out.find("Judy Two"), std::string::npos);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ + "/dir")) ++entries;
  // PRIVATE.KEY and KEYLIST.PUB.
  EXPECT_EQ(entries, 2u) << "no staged file is left behind";
}

TEST_F(KeytoolsPrograms, KeygenSaysWhenAKeyLiesBeyondWhatACallCanChoose) {
  // 254 records of zeros are no usable keys, but keygen goes by the size of the list, so the next
  // key is number 255.
  put("KEYLIST.PUB", Bytes(254 * 708, 0));
  const Outcome first = keygen({"--private", "1.KEY", "Last"}, "last phrase");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("Key 255 "), std::string::npos) << first.out;
  EXPECT_EQ(first.err.find("only the first 255"), std::string::npos) << first.err;
  const Outcome second = keygen({"--private", "2.KEY", "Beyond"}, "beyond phrase");
  // The position in S.KEY is one byte, so 256 cannot be chosen there. The key is made all the
  // same, and the exit status stays 0 with a warning on standard error.
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("Key 256 "), std::string::npos) << second.out;
  EXPECT_NE(second.err.find("only the first 255"), std::string::npos) << second.err;
}

TEST_F(KeytoolsPrograms, KeygenAsksAgainForAPhraseShorterThanEightCharacters) {
  // Seven characters are refused, eight taken; a source of keys that ends
  // after a refused phrase makes no key and fails.
  const Outcome asked_again =
      run(KORVEX_KEYGEN, {"--cost", "minimal", "Lena"}, "1234567\r12345678\r12345678\r");
  ASSERT_EQ(asked_again.status, 0) << asked_again.err;
  EXPECT_NE(asked_again.err.find("too short: it needs at least 8 characters"), std::string::npos)
      << asked_again.err;
  // Sealing and opening a session key shows that the private key is under the accepted phrase and
  // not the refused one. The lambda returns a value, so it uses EXPECT, because ASSERT works only
  // in functions returning void.
  const Outcome opened = [&] {
    put_plain_key(1, session_key(31, 4));
    EXPECT_EQ(run(KORVEX_KSEAL, {}, "").status, 0);
    return run(KORVEX_KUNSEAL, {}, "12345678\r");
  }();
  EXPECT_EQ(opened.status, 0) << opened.err;

  // With the files of the first part still there, keygen would stop at the existing PRIVATE.KEY,
  // and the checks for missing files below would fail.
  fs::remove(path("PRIVATE.KEY"));
  fs::remove(path("KEYLIST.PUB"));
  for (const char* keys : {"short\r", "short\rshorter\r", "\r\r\r"}) {
    const Outcome refused = run(KORVEX_KEYGEN, {"--cost", "minimal", "Lena"}, keys);
    EXPECT_NE(refused.status, 0) << keys;
    EXPECT_NE(refused.err.find("too short"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("no key made"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(path("PRIVATE.KEY"))) << keys;
    EXPECT_FALSE(fs::exists(path("KEYLIST.PUB"))) << keys;
  }
}

TEST_F(KeytoolsPrograms, KeygenSealsAtModerateCostByDefaultAndOffersNoCheaperOne) {
  // The one key of these tests made at the default cost (a second or so).
  const Outcome made = run(KORVEX_KEYGEN, {"Mona"}, "mona's phrase\rmona's phrase\r");
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes key = file("PRIVATE.KEY");
  ASSERT_EQ(key.size(), 164u);
  const auto limit = [&](size_t at) {
    uint64_t v = 0;
    // Reads 8 little-endian bytes from the highest down: the passes at offset 12 and the memory
    // limit at 20.
    for (size_t i = 8; i-- > 0;) v = v << 8 | key[at + i];
    return v;
  };
  EXPECT_GE(limit(12), uint64_t(crypto_pwhash_argon2id_OPSLIMIT_MODERATE));
  EXPECT_GE(limit(20), uint64_t(crypto_pwhash_argon2id_MEMLIMIT_MODERATE));
  EXPECT_EQ(made.err.find("cheap"), std::string::npos) << made.err;

  const Outcome help = run(KORVEX_KEYGEN, {"--help"}, "");
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--cost moderate|sensitive"), std::string::npos) << help.out;
  // The test cost is accepted but must not be offered in the help text.
  EXPECT_EQ(help.out.find("minimal"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("interactive"), std::string::npos) << help.out;
  // The test cost, when given, says what it is.
  const Outcome cheap = keygen({"--private", "T.KEY", "Tess"}, "tess's phrase");
  ASSERT_EQ(cheap.status, 0) << cheap.err;
  EXPECT_NE(cheap.err.find("cheap to guess"), std::string::npos) << cheap.err;
}

}  // namespace
