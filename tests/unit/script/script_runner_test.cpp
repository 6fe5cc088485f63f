// What a script run shows and how it treats the screen, the clock and files
// that fail or vanish; the command table is in script_commands_test.cpp.
#include "script/script_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/file_size_limit.h"
#include "unit/script/script_rig.h"

namespace korvex::script {
namespace {

class ScriptRunTest : public ::testing::Test, public ScriptRig {};

// The announcement clears what stood on row 1, then the cursor goes back to 10,5. ECHO therefore
// writes columns 5 to 8 and leaves the cursor at 9, with no new line.
TEST_F(ScriptRunTest, AnnouncesTheScriptOnRowOneAndKeepsTheCursor) {
  put_text(1, 1, "On Line To The Board");
  at(10, 5);
  write_script("ECHO here");
  EXPECT_FALSE(run());
  // Centred: (80 - 21) / 2 gives column 29.
  EXPECT_EQ(row_trimmed(1), std::string(28, ' ') + "Starting KORVX007.SPT");
  EXPECT_EQ(row_trimmed(10), "    here");
  EXPECT_EQ(row(), 10);
  EXPECT_EQ(column(), 9);
}

TEST_F(ScriptRunTest, AnAbortIsPrintedAtTheCursor) {
  at(5, 1);
  // The number after # is in tenths of a second, so this wait gives up after one second; the
  // time-out aborts the script before BLAST.
  write_script("WAIT login:-OR-#10\r\nBLAST never");
  EXPECT_TRUE(run());
  EXPECT_EQ(row_trimmed(5), "Aborting KORVX007.SPT");
  EXPECT_EQ(sent(), "");
}

// The blank line ends the script. Were it skipped, the WAIT after it would time out and the run
// would count as aborted.
TEST_F(ScriptRunTest, AScriptThatEndsWellPrintsNoAbort) {
  write_script("BLAST a\r\n\r\nWAIT never");
  EXPECT_FALSE(run());
  EXPECT_FALSE(screen_has("Aborting"));
}

TEST_F(ScriptRunTest, ReceivedTextIsShownWhileADelayRuns) {
  write_script("DELAY 30");
  arrive({{1000, "Welcome\r\n"}, {1000, "to the board"}});
  run();
  // Only the first seven cells are compared, because the announcement still stands further right
  // on the same row.
  EXPECT_EQ(row_trimmed(1).substr(0, 7), "Welcome");
  EXPECT_EQ(row_trimmed(2), "to the board");
  EXPECT_GE(elapsed_ms, 3000);
  EXPECT_LE(elapsed_ms, 3200);
}

// Fewer than five idle calls for a whole time-out means that the wait sleeps up to the next event
// or its deadline instead of polling in short steps.
TEST_F(ScriptRunTest, AWaitSleepsUntilSomethingHappens) {
  write_script("WAIT never");
  const int64_t idles_before = fm.host.idles;
  EXPECT_TRUE(run());
  EXPECT_LT(fm.host.idles - idles_before, 5);
}

TEST_F(ScriptRunTest, BlastIsPacedATenthOfASecondPerCharacter) {
  std::vector<int64_t> at_ms;
  line.on_send = [&](uint8_t) { at_ms.push_back(fm.clock.monotonic_ms()); };
  write_script("BLAST guest<13>");
  run();
  ASSERT_EQ(sent(), "guest\r");
  for (size_t i = 1; i < at_ms.size(); ++i) EXPECT_GE(at_ms[i] - at_ms[i - 1], 100) << i;
  // The pause follows the last character as well, so a command after BLAST cannot start early.
  EXPECT_GE(elapsed_ms - at_ms.back(), 100);
}

// The run starts two seconds before midnight and the wait lasts five, so a deadline kept as time
// of day would go wrong when the day starts over. The length is measured on the monotonic clock,
// which midnight does not touch.
TEST_F(ScriptRunTest, TimeOutsSpanningMidnightStillEndAfterTheirTime) {
  fm.clock.set_start({2026, 12, 23, 3, 23, 59, 58, 0});
  write_script("WAIT never-OR-#50\r\nBLAST x");
  EXPECT_TRUE(run());
  EXPECT_GE(elapsed_ms, 5000);
  EXPECT_LE(elapsed_ms, 5200);
}

TEST_F(ScriptRunTest, DelaySpanningMidnightEndsAfterItsTime) {
  fm.clock.set_start({2026, 12, 23, 3, 23, 59, 59, 50});
  write_script("DELAY 20\r\nBLAST x");
  EXPECT_FALSE(run());
  EXPECT_EQ(sent(), "x");
  EXPECT_GE(elapsed_ms, 2000);
  EXPECT_LE(elapsed_ms, 2500);
}

// 24 rows of 80 characters and CR LF, then one more CR LF.
constexpr size_t kSnapshotBytes = 24 * 82 + 2;

// /N discards the older log, and the second SNAP appends to the first. Row 3 begins after two rows
// of 82 bytes, at offset 164. The two halves are equal because taking a snapshot leaves the screen
// as it was.
TEST_F(ScriptRunTest, NewFileAndTwoSnapsLeaveExactlyTwoSnapshots) {
  fm.dir.write_file("LOG.TXT", "an older log\r\n");
  put_text(3, 1, "Main menu");
  write_script("FILE LOG.TXT /N\r\nSNAP\r\nSNAP");
  EXPECT_FALSE(run());
  const std::string log = fm.dir.read_file("LOG.TXT");
  ASSERT_EQ(log.size(), 2 * kSnapshotBytes);
  EXPECT_EQ(log.substr(0, kSnapshotBytes), log.substr(kSnapshotBytes));
  EXPECT_EQ(log.substr(2 * 82, 82), fm.row_text(3) + "\r\n");
  EXPECT_EQ(log.substr(kSnapshotBytes - 4, 4), "\r\n\r\n");  // the last row, then one more
}

// The first SNAP comes before any FILE and must write nowhere; counting the directory's entries
// shows that it made no file of its own.
TEST_F(ScriptRunTest, SnapWithoutNewFileAppendsAndWithoutFileDoesNothing) {
  fm.dir.write_file("LOG.TXT", "kept");
  write_script("SNAP\r\nFILE LOG.TXT\r\nSNAP");
  EXPECT_FALSE(run());
  const std::string log = fm.dir.read_file("LOG.TXT");
  EXPECT_EQ(log.size(), 4 + kSnapshotBytes);
  EXPECT_EQ(log.substr(0, 4), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fm.dir.path()),
                          std::filesystem::directory_iterator()),
            2);  // the script and the log
}

// A run that never started also returns false, so false alone does not tell that a script was
// carried out; the reported error does.
TEST_F(ScriptRunTest, AMissingScriptIsReportedAndRunsNothing) {
  EXPECT_FALSE(run("KORVX001.SPT"));
  EXPECT_EQ(fm.errors.errors, std::vector<int>{machine::kFileNotFound});
  EXPECT_EQ(sent(), "");
}

// LOGS is a directory and gives the two access errors, while the missing NODIR gives a single path
// error. SAVE must still see its "!" without a file to write to, or BLAST would not be reached.
TEST_F(ScriptRunTest, AnOutputFileThatCannotBeWrittenIsReportedAndTheScriptGoesOn) {
  std::filesystem::create_directory(fm.dir.path() + "/LOGS");
  write_script("FILE LOGS\r\nPRINTF a\r\nSNAP\r\nFILE NODIR\\X.TXT /N\r\nSAVE !\r\nBLAST ok");
  arrive({{100, "!"}});
  EXPECT_FALSE(run());
  EXPECT_EQ(sent(), "ok");
  EXPECT_EQ(fm.errors.errors,
            (std::vector<int>{machine::kPathFileAccessError, machine::kPathFileAccessError,
                              machine::kPathNotFound}));
}

// The pieces are 10, 10 and 7 bytes against a limit of 15, so the first fits and the second
// crosses the limit. The third adds no further error, yet its "!" still ends the wait.
TEST_F(ScriptRunTest, AFullDiskDuringSaveIsReportedOnceAndTheWaitGoesOn) {
  write_script("FILE CAP\r\nSAVE !\r\nBLAST ok");
  arrive({{100, "0123456789"}, {100, "abcdefghij"}, {100, "klmnop!"}});
  bool aborted = true;
  {
    // The inner block confines the limit to the run, before the results are checked.
    fakes::FileSizeLimit full(15);
    aborted = run();
  }
  EXPECT_FALSE(aborted);
  EXPECT_EQ(sent(), "ok");
  EXPECT_EQ(fm.errors.errors.size(), 1u);
  EXPECT_EQ(fm.dir.read_file("CAP").substr(0, 10), "0123456789");
  EXPECT_LE(fm.dir.read_file("CAP").size(), 15u);
}

// The running script counts as an open file, so KILL and REN are both refused with an error and
// the script goes on to its next line.
TEST_F(ScriptRunTest, TheScriptCannotDeleteOrRenameItselfWhileItRuns) {
  write_script("KILL KORVX007.SPT\r\nREN KORVX007.SPT|OTHER.SPT\r\nBLAST a");
  EXPECT_FALSE(run());
  EXPECT_EQ(sent(), "a");
  EXPECT_TRUE(fm.dir.exists(kScriptName));
  EXPECT_FALSE(fm.dir.exists("OTHER.SPT"));
  EXPECT_EQ(fm.errors.errors,
            (std::vector<int>{machine::kFileAlreadyOpen, machine::kFileAlreadyOpen}));
}

// The file goes one second into a two-second delay. The lines after it still run, and DESTROY
// finding its file already gone is no error.
TEST_F(ScriptRunTest, AScriptDeletedWhileItRunsRunsToItsEnd) {
  write_script("DESTROY\r\nDELAY 20\r\nBLAST a");
  fm.host.then(
      1000, [&](machine::Machine&) { std::filesystem::remove(fm.dir.path() + "/" + kScriptName); });
  EXPECT_FALSE(run());
  EXPECT_EQ(sent(), "a");
  EXPECT_TRUE(fm.errors.errors.empty());
}

// PRINTF reaches its file by name each time: once LOG has been renamed, the next one starts a new
// LOG and leaves OLD alone.
TEST_F(ScriptRunTest, TheOutputFileRenamedBetweenWritesIsStartedAgain) {
  write_script("FILE LOG\r\nPRINTF one\r\nREN LOG|OLD\r\nPRINTF two");
  EXPECT_FALSE(run());
  EXPECT_EQ(fm.dir.read_file("OLD"), "one\r\n");
  EXPECT_EQ(fm.dir.read_file("LOG"), "two\r\n");
}

TEST_F(ScriptRunTest, AnOverLongLineIsNoCrashAndTheScriptGoesOn) {
  // The second line is "<<<<<13>": only the innermost bracket belongs to a code, so four are sent
  // as they are, followed by a carriage return.
  write_script("ECHO " + std::string(70000, 'x') + "\r\nBLAST " + std::string(5, '<') +
               "13>\r\nBLAST z");
  EXPECT_FALSE(run());
  EXPECT_EQ(sent(), "<<<<\rz");
}

// The second script has neither FILE nor DESTROY. A LOG file would mean that the first one's
// output file was still set, and a missing script file that its DESTROY was.
TEST_F(ScriptRunTest, NothingCarriesOverToTheNextScript) {
  write_script("FILE LOG /N\r\nDESTROY");
  EXPECT_FALSE(run());
  write_script("SNAP\r\nPRINTF x");
  EXPECT_FALSE(run());
  EXPECT_FALSE(fm.dir.exists("LOG"));
  EXPECT_TRUE(fm.dir.exists(kScriptName));
}

}  // namespace
}  // namespace korvex::script
