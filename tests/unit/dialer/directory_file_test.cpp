#include "dialer/directory_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "fakes/file_size_limit.h"
#include "fakes/recording_dos.h"
#include "unit/dialer/dialer_rig.h"

namespace korvex::dialer {
namespace {

// The name, phone number and password take 30 + 20 + 12 = 62 bytes, and the date brings the record
// to 72. A blank record is therefore not all spaces, which matters wherever a cut one is filled
// up.
const std::string kBlankRecord = std::string(62, ' ') + "01-01-1990";

TEST(DirectoryRecord, TheFileFormIsTheFourFieldsPaddedWithSpaces) {
  const DirectoryRecord r = entry("Anna's Board", "127.0.0.1:2323", "pw1", "12-23-2026");
  const std::string form = r.serialise();
  ASSERT_EQ(form.size(), 72u);
  EXPECT_EQ(form.substr(0, 30), "Anna's Board" + std::string(18, ' '));
  EXPECT_EQ(form.substr(30, 20), "127.0.0.1:2323      ");
  EXPECT_EQ(form.substr(50, 12), "pw1         ");
  EXPECT_EQ(form.substr(62), "12-23-2026");
  EXPECT_EQ(DirectoryRecord::parse(form), r);
  EXPECT_EQ(DirectoryRecord().serialise(), kBlankRecord);
}

TEST(DirectoryRecord, AShortRecordKeepsWhatItHoldsAndIsCompletedBlank) {
  // Missing bytes come from the blank record at the same offset. With 66 bytes, four characters of
  // the date are already taken, so only 1-1990 is added; with 80, the last eight are dropped. The
  // last case states its length because the literal begins with a zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", kBlankRecord},
      {"Bob", "Bob" + kBlankRecord.substr(3)},
      {std::string(66, 'x'), std::string(66, 'x') + "1-1990"},
      {std::string(80, 'y'), std::string(72, 'y')},
      {std::string("\0\xff\r\n", 4), std::string("\0\xff\r\n", 4) + kBlankRecord.substr(4)},
  };
  for (const auto& [bytes, form] : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(DirectoryRecord::parse(bytes).serialise(), form);
  }
}

TEST(DirectoryRecord, TheEditLineHasSeparatorsAt31And52AndGivesTheFieldsBack) {
  const DirectoryRecord r = entry("Name", "555-1234", "secret", "03-04-2025");
  // The line is 30 + 1 + 20 + 1 + 12 = 64 characters. Columns count from 1, so the bars stand at
  // indexes 30 and 51. The date is not in the line and has to be handed to from_edit_line
  // separately.
  const std::string line = r.edit_line();
  ASSERT_EQ(line.size(), 64u);
  EXPECT_EQ(line[30], '|');
  EXPECT_EQ(line[51], '|');
  EXPECT_EQ(line.substr(52), "secret      ");
  EXPECT_EQ(DirectoryRecord::from_edit_line(line, "03-04-2025"), r);
}

TEST(DirectoryRecord, ADateSetIsCutOrPaddedToTenCharacters) {
  struct Case {
    const char* date;
    const char* last_on;
  };
  for (const Case& c : {Case{"12-23-2026", "12-23-2026"}, Case{"1-2-26", "1-2-26    "},
                        Case{"12-23-2026 and more", "12-23-2026"}, Case{"", "          "}}) {
    DirectoryRecord r;
    r.set_last_on(c.date);
    EXPECT_EQ(r.LastOn, c.last_on) << c.date;
  }
}

TEST(DirectoryRecord, WhatTheDiallerUsesIsTrimmed) {
  // Only the number loses its leading spaces. The name and password are trimmed at the end alone,
  // where the padding is.
  const DirectoryRecord r = entry("  The Board  ", "  host:23 ", " pass  ");
  EXPECT_EQ(r.dial_number(), "host:23");
  EXPECT_EQ(r.trimmed_name(), "  The Board");
  EXPECT_EQ(r.trimmed_password(), " pass");
  EXPECT_EQ(DirectoryRecord().dial_number(), "");
}

class DirectoryFileTest : public ::testing::Test {
 protected:
  fakes::FakeMachine fm;
  const std::string path = "C:\\telenum.dat";
  std::string file() const { return fm.dir.read_file("telenum.dat"); }
};

TEST_F(DirectoryFileTest, AMissingFileIsCreatedWith200BlankEntries) {
  Directory d;
  ASSERT_TRUE(open_directory(fm.dos, path, d));
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 14400u);
  for (int n = 0; n < 200; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(bytes.substr(size_t(n) * 72, 72), kBlankRecord);
  }
  EXPECT_EQ(d, blank_directory());
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(DirectoryFileTest, AFileOfAnyLengthKeepsEveryEntryItHoldsAndIsBroughtTo200) {
  Directory full = blank_directory();
  for (int n = 0; n < 200; ++n) full[size_t(n)] = entry("Entry " + std::to_string(n + 1), "n");
  const std::string whole = serialise_directory(full);
  const size_t lengths[] = {0, 1, 71, 72, 73, 100, 7200, 14399};
  for (const size_t length : lengths) {
    SCOPED_TRACE(length);
    // A machine for each length keeps the file and errors of one round out of the next.
    fakes::FakeMachine m;
    m.dir.write_file("TELENUM.DAT", whole.substr(0, length));
    Directory d;
    ASSERT_TRUE(open_directory(m.dos, "C:\\telenum.dat", d));
    const std::string now = m.dir.read_file("TELENUM.DAT");
    ASSERT_EQ(now.size(), 14400u);
    // The whole records and the start of a cut one are there as they were.
    EXPECT_EQ(now.substr(0, length), whole.substr(0, length));
    // Rounds up to the end of a cut record: 100 gives 171 / 72 * 72 = 144, so the 44 bytes from
    // 100 on must equal the blank record from offset 28. At 72 or 7200 nothing is cut and both
    // sides are empty.
    const size_t kept = (length + 71) / 72 * 72;
    EXPECT_EQ(now.substr(length, kept - length), kBlankRecord.substr(length % 72, kept - length));
    for (size_t at = kept; at < 14400; at += 72) EXPECT_EQ(now.substr(at, 72), kBlankRecord);
    EXPECT_EQ(serialise_directory(d), now);
    EXPECT_TRUE(m.errors.errors.empty());
  }
}

TEST_F(DirectoryFileTest, BytesPastThe200RecordsAreNotReadAndStayInTheFile) {
  Directory d = blank_directory();
  d[199] = entry("Last", "200");
  const std::string tail = "not an entry";
  fm.dir.write_file("telenum.dat", serialise_directory(d) + tail);
  Directory read;
  EXPECT_EQ(read_directory(fm.dos, path, read), DirectoryRead::Complete);
  EXPECT_EQ(read, d);
  read[0] = entry("First", "1");
  // The write changes the records in front but must carry the extra bytes over.
  ASSERT_TRUE(write_directory(fm.dos, path, read));
  EXPECT_EQ(file(), serialise_directory(read) + tail);
}

TEST_F(DirectoryFileTest, AComplete14400ByteFileIsNotWrittenOnOpening) {
  Directory d = blank_directory();
  d[4] = entry("Five", "5");
  fm.dir.write_file("telenum.dat", serialise_directory(d));
  fakes::RecordingDos recording(fm.dos);
  Directory read;
  ASSERT_TRUE(open_directory(recording, path, read));
  EXPECT_EQ(read, d);
  for (const std::string& call : recording.log) {
    EXPECT_EQ(call.find("write"), std::string::npos) << call;
    EXPECT_EQ(call.find("replace"), std::string::npos) << call;
  }
}

TEST_F(DirectoryFileTest, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
  // A named pipe has the file's name but cannot be read as a file (unlike a
  // file without read permission, also for root).
  const std::string host = fm.dir.path() + "/telenum.dat";
  ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
  Directory d;
  EXPECT_FALSE(open_directory(fm.dos, path, d));
  EXPECT_FALSE(fm.errors.errors.empty());
  struct stat st;
  ASSERT_EQ(::lstat(host.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(fm.dir.exists("telenum.$$$"));
}

TEST_F(DirectoryFileTest, ADirectoryInTheFilesPlaceIsReportedAndLeftAlone) {
  ASSERT_EQ(::mkdir((fm.dir.path() + "/telenum.dat").c_str(), 0755), 0);
  fm.dir.write_file("telenum.dat/inside", "kept");
  Directory d;
  open_directory(fm.dos, path, d);
  EXPECT_EQ(d, blank_directory());
  EXPECT_FALSE(fm.errors.errors.empty());
  EXPECT_EQ(fm.dir.read_file("telenum.dat/inside"), "kept");
  EXPECT_FALSE(fm.dir.exists("telenum.$$$"));
}

TEST_F(DirectoryFileTest, AFullDiskDuringTheWriteBackLeavesTheOldFile) {
  Directory d = blank_directory();
  d[0] = entry("Old", "1");
  const std::string old = serialise_directory(d);
  fm.dir.write_file("telenum.dat", old);
  d[0] = entry("New", "2");
  {
    // The limit is far below the 14400 bytes needed, so the write cannot finish. It ends with the
    // braces, before the old file is checked.
    fakes::FileSizeLimit full(4000);
    EXPECT_FALSE(write_directory(fm.dos, path, d));
  }
  EXPECT_EQ(file(), old);
  EXPECT_FALSE(fm.dir.exists("telenum.$$$"));
  EXPECT_EQ(fm.errors.errors, std::vector<int>{machine::kDiskFull});
}

TEST_F(DirectoryFileTest, TheConnectionDateReachesTheFirstAndTheLastEntryAndNoOther) {
  for (int n : {1, 2, 199, 200}) {
    SCOPED_TRACE(n);
    fm.dir.write_file("telenum.dat", serialise_directory(blank_directory()));
    ASSERT_TRUE(write_last_on(fm.dos, path, n, "12-23-2026", blank_directory()));
    Directory expected = blank_directory();
    expected[size_t(n - 1)].LastOn = "12-23-2026";
    EXPECT_EQ(parse_directory(file()), expected);
  }
  fm.dir.write_file("telenum.dat", serialise_directory(blank_directory()));
  for (int n : {0, 201}) EXPECT_FALSE(write_last_on(fm.dos, path, n, "12-23-2026", {})) << n;
  EXPECT_EQ(file(), serialise_directory(blank_directory()));
}

TEST_F(DirectoryFileTest, TheConnectionDateGoesIntoTheFileOrRebuildsAVanishedOne) {
  Directory known = blank_directory();
  known[1] = entry("Two", "2");
  known[2] = entry("Three", "3", "", "05-05-2005");

  fm.dir.write_file("telenum.dat", serialise_directory(known));
  // Entries count from 1 here, so 3 is known[2]. The file exists, so its own entries are kept and
  // the blank directory passed along does not reach it.
  ASSERT_TRUE(write_last_on(fm.dos, path, 3, "12-23-2026", blank_directory()));
  Directory expected = known;
  expected[2].LastOn = "12-23-2026";
  EXPECT_EQ(parse_directory(file()), expected);

  std::remove((fm.dir.path() + "/telenum.dat").c_str());
  // With the file gone, the directory passed in becomes the new file, dated in entry 2.
  ASSERT_TRUE(write_last_on(fm.dos, path, 2, "12-24-2026", known));
  expected = known;
  expected[1].LastOn = "12-24-2026";
  EXPECT_EQ(parse_directory(file()), expected);

  std::remove((fm.dir.path() + "/telenum.dat").c_str());
  // A default Directory gives nothing to rebuild from: the call returns false and creates no file,
  // yet reports no error.
  EXPECT_FALSE(write_last_on(fm.dos, path, 2, "12-24-2026", Directory{}));
  EXPECT_FALSE(fm.dir.exists("telenum.dat"));
  EXPECT_TRUE(fm.errors.errors.empty());
}

}  // namespace
}  // namespace korvex::dialer
