/*
 * Plays whole path dialogs from scripted keystrokes and then checks the two strings the dialog
 * changes. The answers follow the order of the questions: drive, path, then whether to view the
 * directory. A path that is missing or refused leads back to the drive question, so those scripts
 * start again from there. On return directory holds the path with a closing backslash, and title
 * holds the name of a chosen file or is unchanged. The later tests call list_directory and
 * change_to_directory directly.
 */
#include "utilities/path_entry.h"

#include <gtest/gtest.h>

#include "../ui/ui_fixture.h"
#include "ui/key_bar.h"
#include "ui/key_input.h"

namespace korvex::utilities {
namespace {

class PathEntry : public ui::UiFixture {
 protected:
  void SetUp() override {
    ui::init_key_bar_labels(ui);
    // Writing a file is what makes its directory exist, so DL and TERM are there for the dialogs
    // to find.
    fm.dir.write_file("DL/NOTES.TXT", "hello");
    fm.dir.write_file("TERM/KORVEX.DEF", "x");
  }
  // Remembers a screen row at the moment the script reaches this step.
  void capture_row(int row, std::string& into, int64_t after_ms = 10) {
    fm.host.then(after_ms, [this, row, &into](machine::Machine&) { into = fm.row_text(row); });
  }
  // A blank row gives an empty string. The early return is needed because substr would throw on
  // npos.
  static std::string trimmed(const std::string& row) {
    const size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
  }
};

TEST_F(PathEntry, DirectoryWithoutBackslashAndNoViewReturnsItWithBackslash) {
  std::string path_row, view_row;
  // Each capture sits right after the answer that brings up its question: the path question on row
  // 2, the view question on row 12.
  fm.host.type("c\r");
  capture_row(2, path_row);
  fm.host.type("DL\r");
  capture_row(12, view_row);
  fm.host.type("n");
  std::string title = "SEND FILES";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(directory, "C:\\DL\\");
  EXPECT_EQ(title, "SEND FILES");
  EXPECT_EQ(trimmed(path_row), "ENTER Directory and/or file for C:\\");
  EXPECT_EQ(trimmed(view_row), "View C:\\DL\\ Directory (y/N)");
  // A finished script shows that the dialog asked exactly as many questions as were answered.
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, DriveQuestionShowsTheTitleAndTheDefault) {
  std::string title_row, default_row;
  capture_row(2, title_row);
  capture_row(3, default_row, 0);
  // An empty drive answer skips the path question, so the next key already answers the view
  // question.
  fm.host.type("\r");
  fm.host.type("n");
  std::string title = "SEND FILES";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(trimmed(title_row), "SEND FILES");
  EXPECT_EQ(trimmed(default_row), "ENTER Drive. (Default is Current drive and Directory.)");
}

TEST_F(PathEntry, ExistingFileGivesItsNameAndDirectoryWithoutViewQuestion) {
  fm.host.type("c\r");
  // Typed in lower case, while the name and the directory come back in upper case.
  fm.host.type("dl\\notes.txt\r");
  std::string title = "SEND FILES";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(directory, "C:\\DL\\");
  EXPECT_EQ(title, "NOTES.TXT");
  // No answer to a view question is scripted, so the dialog must end with the file name itself.
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, MissingDirectoryStartsAgainAtTheDriveQuestion) {
  std::string second_drive_row;
  fm.host.type("c\r");
  fm.host.type("NOPE\r");
  // Taken after the bad path was entered and before the next answer, when the drive question must
  // be on screen again.
  capture_row(3, second_drive_row);
  fm.host.type("c\r");
  fm.host.type("DL\r");
  fm.host.type("n");
  std::string title = "T";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(trimmed(second_drive_row), "ENTER Drive. (Default is Current drive and Directory.)");
  EXPECT_EQ(directory, "C:\\DL\\");
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, UnmappedDriveStartsAgain) {
  fm.host.type("d\r");
  fm.host.type("\r");  // D:\ as it stands
  fm.host.type("\r");  // then the current directory
  fm.host.type("n");
  std::string title = "T";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  // The root already ends in a backslash, and no second one is added.
  EXPECT_EQ(directory, "C:\\");
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, EmptyDriveAnswerUsesTheCurrentDirectory) {
  ASSERT_TRUE(fm.dos.change_dir("C:\\TERM"));
  std::string view_row;
  fm.host.type("\r");
  capture_row(12, view_row);
  // Esc counts as a no to viewing, and the directory is still accepted.
  fm.host.key(std::string(1, ui::kEsc));
  std::string title = "T";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(trimmed(view_row), "View C:\\TERM\\ Directory (y/N)");
  EXPECT_EQ(directory, "C:\\TERM\\");
}

TEST_F(PathEntry, ViewingListsTheDirectoryAndAsksToConfirm) {
  std::string listing_row, confirm_row;
  fm.host.type("c\r");
  fm.host.type("DL\r");
  fm.host.type("y");
  capture_row(2, listing_row);
  fm.host.type(" ");  // ends the listing's pause
  capture_row(12, confirm_row);
  fm.host.type("n");  // choose again
  fm.host.type("\r");
  fm.host.type("n");
  std::string title = "T";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(listing_row.substr(0, 26), "NOTES    .TXT        5    ");
  EXPECT_EQ(trimmed(confirm_row), "Confirm C:\\DL\\(Y/N)");
  EXPECT_EQ(directory, "C:\\");
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, DirectoryOnlyModeOffersToCreateAMissingDirectory) {
  std::string path_row, create_row;
  fm.host.type("c\r");
  capture_row(2, path_row);
  fm.host.type("NEW\r");
  capture_row(12, create_row);
  // After the directory is created no view question follows, so this is the last key of the
  // script.
  fm.host.type("y");
  // Nothing else in the call differs from the tests above, so it is this title that selects
  // directory-only mode, with its own path question and the offer to create.
  std::string title = "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(trimmed(path_row), "ENTER Directory for C:\\");
  EXPECT_EQ(trimmed(create_row), "PATH NOT FOUND. Create (Y/N)");
  EXPECT_EQ(directory, "C:\\NEW\\");
  EXPECT_TRUE(fm.dir.exists("NEW"));
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, DirectoryOnlyModeRefusingCreationStartsAgain) {
  fm.host.type("c\r");
  fm.host.type("NEW\r");
  // Esc refuses the creation like a no, and the dialog goes back to the drive question.
  fm.host.key(std::string(1, ui::kEsc));
  fm.host.type("c\r");
  fm.host.type("DL\r");
  fm.host.type("n");
  std::string title = "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(directory, "C:\\DL\\");
  EXPECT_FALSE(fm.dir.exists("NEW"));
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, DirectoryOnlyModeTakesNoFileName) {
  // A file is not a directory: it cannot be created either, so the dialog
  // asks again.
  fm.host.type("c\r");
  fm.host.type("DL\\NOTES.TXT\r");
  fm.host.type("y");
  fm.host.type("c\r");
  fm.host.type("DL\r");
  fm.host.type("n");
  std::string title = "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS";
  std::string directory;
  enter_path_and_file(ui, title, directory);
  EXPECT_EQ(directory, "C:\\DL\\");
  // The title is not replaced by the file name, so the dialog stays in directory-only mode when it
  // starts again.
  EXPECT_EQ(title, "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS");
  EXPECT_TRUE(fm.host.script_done());
}

// ---- list_directory ----

TEST_F(PathEntry, ListingPutsThreeEntriesPerRowAndCentresTheSummary) {
  // The sizes add up to the total in the summary: 1234 + 2 + 0 + 100 = 1336.
  fm.dir.write_file("L/FILE.TXT", std::string(1234, 'x'));
  fm.dir.write_file("L/FILE2.TXT", "ab");
  fm.dir.write_file("L/README", "");
  fm.dir.write_file("L/ZED.C", std::string(100, 'y'));
  // A single key, because the listing pauses once, after the summary.
  fm.host.type(" ");
  int count = -1;
  list_directory(ui, "C:\\L\\*.*", count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(trimmed(fm.row_text(1)), "Directory of C:\\L\\*.*");
  // Each entry takes 26 cells, so three make 78 and two blanks fill the row. The fourth entry
  // opens row 3.
  EXPECT_EQ(fm.row_text(2), std::string("FILE     .TXT") + "     1234    " + "FILE2   .TXT " +
                                "        2    " + "README       " + "        0    " + "  ");
  EXPECT_EQ(fm.row_text(3), "ZED     .C         100    " + std::string(54, ' '));
  EXPECT_EQ(trimmed(fm.row_text(4)), "4 file(s) were found totaling 1336 Bytes.");
  const std::string summary = "4 file(s) were found totaling 1336 Bytes.";
  // The summary is 41 characters long: (80 - 41) / 2 = 19 is its column, or 18 from zero. The cast
  // to int keeps the subtraction signed.
  EXPECT_EQ(fm.row_text(4).find(summary), size_t(std::max(1, (80 - int(summary.size())) / 2) - 1));
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, ListingOfAFullRowPutsTheSummaryOnTheNextRow) {
  fm.dir.write_file("L/A", "");
  fm.dir.write_file("L/B", "");
  fm.dir.write_file("L/C", "");
  fm.host.type(" ");
  int count = -1;
  list_directory(ui, "C:\\L\\*.*", count);
  EXPECT_EQ(count, 3);
  // Three entries fill row 2 exactly, and the summary follows without an empty row between them.
  EXPECT_EQ(trimmed(fm.row_text(3)), "3 file(s) were found totaling 0 Bytes.");
}

TEST_F(PathEntry, ListingPausesAfterEvery63Entries) {
  // With three to a row, 63 entries fill the 21 rows from 2 to 22, and the 64th has to wait for a
  // key. The number is padded to two digits, so F62 is the last entry before the pause.
  for (int n = 0; n < 64; ++n) {
    const std::string digits = std::to_string(n);
    fm.dir.write_file("L/F" + std::string(2 - digits.size(), '0') + digits + ".DAT", "z");
  }
  std::string row22_at_pause, status_at_pause;
  // The delay leaves time for the 63 entries to be written before the screen is sampled.
  fm.host.then(500, [&](machine::Machine&) {
    row22_at_pause = fm.row_text(22);
    status_at_pause = fm.row_text(25);
  });
  fm.host.type(" ");  // the pause after 63
  fm.host.type(" ");  // the summary's pause
  int count = 0;
  list_directory(ui, "C:\\L\\*.*", count);
  EXPECT_EQ(count, 64);
  // The third entry of a row starts after two of 26 cells, at index 52.
  EXPECT_EQ(row22_at_pause.substr(52, 13), "F62     .DAT ");
  EXPECT_NE(status_at_pause.find("Program paused"), std::string::npos);
  // The summary went on row 24; the line break after it scrolled it up.
  EXPECT_EQ(fm.row_text(21).substr(52, 13), "F62     .DAT ");
  EXPECT_EQ(fm.row_text(22).substr(0, 13), "F63     .DAT ");
  EXPECT_EQ(trimmed(fm.row_text(23)), "64 file(s) were found totaling 64 Bytes.");
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(PathEntry, ListingOfAMissingDirectorySaysSo) {
  fm.host.type(" ");
  // A value other than 0 shows that the count is really set when nothing is found.
  int count = 5;
  list_directory(ui, "C:\\NOPE\\*.*", count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(trimmed(fm.row_text(12)), "Path or Drive Not Found!");
}

TEST_F(PathEntry, ListingWithNoMatchAndAShortPatternUsesTheCurrentDirectory) {
  ASSERT_TRUE(fm.dos.change_dir("C:\\TERM"));
  fm.host.type(" ");
  int count = 5;
  list_directory(ui, "*.Q", count);
  EXPECT_EQ(count, 0);
  // For a pattern without a directory the heading names the current directory, not the pattern as
  // in the other listings.
  EXPECT_EQ(trimmed(fm.row_text(1)), "Directory of C:\\TERM");
  EXPECT_EQ(trimmed(fm.row_text(2)), "0 file(s) were found totaling 0 Bytes.");
}

// ---- change_to_directory ----

TEST_F(PathEntry, ChangeToDirectory) {
  // The current directory at the start, the text given, and the directory expected afterwards.
  struct Case {
    const char* before;
    const char* text;
    const char* after;
  };
  // A drive or root alone, "C:" or "C:\", changes nothing. A closing backslash is cut off before
  // the change, lower case is accepted, and changing to the current directory is no error.
  for (const Case& c :
       {Case{"C:\\TEMP", "C:\\", "C:\\TEMP"}, Case{"C:\\TEMP", "C:", "C:\\TEMP"},
        Case{"C:\\TEMP", "C:\\DL", "C:\\DL"}, Case{"C:\\TEMP", "C:\\DL\\", "C:\\DL"},
        Case{"C:\\", "c:\\dl", "C:\\DL"}, Case{"C:\\DL", "C:\\DL", "C:\\DL"}}) {
    // TEMP is not made by SetUp, and it must exist before the test can start from it.
    fm.dir.write_file("TEMP/x", "");
    ASSERT_TRUE(fm.dos.change_dir(c.before));
    change_to_directory(ui, c.text);
    EXPECT_EQ(fm.dos.current_dir(), c.after) << c.before << " -> " << c.text;
  }
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(PathEntry, ChangeToAMissingDirectoryIsReported) {
  ASSERT_TRUE(fm.dos.change_dir("C:\\DL"));
  change_to_directory(ui, "C:\\NOPE");
  EXPECT_FALSE(fm.errors.errors.empty());
  EXPECT_EQ(fm.dos.current_dir(), "C:\\DL");
  // Empty text leaves the directory as it is.
  change_to_directory(ui, "");
  EXPECT_EQ(fm.dos.current_dir(), "C:\\DL");
}

}  // namespace
}  // namespace korvex::utilities
