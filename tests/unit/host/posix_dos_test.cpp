/*
 * Exercises PosixDos, which serves DOS paths, searches and file handles from host directories,
 * against a real temporary directory. The fixture builds a small tree, maps two drives onto it,
 * one inside the other, and attaches a recorder for errors. Tests act through DOS names and
 * compare the results with what lies on the host. Reading the recorded errors also clears them, so
 * a check covers what happened since the previous one and the order of calls within a test
 * matters. Path resolution, searches, open modes and failures run from tables.
 */
#include "host/posix_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"

namespace korvex::host {
namespace {

using machine::FileHandle;
using machine::FileMode;
using machine::FindData;

// Drive C: is the temporary directory, D: its subdirectory Dee:
//   Docs/Readme.TXT  Docs/NOTES.TXT  Docs/Notes.txt  Docs/a.b.c  Docs/.hidden  Docs/Sub/
//   Dee/file.bin  Dee/Inner/x.txt
class PosixDosTest : public testing::Test {
 protected:
  // NOTES.TXT and Notes.txt differ only in case, so these tests need a host file system that tells
  // them apart.
  PosixDosTest() {
    dir.write_file("Docs/Readme.TXT", "hello");
    dir.write_file("Docs/NOTES.TXT", "upper");
    dir.write_file("Docs/Notes.txt", "mixed");
    dir.write_file("Docs/a.b.c", "abc");
    dir.write_file("Docs/.hidden", "h");
    // Written only to have Docs/Sub created; unlinking it afterwards leaves the directory empty
    // for the search that expects no match there.
    dir.write_file("Docs/Sub/.keep", "");
    ::unlink(host("Docs/Sub/.keep").c_str());
    dir.write_file("Dee/file.bin", "0123456789");
    dir.write_file("Dee/Inner/x.txt", "x");
    // D:'s root lies inside C:, so one file can be reached through both drives: C:\DEE\FILE.BIN
    // and D:\FILE.BIN are both Dee/file.bin.
    dos = std::make_unique<PosixDos>(DriveMap{{'C', dir.path()}, {'D', dir.path() + "/Dee"}},
                                     dir.path());
    dos->set_error_trap(&errors);
  }

  std::string host(const std::string& relative) const { return dir.path() + "/" + relative; }
  // The errors reported since the last call.
  std::vector<int> reported() {
    std::vector<int> e = errors.errors;
    errors.errors.clear();
    return e;
  }
  // Every name a search finds, or the search's result when it finds none.
  std::vector<std::string> search(const std::string& pattern, uint8_t mask, int* first = nullptr) {
    FindData data;
    std::vector<std::string> names;
    int r = dos->find_first(data, pattern, mask);
    // Handed back separately because the list is empty both for a search without a match (0) and
    // for one that cannot be made (-1).
    if (first != nullptr) *first = r;
    for (; r == 1; r = dos->find_next(data)) names.push_back(data.name);
    return names;
  }
  // Reads until at_end or the first failed read. If the open fails, the handle is 0: the loop is
  // skipped, close(0) does nothing, and an empty list comes back while the open's error stays in
  // the recorder.
  std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    FileHandle f = dos->open(path, FileMode::Input);
    std::string line;
    while (f != 0 && !dos->at_end(f) && dos->read_line(f, line)) lines.push_back(line);
    dos->close(f);
    return lines;
  }

  // Members are destroyed in reverse order, so dos goes first, while the recorder it was given and
  // the directory still exist.
  fakes::TempDir dir;
  fakes::RecordingErrors errors;
  std::unique_ptr<PosixDos> dos;
};

// --- resolving paths ---

struct ResolveCase {
  const char* cd;        // change_dir first, unless empty
  const char* path;      // the DOS path
  const char* expected;  // host path below the temporary directory; nullptr: empty result
};

// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the
// struct; without it a failing case is shown as raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << c.cd << " then " << c.path;
}

class ResolveTest : public PosixDosTest, public testing::WithParamInterface<ResolveCase> {};

// Resolving is a pure question: even a case without a result, such as the unmapped Q:, must leave
// no error behind.
TEST_P(ResolveTest, FindsTheHostPath) {
  const ResolveCase& c = GetParam();
  // With an empty cd the case starts where the fixture does, at the root of C:.
  if (*c.cd != 0) {
    ASSERT_TRUE(dos->change_dir(c.cd));
  }
  // An empty string and nullptr differ here: "" stands for the temporary directory itself, as for
  // ..\.. from C:\DOCS, and nullptr for an empty answer from host_path.
  std::string expected = c.expected == nullptr ? "" : dir.path() + c.expected;
  EXPECT_EQ(dos->host_path(c.path), expected) << c.path;
  EXPECT_EQ(reported(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveTest,
    testing::Values(ResolveCase{"", "C:\\DOCS\\README.TXT", "/Docs/Readme.TXT"},
                    ResolveCase{"", "c:/docs/readme.txt", "/Docs/Readme.TXT"},
                    ResolveCase{"", "C:\\DOCS\\Notes.txt", "/Docs/Notes.txt"},
                    ResolveCase{"", "C:\\DOCS\\NOTES.TXT", "/Docs/NOTES.TXT"},
                    ResolveCase{"", "C:\\DOCS\\notes.Txt", "/Docs/NOTES.TXT"},
                    ResolveCase{"", "\\..\\..\\DOCS", "/Docs"},
                    ResolveCase{"", "C:\\DOCS\\New.Txt", "/Docs/New.Txt"},
                    ResolveCase{"", "C:\\MISSING\\New.txt", "/MISSING/New.txt"},
                    ResolveCase{"C:\\DOCS", "README.TXT", "/Docs/Readme.TXT"},
                    ResolveCase{"C:\\DOCS", "SUB\\..\\.\\NOTES.TXT", "/Docs/NOTES.TXT"},
                    ResolveCase{"C:\\DOCS", "..\\..", ""},
                    ResolveCase{"C:\\DOCS", "\\DEE\\INNER", "/Dee/Inner"},
                    ResolveCase{"", "D:\\INNER\\X.TXT", "/Dee/Inner/x.txt"},
                    ResolveCase{"", "D:..\\..\\FILE.BIN", "/Dee/file.bin"},
                    ResolveCase{"D:\\INNER", "D:X.TXT", "/Dee/Inner/x.txt"},
                    ResolveCase{"D:\\INNER", "X.TXT", "/X.TXT"}, ResolveCase{"", "Q:\\X", nullptr},
                    ResolveCase{"", "C:\\A:B", nullptr}));

TEST_F(PosixDosTest, StartsInTheDriveHoldingTheStartDirectory) {
  // The start directory lies below both roots and the deeper one wins, which gives D:\Inner rather
  // than C:\Dee\Inner. The lower-case letter and the slash at the end of the root make no
  // difference.
  PosixDos nested(DriveMap{{'C', dir.path()}, {'d', dir.path() + "/Dee/"}},
                  dir.path() + "/Dee/Inner");
  EXPECT_EQ(nested.current_drive(), 'D');
  EXPECT_EQ(nested.current_dir(), "D:\\Inner");
  EXPECT_EQ(nested.current_dir('C'), "C:\\");

  // The start directory is below neither root, so the current directory is the root of a mapped
  // drive: D:, although E: is listed first.
  PosixDos outside(DriveMap{{'E', dir.path()}, {'D', dir.path() + "/Dee"}}, "/elsewhere/else");
  EXPECT_EQ(outside.current_drive(), 'D');
  EXPECT_EQ(outside.current_dir(), "D:\\");
}

TEST_F(PosixDosTest, ChangeDirKeepsHostSpellingAndTheCurrentDrive) {
  EXPECT_TRUE(dos->change_dir("c:\\docs\\sub"));
  EXPECT_EQ(dos->current_dir(), "C:\\Docs\\Sub");
  // Each drive keeps its own current directory. Naming D: moves only D:'s, so the .. further down
  // still acts on C: and takes C:\Docs\Sub to C:\Docs.
  EXPECT_TRUE(dos->change_dir("D:INNER"));
  EXPECT_EQ(dos->current_drive(), 'C');
  EXPECT_EQ(dos->current_dir('d'), "D:\\Inner");
  EXPECT_EQ(dos->current_dir(), "C:\\Docs\\Sub");
  EXPECT_TRUE(dos->change_dir(".."));
  EXPECT_EQ(dos->current_dir(), "C:\\Docs");
  // More .. than there are levels is no error; the path stops at the root.
  EXPECT_TRUE(dos->change_dir("..\\..\\.."));
  EXPECT_EQ(dos->current_dir(), "C:\\");
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, ChangeDirRefusesWhatIsNoDirectory) {
  ASSERT_TRUE(dos->change_dir("C:\\DOCS"));
  EXPECT_FALSE(dos->change_dir("NOWHERE"));
  EXPECT_FALSE(dos->change_dir("README.TXT"));
  EXPECT_FALSE(dos->change_dir("Q:\\"));
  // A missing directory and a plain file both give 76, an unmapped drive 68. The check after this
  // one shows that a refused change leaves the current directory as it was.
  EXPECT_EQ(reported(), (std::vector<int>{76, 76, 68}));
  EXPECT_EQ(dos->current_dir(), "C:\\Docs");
}

TEST_F(PosixDosTest, DrivesMustBeMappedAndPresent) {
  // E: is mapped, but to a host directory that does not exist. Selecting it gives 71, whereas a
  // letter without a mapping gives 68, also when current_dir is asked about it and answers an
  // empty string.
  PosixDos two(DriveMap{{'C', dir.path()}, {'E', dir.path() + "/NoSuchDir"}}, dir.path());
  two.set_error_trap(&errors);
  EXPECT_FALSE(two.set_current_drive('q'));
  EXPECT_FALSE(two.set_current_drive('E'));
  EXPECT_EQ(two.current_dir('Q'), "");
  EXPECT_EQ(reported(), (std::vector<int>{68, 71, 68}));
  EXPECT_EQ(two.current_drive(), 'C');
  FindData data;
  // The answer is -1 and not 0, so a caller can tell a drive that is not there from a file that is
  // not found.
  EXPECT_EQ(two.find_first(data, "E:\\TESTPATH.$$$", 0x27), -1);
  EXPECT_TRUE(dos->set_current_drive('d'));
  EXPECT_EQ(dos->current_drive(), 'D');
  EXPECT_EQ(dos->current_dir(), "D:\\");
}

// --- searches ---

struct FindCase {
  const char* pattern;
  // DOS attribute mask. In these cases 0x02 lets names with a leading dot in and 0x10 lets
  // directories in; ordinary files match with or without those bits.
  uint8_t mask;
  // 1 for a match, 0 for no match in a directory that exists, -1 when the directory or drive
  // cannot be searched.
  int first;  // find_first's result
  std::vector<std::string> names;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.pattern << " mask " << int(c.mask);
}

class FindTest : public PosixDosTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindTest, FindsTheMatchingEntries) {
  const FindCase& c = GetParam();
  int first = 0;
  EXPECT_EQ(search(c.pattern, c.mask, &first), c.names) << c.pattern;
  EXPECT_EQ(first, c.first) << c.pattern;
  EXPECT_EQ(reported(), std::vector<int>{});  // searches report nothing
}

// The order counts, because names are compared as a list: a.b.c comes before NOTES.TXT whatever
// the case, and of two names equal but for case the upper-case one comes first.
const std::vector<std::string> kDocsFiles = {"a.b.c", "NOTES.TXT", "Notes.txt", "Readme.TXT"};

// 0x27 & ~0x02 is 0x25, which leaves out .hidden, and without 0x10 the entries Sub, "." and ".."
// are missing too. A name that matches nothing gives 0 even in the empty SUB. A missing directory,
// a file used as a directory, a wildcard in the directory part and an unmapped drive give -1. An
// empty pattern, or one ending in a backslash, has no name to match and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Searches, FindTest,
    testing::Values(
        FindCase{"C:\\DOCS\\*.*", 0x27 & ~0x02, 1, kDocsFiles},
        FindCase{"C:\\DOCS\\*.*",
                 0x10,
                 1,
                 {".", "..", "a.b.c", "NOTES.TXT", "Notes.txt", "Readme.TXT", "Sub"}},
        FindCase{
            "C:\\DOCS\\*.*", 0x27, 1, {".hidden", "a.b.c", "NOTES.TXT", "Notes.txt", "Readme.TXT"}},
        FindCase{"C:\\DOCS\\*",
                 0x12,
                 1,
                 {".", "..", ".hidden", "a.b.c", "NOTES.TXT", "Notes.txt", "Readme.TXT", "Sub"}},
        FindCase{"c:/docs/*.txt", 0x27, 1, {"NOTES.TXT", "Notes.txt", "Readme.TXT"}},
        FindCase{"C:\\DOCS\\readme.txt", 0x27, 1, {"Readme.TXT"}},
        FindCase{"C:\\DOCS\\S?B", 0x10, 1, {"Sub"}}, FindCase{"C:\\DOCS\\S?B", 0x27, 0, {}},
        FindCase{"C:\\DOCS\\..", 0x10, 1, {".."}}, FindCase{"C:\\DOCS\\TESTPATH.$$$", 0x27, 0, {}},
        FindCase{"C:\\DOCS\\SUB\\TESTPATH.$$$", 0x27, 0, {}},
        FindCase{"C:\\NOWHERE\\TESTPATH.$$$", 0x27, -1, {}},
        FindCase{"C:\\DOCS\\README.TXT\\X", 0x27, -1, {}}, FindCase{"C:\\DO*\\X", 0x27, -1, {}},
        FindCase{"Q:\\*.*", 0x27, -1, {}},
        FindCase{"C:\\*.*", 0x10, 1, {"Dee", "Docs"}},  // no "." or ".." at a root
        FindCase{"C:\\*.*", 0x27, 0, {}}, FindCase{"\\DOCS", 0x10, 1, {"Docs"}},
        FindCase{"\\DOCS", 0x27, 0, {}}, FindCase{"C:\\DOCS\\", 0x10, 0, {}},
        FindCase{"D:*.*", 0x27, 1, {"file.bin"}}, FindCase{"", 0x27, 0, {}}));

TEST_F(PosixDosTest, FillsTheFindDataArea) {
  // 70000 does not fit in 16 bits, so the upper half of the size field has to be filled as well.
  std::string bytes(70000, 'z');
  dir.write_file("Docs/AVeryLongFileName.text", bytes);
  // Broken-down local time; tm_isdst of -1 lets mktime work out whether daylight saving applies on
  // that date. The file then gets this time as its modification time, so the packed fields below
  // can be computed by hand.
  struct tm local {};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 6 - 1;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  struct timespec times[2] = {{::mktime(&local), 0}, {::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host("Docs/AVeryLongFileName.text").c_str(), times, 0), 0);

  FindData data;
  // Filled with a value that is not zero, so that bytes which find_first fails to set show up in
  // the checks for zero.
  data.area.fill(0xEE);
  ASSERT_EQ(dos->find_first(data, "C:\\DOCS\\AVERY*", 0x27), 1);
  EXPECT_EQ(data.name, "AVeryLongFileName.text");
  EXPECT_EQ(data.size, 70000u);
  EXPECT_EQ(data.attributes, 0x20);
  const auto& a = data.area;
  for (int i = 0; i < 21; ++i) EXPECT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[21], 0x20);
  // The time word, low byte first: hours from bit 11, minutes from bit 5, then seconds in steps of
  // two. 13:45:31 gives 26624 + 1440 + 15 = 28079; the odd second is lost, as 31 / 2 is 15.
  EXPECT_EQ(a[22] | a[23] << 8, 13 << 11 | 45 << 5 | 15);
  // The date word counts years from 1980, so 2021 is 41: 20992 + 192 + 15 = 21199.
  EXPECT_EQ(a[24] | a[25] << 8, 41 << 9 | 6 << 5 | 15);
  // 70000 is 0x00011170, stored as the bytes 0x70, 0x11, 0x01, 0x00.
  EXPECT_EQ(uint32_t(a[26] | a[27] << 8 | a[28] << 16 | a[29] << 24), 70000u);
  // The name field has 13 bytes including its closing zero, so the area keeps the first 12
  // characters while data.name holds the whole name.
  EXPECT_EQ(std::string(a.begin() + 30, a.begin() + 42), "AVeryLongFil");
  EXPECT_EQ(a[42], 0);
  EXPECT_EQ(dos->find_next(data), 0);
}

TEST_F(PosixDosTest, ShortNamesEndWithAZeroAndReplaceTheLastMatch) {
  FindData data;
  ASSERT_EQ(dos->find_first(data, "C:\\DOCS\\*.TXT", 0x27), 1);
  ASSERT_EQ(dos->find_next(data), 1);
  ASSERT_EQ(dos->find_next(data), 1);
  EXPECT_EQ(data.name, "Readme.TXT");
  // Building the string stops at the first zero. Readme.TXT takes bytes 30 to 39, so byte 40 must
  // be zero or the text would run on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data.area[30])), "Readme.TXT");
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.area[26], 5);
  EXPECT_EQ(dos->find_next(data), 0);
}

TEST_F(PosixDosTest, ClampsSizesTo32Bits) {
  dir.write_file("Docs/huge.bin", "");
  // Five GiB without writing any data: truncate makes a sparse file where the file system allows
  // it. Cutting the size to 32 bits would give 0x40000000, one GiB, which is why the largest value
  // is expected instead.
  if (::truncate(host("Docs/huge.bin").c_str(), int64_t(5) << 30) != 0) {
    GTEST_SKIP() << "no sparse files here";
  }
  FindData data;
  ASSERT_EQ(dos->find_first(data, "C:\\DOCS\\HUGE.BIN", 0x27), 1);
  EXPECT_EQ(data.size, 0xFFFFFFFFu);
  for (int i = 26; i < 30; ++i) EXPECT_EQ(data.area[i], 0xFF);
}

TEST_F(PosixDosTest, MarksFilesThatCannotBeWrittenReadOnly) {
  // The superuser may write in spite of the permission bits, so the file would not count as
  // read-only.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write everything";
  ASSERT_EQ(::chmod(host("Docs/a.b.c").c_str(), 0444), 0);
  FindData data;
  ASSERT_EQ(dos->find_first(data, "C:\\DOCS\\A.B.C", 0x27), 1);
  // The 0x20 of an ordinary file plus 0x01 for read-only.
  EXPECT_EQ(data.attributes, 0x21);
}

// --- files ---

TEST_F(PosixDosTest, WritesAppendsAndReadsLinesWithAnyEnding) {
  FileHandle out = dos->open("C:\\DOCS\\Log.Txt", FileMode::Output);
  ASSERT_NE(out, 0);
  EXPECT_TRUE(dos->write(out, "a\r\nb"));
  dos->close(out);
  // Spelled differently from the first open, yet it must reach the same host file and leave the
  // name Log.Txt alone.
  FileHandle app = dos->open("c:\\docs\\LOG.TXT", FileMode::Append);
  ASSERT_NE(app, 0);
  EXPECT_TRUE(dos->write(app, "\nc\rd\r\n\re\n\nf"));
  dos->close(app);
  // write stores the bytes as they are: it adds no line end and converts none.
  EXPECT_EQ(dir.read_file("Docs/Log.Txt"), "a\r\nb\nc\rd\r\n\re\n\nf");

  FileHandle in = dos->open("C:\\DOCS\\LOG.TXT", FileMode::Input);
  ASSERT_NE(in, 0);
  std::vector<std::string> lines;
  std::string line;
  while (!dos->at_end(in)) {
    ASSERT_TRUE(dos->read_line(in, line));
    lines.push_back(line);
  }
  // CR LF, LF and a lone CR each end one line. In d\r\n\re the pair ends d and the next CR ends an
  // empty line; in e\n\nf the second LF does the same. The final f counts although nothing ends
  // it.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e", "", "f"}));
  EXPECT_EQ(reported(), std::vector<int>{});
  // Reading past the end fails with 62 and also clears line, so no text from the previous read is
  // left in it.
  EXPECT_FALSE(dos->read_line(in, line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(reported(), std::vector<int>{62});
  dos->close(in);
}

TEST_F(PosixDosTest, OutputTruncatesAndAppendCreates) {
  FileHandle out = dos->open("C:\\DOCS\\README.TXT", FileMode::Output);
  ASSERT_NE(out, 0);
  // The old five bytes are gone as soon as the file is opened, before anything is written.
  EXPECT_EQ(dos->length(out), 0);
  EXPECT_TRUE(dos->write(out, "x"));
  dos->close(out);
  EXPECT_EQ(dir.read_file("Docs/Readme.TXT"), "x");
  FileHandle app = dos->open("C:\\DOCS\\Capture.Cap", FileMode::Append);
  ASSERT_NE(app, 0);
  dos->close(app);
  EXPECT_TRUE(dir.exists("Docs/Capture.Cap"));
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, AnEmptyFileIsAtItsEnd) {
  dir.write_file("empty.txt", "");
  FileHandle in = dos->open("EMPTY.TXT", FileMode::Input);
  ASSERT_NE(in, 0);
  // True before any read, so a loop that asks at_end first never touches an empty file. Reading
  // regardless is an error, as past the end of any other file.
  EXPECT_TRUE(dos->at_end(in));
  std::string line;
  EXPECT_FALSE(dos->read_line(in, line));
  EXPECT_EQ(reported(), std::vector<int>{62});
}

TEST_F(PosixDosTest, LineEndsAreFoundAcrossReadAheadBoundaries) {
  // A CR LF pair split at every power-of-two offset a read-ahead buffer might use.
  std::string text;
  std::vector<std::string> expected;
  // At 256 the line is 255 bytes of z, which puts its CR at offset 255 and its LF at 256. The text
  // is then 257 long, so at 512 the line has 254 bytes. A fill line takes 999 bytes and is added
  // only while more than 1000 are left, so the unsigned subtraction cannot wrap.
  for (size_t boundary = 256; boundary <= (size_t(1) << 20); boundary *= 2) {
    // Short lines up to near the boundary, then one whose CR is its last byte.
    while (boundary - 1 - text.size() > 1000) {
      // The letter changes from line to line, so a lost, repeated or swapped line is noticed.
      expected.push_back(std::string(997, char('a' + expected.size() % 26)));
      text += expected.back() + "\r\n";
    }
    expected.push_back(std::string(boundary - 1 - text.size(), 'z'));
    text += expected.back() + "\r\n";
  }
  // No line end follows, so the last stretch of the file has to be returned as a line too.
  text += "last";
  expected.push_back("last");
  dir.write_file("big.txt", text);
  EXPECT_EQ(read_lines("BIG.TXT"), expected);
}

TEST_F(PosixDosTest, CtrlZEndsATextFile) {
  // The 0x1A ends the text: what follows is not returned, while the line it cuts short still
  // counts.
  dir.write_file("dos.txt",
                 "one\r\ntwo\x1A"
                 "garbage\r\n");
  EXPECT_EQ(read_lines("DOS.TXT"), (std::vector<std::string>{"one", "two"}));
  // Here the 0x1A follows a complete line and must not produce an extra empty one. at_end has to
  // be true in front of it, or the loop in read_lines would read once more.
  dir.write_file("dos2.txt", "one\r\n\x1A");
  EXPECT_EQ(read_lines("DOS2.TXT"), (std::vector<std::string>{"one"}));
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, AnEndlessLineComesInPiecesWithNothingLost) {
  std::string endless(100000, 'q');
  dir.write_file("endless.txt", endless);
  std::string joined;
  for (const std::string& piece : read_lines("ENDLESS.TXT")) {
    // An empty piece would mean a read that made no progress. How long the pieces are is left
    // open; only joined together must they give back all 100000 bytes.
    EXPECT_FALSE(piece.empty());
    joined += piece;
  }
  EXPECT_EQ(joined, endless);
}

TEST_F(PosixDosTest, RandomRecordsPastTheEndReadAsZerosAndWritingExtends) {
  // Records have a fixed length and are numbered from 1, so record n starts at offset (n - 1) *
  // 135. Opening in this mode creates the missing file.
  FileHandle f = dos->open("KORVEX.DEF", FileMode::Random, 135);
  ASSERT_NE(f, 0);
  EXPECT_TRUE(dir.exists("KORVEX.DEF"));
  EXPECT_EQ(dos->length(f), 0);
  std::string record;
  // Reading a record that does not exist succeeds and yields a full record of zeros.
  EXPECT_TRUE(dos->get_record(f, 1, record));
  EXPECT_EQ(record, std::string(135, '\0'));
  EXPECT_TRUE(dos->at_end(f));
  // Record 3 starts at offset 270. The gap before it and the rest of the record after abc are
  // filled with zeros, so the file grows from 0 to 3 * 135 = 405 bytes.
  EXPECT_TRUE(dos->put_record(f, 3, "abc"));
  EXPECT_EQ(dos->length(f), 405);
  EXPECT_TRUE(dos->get_record(f, 2, record));
  EXPECT_EQ(record, std::string(135, '\0'));
  // After record 2 the position is 270, still short of 405.
  EXPECT_FALSE(dos->at_end(f));
  EXPECT_TRUE(dos->get_record(f, 9, record));
  EXPECT_EQ(record, std::string(135, '\0'));
  EXPECT_EQ(reported(), std::vector<int>{});
  dos->close(f);

  f = dos->open("korvex.def", FileMode::Random, 135);
  ASSERT_NE(f, 0);
  EXPECT_TRUE(dos->get_record(f, 3, record));
  EXPECT_EQ(record, "abc" + std::string(132, '\0'));
  EXPECT_TRUE(dos->put_record(f, 1, std::string(135, 'r')));
  // Read on the host while the handle is still open, so put_record must not hold its bytes back
  // until close. The 136th byte belongs to record 2 and has to stay zero.
  EXPECT_EQ(dir.read_file("KORVEX.DEF").substr(0, 136), std::string(135, 'r') + '\0');
  // Data longer than the record gives 59 and record numbers below 1 give 63. Nothing is written,
  // so the length checked afterwards is still 405.
  EXPECT_FALSE(dos->put_record(f, 2, std::string(136, 'x')));
  EXPECT_FALSE(dos->get_record(f, 0, record));
  EXPECT_FALSE(dos->put_record(f, -1, "x"));
  EXPECT_EQ(reported(), (std::vector<int>{59, 63, 63}));
  EXPECT_EQ(dos->length(f), 405);
  dos->close(f);
}

TEST_F(PosixDosTest, RefusesImpossibleRecordLengths) {
  EXPECT_EQ(dos->open("SEEDS.SEC", FileMode::Random, 0), 0);
  EXPECT_EQ(dos->open("SEEDS.SEC", FileMode::Random, 40000), 0);
  // The record length is checked before the host file is made, so a refused open leaves no empty
  // file behind.
  EXPECT_EQ(reported(), (std::vector<int>{59, 59}));
  EXPECT_FALSE(dir.exists("SEEDS.SEC"));
}

TEST_F(PosixDosTest, BinaryPositionsCountFromOne) {
  FileHandle f = dos->open("D:FILE.BIN", FileMode::Binary);
  ASSERT_NE(f, 0);
  std::string data;
  // Position 3 is the third byte, the digit 2. The read ends after position 6, so the write that
  // follows replaces the digits 6 and 7.
  EXPECT_TRUE(dos->read_bytes(f, 3, 4, data));
  EXPECT_EQ(data, "2345");
  EXPECT_TRUE(dos->write(f, "ab"));  // at the current position, after the bytes read
  EXPECT_TRUE(dos->read_bytes(f, 9, 100, data));
  EXPECT_EQ(data, "89");  // short at the end
  EXPECT_TRUE(dos->at_end(f));
  // Starting beyond the end is no error; it gives no bytes. Position 0 and a negative count are
  // errors, as checked below.
  EXPECT_TRUE(dos->read_bytes(f, 50, 5, data));
  EXPECT_EQ(data, "");
  // The file has ten bytes, so writing at 13 fills positions 11 and 12 with zeros.
  EXPECT_TRUE(dos->write_bytes(f, 13, "!"));
  EXPECT_EQ(dos->length(f), 13);
  EXPECT_FALSE(dos->read_bytes(f, 0, 1, data));
  EXPECT_FALSE(dos->write_bytes(f, 0, "x"));
  EXPECT_FALSE(dos->read_bytes(f, 1, -1, data));
  EXPECT_EQ(reported(), (std::vector<int>{63, 63, 63}));
  dos->close(f);
  // The length is passed explicitly because the expected text contains zeros, at which a plain
  // literal would stop.
  EXPECT_EQ(dir.read_file("Dee/file.bin"), std::string("012345ab89\0\0!", 13));

  FileHandle created = dos->open("NEW.BIN", FileMode::Binary);
  EXPECT_NE(created, 0);
  EXPECT_EQ(dos->length(created), 0);
  EXPECT_TRUE(dir.exists("NEW.BIN"));
}

TEST_F(PosixDosTest, EveryOperationRefusesABadHandle) {
  std::string s;
  // Each call is turned so that false means refused: at_end must answer true, which stops loops
  // that wait for it, and length must be negative. close has no result, so its entry returns false
  // itself and only the error 52 is tested.
  const std::vector<std::function<bool()>> calls = {
      [&] { return dos->read_line(99, s); },
      [&] { return !dos->at_end(99); },
      [&] { return dos->write(99, "x"); },
      [&] { return dos->get_record(99, 1, s); },
      [&] { return dos->put_record(99, 1, "x"); },
      [&] { return dos->read_bytes(99, 1, 1, s); },
      [&] { return dos->write_bytes(99, 1, "x"); },
      [&] { return dos->length(99) >= 0; },
      [&] {
        dos->close(99);
        return false;
      },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_FALSE(calls[i]()) << i;
    EXPECT_EQ(reported(), std::vector<int>{52}) << i;
  }
  FileHandle f = dos->open("C:\\DOCS\\A.B.C", FileMode::Input);
  dos->close(f);
  EXPECT_FALSE(dos->read_line(f, s));  // closed handles are bad handles too
  dos->close(0);                       // "no file" closes quietly
  EXPECT_EQ(reported(), std::vector<int>{52});
}

struct ModeCase {
  FileMode mode;
  // One letter per operation, matching the table of calls in the test below.
  const char* refused;  // the operations that are not for this mode
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << int(c.mode);
}

class ModeTest : public PosixDosTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, RefusesOperationsOfOtherModes) {
  // The record length is passed for each mode, though only Random works in records. Output empties
  // the file, which does no harm because each case gets a new fixture.
  FileHandle f = dos->open("C:\\DOCS\\A.B.C", GetParam().mode, 16);
  ASSERT_NE(f, 0);
  std::string s;
  const std::string refused = GetParam().refused;
  const std::vector<std::pair<char, std::function<bool()>>> calls = {
      {'l', [&] { return dos->read_line(f, s); }},
      {'w', [&] { return dos->write(f, "x"); }},
      {'g', [&] { return dos->get_record(f, 1, s); }},
      {'p', [&] { return dos->put_record(f, 1, "x"); }},
      {'r', [&] { return dos->read_bytes(f, 1, 1, s); }},
      {'b', [&] { return dos->write_bytes(f, 1, "x"); }},
  };
  for (const auto& [code, call] : calls) {
    // Operations the mode allows are skipped rather than tried, so this test says nothing about
    // their results.
    if (refused.find(code) == std::string::npos) continue;
    EXPECT_FALSE(call()) << code;
    EXPECT_EQ(reported(), std::vector<int>{54}) << code;
  }
}

// What remains allowed is read_line for Input, write for Output and Append, the two record calls
// for Random, and write with both byte calls for Binary.
INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         testing::Values(ModeCase{FileMode::Input, "wgprb"},
                                         ModeCase{FileMode::Output, "lgprb"},
                                         ModeCase{FileMode::Append, "lgprb"},
                                         ModeCase{FileMode::Random, "lwrb"},
                                         ModeCase{FileMode::Binary, "lgp"}));

TEST_F(PosixDosTest, AFileWrittenSequentiallyIsOpenOnlyOnce) {
  FileHandle out = dos->open("C:\\DOCS\\README.TXT", FileMode::Output);
  ASSERT_NE(out, 0);
  // The other spelling does not help: files are compared after the name is resolved. While the
  // output handle is open, a second open, remove and rename are all refused with 55.
  EXPECT_EQ(dos->open("c:\\docs\\readme.txt", FileMode::Append), 0);
  EXPECT_EQ(dos->open("C:\\DOCS\\README.TXT", FileMode::Input), 0);
  EXPECT_FALSE(dos->remove("C:\\DOCS\\README.TXT"));
  EXPECT_FALSE(dos->rename("C:\\DOCS\\README.TXT", "C:\\DOCS\\OTHER.TXT"));
  EXPECT_EQ(reported(), (std::vector<int>{55, 55, 55, 55}));
  dos->close(out);
  EXPECT_TRUE(dir.exists("Docs/Readme.TXT"));

  // Handles that do not write sequentially may share a file: two readers on one, Random and Binary
  // together on another. Opening that second file for output is refused until close_all has
  // released it.
  FileHandle a = dos->open("C:\\DOCS\\NOTES.TXT", FileMode::Input);
  FileHandle b = dos->open("C:\\DOCS\\NOTES.TXT", FileMode::Input);
  FileHandle c = dos->open("C:\\DOCS\\A.B.C", FileMode::Random, 3);
  FileHandle d = dos->open("C:\\DOCS\\A.B.C", FileMode::Binary);
  EXPECT_TRUE(a != 0 && b != 0 && c != 0 && d != 0);
  EXPECT_EQ(dos->open("C:\\DOCS\\A.B.C", FileMode::Output), 0);
  EXPECT_EQ(reported(), std::vector<int>{55});
  dos->close_all();
  FileHandle again = dos->open("C:\\DOCS\\A.B.C", FileMode::Output);
  EXPECT_NE(again, 0);
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, RunsOutOfFilesWithError67) {
  std::vector<FileHandle> handles;
  // The upper bound only keeps the loop finite; the open that returns 0 is expected to end it much
  // earlier, with a single error.
  for (int i = 0; i < 10000; ++i) {
    FileHandle f = dos->open("C:\\DOCS\\A.B.C", FileMode::Input);
    if (f == 0) break;
    handles.push_back(f);
  }
  EXPECT_GE(handles.size(), 15u);
  EXPECT_LT(handles.size(), 10000u);
  EXPECT_EQ(reported(), std::vector<int>{67});
  // Sorting puts equal handles side by side, so adjacent_find proves that no handle was given out
  // twice.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  // With the table full, the number just released is the one the next open has to give.
  dos->close(handles[3]);
  EXPECT_EQ(dos->open("C:\\DOCS\\A.B.C", FileMode::Input), handles[3]);
}

struct FailCase {
  const char* what;
  // Returns the operation's own success, so each case is expected to give false and exactly one
  // error.
  std::function<bool(PosixDos&)> call;
  int error;
};

void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.what;
}

class FailTest : public PosixDosTest, public testing::WithParamInterface<FailCase> {};

TEST_P(FailTest, ReportsTheErrorOfItsClass) {
  EXPECT_FALSE(GetParam().call(*dos)) << GetParam().what;
  EXPECT_EQ(reported(), std::vector<int>{GetParam().error}) << GetParam().what;
}

// Turns the handle into the yes or no that the table expects, where handle 0 means the open
// failed.
bool opens(PosixDos& dos, const char* path, FileMode mode) {
  return dos.open(path, mode) != 0;
}

// The code follows the kind of fault. A missing file in a directory that exists is 53, but a
// missing directory, or a file in a directory's place, is 76. A name that is empty, holds a
// wildcard or has a colon inside is 64, an unmapped drive 68. The target readme.txt counts as
// existing because Readme.TXT matches it without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailTest,
    testing::Values(
        FailCase{"missing file",
                 [](PosixDos& d) { return opens(d, "C:\\DOCS\\NONE.TXT", FileMode::Input); }, 53},
        FailCase{"missing dir",
                 [](PosixDos& d) { return opens(d, "C:\\NONE\\X.TXT", FileMode::Input); }, 76},
        FailCase{"missing dir for output",
                 [](PosixDos& d) { return opens(d, "C:\\NONE\\X.TXT", FileMode::Output); }, 76},
        FailCase{"file as dir",
                 [](PosixDos& d) { return opens(d, "C:\\DOCS\\README.TXT\\X", FileMode::Output); },
                 76},
        FailCase{"directory as file",
                 [](PosixDos& d) { return opens(d, "C:\\DOCS", FileMode::Input); }, 75},
        FailCase{"wildcard name",
                 [](PosixDos& d) { return opens(d, "C:\\DOCS\\*.TXT", FileMode::Output); }, 64},
        FailCase{"empty name", [](PosixDos& d) { return opens(d, "", FileMode::Output); }, 64},
        FailCase{"directory name only",
                 [](PosixDos& d) { return opens(d, "C:\\DOCS\\", FileMode::Output); }, 64},
        FailCase{"colon inside",
                 [](PosixDos& d) { return opens(d, "C:\\DOCS\\A:B", FileMode::Output); }, 64},
        FailCase{"unmapped drive",
                 [](PosixDos& d) { return opens(d, "Q:\\X.TXT", FileMode::Output); }, 68},
        FailCase{"rename onto existing",
                 [](PosixDos& d) { return d.rename("C:\\DOCS\\A.B.C", "C:\\DOCS\\readme.txt"); },
                 58},
        FailCase{"rename missing",
                 [](PosixDos& d) { return d.rename("C:\\DOCS\\NONE", "C:\\DOCS\\X"); }, 53},
        FailCase{"rename from missing dir",
                 [](PosixDos& d) { return d.rename("C:\\NONE\\A", "C:\\DOCS\\X"); }, 76},
        FailCase{"rename into missing dir",
                 [](PosixDos& d) { return d.rename("C:\\DOCS\\A.B.C", "C:\\NONE\\X"); }, 76},
        FailCase{"rename across drives",
                 [](PosixDos& d) { return d.rename("C:\\DOCS\\A.B.C", "D:\\X"); }, 75},
        FailCase{"remove missing", [](PosixDos& d) { return d.remove("C:\\DOCS\\NONE"); }, 53},
        FailCase{"remove in missing dir", [](PosixDos& d) { return d.remove("C:\\NONE\\X"); }, 76},
        FailCase{"remove a directory", [](PosixDos& d) { return d.remove("C:\\DOCS\\SUB"); }, 75},
        FailCase{"remove no match", [](PosixDos& d) { return d.remove("C:\\DOCS\\*.ZIP"); }, 53},
        FailCase{"make existing dir", [](PosixDos& d) { return d.make_dir("C:\\docs"); }, 75},
        FailCase{"make dir in missing dir", [](PosixDos& d) { return d.make_dir("C:\\NONE\\X"); },
                 76},
        FailCase{"remove non-empty dir", [](PosixDos& d) { return d.remove_dir("C:\\DOCS"); }, 75},
        FailCase{"remove missing dir", [](PosixDos& d) { return d.remove_dir("C:\\NONE"); }, 76},
        FailCase{"remove a file as dir",
                 [](PosixDos& d) { return d.remove_dir("C:\\DOCS\\A.B.C"); }, 76},
        FailCase{"remove the root", [](PosixDos& d) { return d.remove_dir("D:\\"); }, 75},
        FailCase{"remove the current dir",
                 [](PosixDos& d) {
                   // change_dir must succeed for remove_dir to be tried at all, and it reports
                   // nothing when it does, so the single error comes from remove_dir.
                   return d.change_dir("D:\\INNER") && d.remove_dir("D:\\INNER\\..\\INNER");
                 },
                 75}),
    [](const testing::TestParamInfo<FailCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so "missing file"
      // becomes missing_file. Names must also stay unique, so two descriptions must not differ
      // only in punctuation. The cast is needed because isalnum is undefined for negative values.
      std::string name;
      for (char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(PosixDosTest, UnwritableDirectoriesAreRefusedWith70) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  // Making and deleting entries needs write permission on the directory, not on the file, so all
  // three calls fail. The checks that follow continue after a failure, so the mode is restored at
  // the end in either case.
  ASSERT_EQ(::chmod(host("Docs").c_str(), 0555), 0);
  EXPECT_EQ(dos->open("C:\\DOCS\\NEW.TXT", FileMode::Output), 0);
  EXPECT_FALSE(dos->make_dir("C:\\DOCS\\NEW"));
  EXPECT_FALSE(dos->remove("C:\\DOCS\\A.B.C"));
  EXPECT_EQ(reported(), (std::vector<int>{70, 70, 70}));
  ::chmod(host("Docs").c_str(), 0755);
}

TEST_F(PosixDosTest, RenameMovesAndCanChangeTheCase) {
  // The target matches the source itself, so this is not the collision that gives 58; the file
  // just takes the new spelling.
  EXPECT_TRUE(dos->rename("C:\\DOCS\\README.TXT", "C:\\DOCS\\README.TXT"));
  EXPECT_TRUE(dir.exists("Docs/README.TXT"));
  EXPECT_FALSE(dir.exists("Docs/Readme.TXT"));
  // A move between directories works within one drive, and the new name is stored as written.
  // Directories can be renamed as well, as shown below.
  EXPECT_TRUE(dos->rename("C:\\DOCS\\A.B.C", "C:\\DEE\\INNER\\Moved.C"));
  EXPECT_EQ(dir.read_file("Dee/Inner/Moved.C"), "abc");
  EXPECT_FALSE(dir.exists("Docs/a.b.c"));
  EXPECT_TRUE(dos->rename("C:\\DOCS\\SUB", "C:\\DOCS\\Sub2"));
  EXPECT_TRUE(dir.exists("Docs/Sub2"));
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, RemoveTakesWildcardsButSparesHiddenFilesAndDirectories) {
  // One call takes Readme.TXT, NOTES.TXT and Notes.txt. The search afterwards uses 0x12, which
  // lists dot files and directories as well, so whatever is left shows up.
  EXPECT_TRUE(dos->remove("C:\\DOCS\\*.TXT"));
  EXPECT_EQ(search("C:\\DOCS\\*.*", 0x12),
            (std::vector<std::string>{".", "..", ".hidden", "a.b.c", "Sub"}));
  EXPECT_TRUE(dos->remove("c:\\docs\\A.B.C"));
  EXPECT_FALSE(dir.exists("Docs/a.b.c"));
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, MakesAndRemovesDirectoriesWithTheNameAsWritten) {
  EXPECT_TRUE(dos->make_dir("C:\\DOCS\\NewDir"));
  EXPECT_TRUE(dir.exists("Docs/NewDir"));
  EXPECT_TRUE(dos->change_dir("\\DOCS\\NEWDIR"));
  EXPECT_EQ(dos->current_dir(), "C:\\Docs\\NewDir");
  // Going up first makes the relative name newdir resolve against C:\Docs.
  EXPECT_TRUE(dos->change_dir(".."));
  EXPECT_TRUE(dos->remove_dir("newdir"));
  EXPECT_FALSE(dir.exists("Docs/NewDir"));
  EXPECT_EQ(reported(), std::vector<int>{});
}

TEST_F(PosixDosTest, FreeMemoryIsReported) {
  EXPECT_GT(dos->free_memory(), 0);
}

TEST_F(PosixDosTest, NothingEscapesTheDriveDirectory) {
  // D: is a subdirectory of C:; going up from D:'s root stays there.
  EXPECT_TRUE(dos->change_dir("D:\\..\\..\\.."));
  EXPECT_EQ(dos->current_dir('D'), "D:\\");
  int first = 0;
  // The .. is dropped at the root, so this lists D:'s own root, without "." and "..". Had it gone
  // up, Dee and Docs would appear.
  EXPECT_EQ(search("D:\\..\\*.*", 0x10), (std::vector<std::string>{"file.bin", "Inner"}));
  // Resolves to D:\DOCS, which does not exist, although C:\DOCS does. The open below fails with 76
  // for the same reason, and that is the only error because searches report none.
  EXPECT_EQ(search("D:\\..\\DOCS\\*.*", 0x27, &first), std::vector<std::string>{});
  EXPECT_EQ(first, -1);
  EXPECT_EQ(dos->open("D:\\..\\DOCS\\README.TXT", FileMode::Input), 0);
  EXPECT_EQ(reported(), std::vector<int>{76});
}

}  // namespace
}  // namespace korvex::host
