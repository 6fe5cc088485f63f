/*
 * Drives the directory screen from a script and checks what it shows, writes and hands on for
 * dialing. Keys, clicks and host steps are queued first, because run() returns only when the
 * screen is left; each script therefore ends with an input that leaves it. Host steps run in
 * between and copy the screen into variables of the test. Afterwards the tests compare those
 * copies, the directory file, the dial list and the pending count with the directory stored by
 * SetUp.
 */
#include "dialer/directory_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fakes/file_size_limit.h"
#include "unit/dialer/dialer_rig.h"

namespace korvex::dialer {
namespace {

constexpr const char* kToday = "12-23-2026";  // the fake machine's date
// Long enough for a click to have been handled: the wait for a second
// button and the toggle's pause take about a second.
constexpr int64_t kSettled = 1500;

class DirectoryScreenTest : public ::testing::Test, public DialerRig {
 protected:
  // Entries 1, 2, 3, 9 and 200 are filled and the rest stay blank. Those given no date carry
  // 01-01-1990, so a change to today's date shows up on them too. The copy in stored is the
  // baseline for the file after a run.
  void SetUp() override {
    Directory d = blank_directory();
    d[0] = entry("Alpha BBS", "127.0.0.1:2323", "sesame", "01-02-2003");
    d[1] = entry("Beta", "555-0101", "", "04-05-2006");
    d[2] = entry("Gamma", "555-0102");
    d[8] = entry("Iota", "555-0109");
    d[199] = entry("Last", "555-0200");
    put_directory(d);
    stored = d;
  }
  // Runs the screen with what the host script holds.
  void run() { phone_directory(c); }
  // What a host step sees of the screen, kept for after the run.
  void capture_after(int64_t ms, std::vector<std::string>& rows) {
    // The step runs later, inside run(), and holds rows by reference, so the vector must outlive
    // the run. Screen rows count from 1 and the vector from 0: rows[4] is screen row 5, which
    // shows the first entry of the page.
    fm.host.then(ms, [this, &rows](machine::Machine&) {
      rows.clear();
      for (int r = 1; r <= 25; ++r) rows.push_back(fm.row_text(r));
    });
  }
  Directory stored;
};

TEST_F(DirectoryScreenTest, TheScreenShowsTheHeaderAndTwentyEntriesWithTheFirstHighlighted) {
  std::vector<std::string> rows;
  uint8_t header_attr = 0, entry_attr = 0, highlight_attr = 0;
  drivers::CursorWord cursor = 0;
  bool pointer_visible = true;
  fm.host.then(20, [&](machine::Machine& m) {
    rows.clear();
    for (int r = 1; r <= 25; ++r) rows.push_back(fm.row_text(r));
    // Row 2 is header text, row 6 an entry without the highlight, and row 5 the highlighted one.
    // Column 80 shows that the highlight reaches the right edge.
    header_attr = fm.attr_at(2, 40);
    entry_attr = fm.attr_at(6, 1);
    highlight_attr = fm.attr_at(5, 80);
    cursor = tb.cursor_get();
    pointer_visible = m.mouse.pointer_visible();
  });
  with_mouse();
  fm.host.key("\x1b");
  run();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(trimmed(rows[0]),
            "Cursor/Mouse to entry.  Left click/Alt+enter to select for a dialing pass.");
  EXPECT_EQ(trimmed(rows[1]),
            "Enter/Right click to start dialing those numbers. <Esc> exit. <PgDn> more.");
  EXPECT_EQ(trimmed(rows[2]),
            "Over type the entry to change it!  Ctrl Enter-Click Both for Secure Connect!");
  // Four characters of number and bar, the 64-character edit line and one more bar put the date at
  // index 69. That is why the tests read the last column with substr(69).
  EXPECT_EQ(rows[3],
            "   |NAME                          |PHONE NUMBER        |PASSWORD    |LAST ON    ");
  EXPECT_EQ(rows[4],
            "001|Alpha BBS                     |127.0.0.1:2323      |******      |"
            "01-02-2003 ");
  EXPECT_EQ(rows[5],
            "002|Beta                          |555-0101            |            |"
            "04-05-2006 ");
  EXPECT_EQ(rows[23].substr(0, 4), "020|");
  EXPECT_EQ(rows[23].substr(69), "01-01-1990 ");
  EXPECT_EQ(header_attr, 0x1F);
  EXPECT_EQ(entry_attr, 0x2F);
  EXPECT_EQ(highlight_attr, 0x4F);
  EXPECT_EQ(cursor, drivers::make_cursor(4, 4));  // row 5, column 1 + 4
  EXPECT_FALSE(pointer_visible);
}

TEST_F(DirectoryScreenTest, AStoredPasswordIsNeverShownAlsoWhileItIsTypedOver) {
  std::vector<std::string> while_typing;
  fm.host.key(ext(kScanDown));
  // 52 steps lead from column 1 to column 53 of the edit line, the first character of the
  // password; column 52 is the bar.
  for (int i = 1; i < 53; ++i) fm.host.key(ext(kScanRight));
  fm.host.type("hush");
  capture_after(10, while_typing);
  fm.host.key("\x1b");
  run();
  ASSERT_EQ(while_typing.size(), 25u);
  // Index 56 is the 4 characters of number and bar plus 52. The twelve password characters, the
  // bar and the first digit of 04-05-2006 show that typing changed nothing beyond the field.
  EXPECT_EQ(while_typing[5].substr(56, 14), "****        |0");
  for (const std::string& row : while_typing) {
    EXPECT_EQ(row.find("sesame"), std::string::npos);
    EXPECT_EQ(row.find("hush"), std::string::npos);
  }
  EXPECT_EQ(file_directory()[1].Password, "hush        ");
  EXPECT_EQ(file_directory()[0].Password, "sesame      ");
}

TEST_F(DirectoryScreenTest, OverTypingAnEntryIsWrittenBackWithTheSeparatorsLeftOut) {
  // Zeta covers columns 1 to 4 and the bar skips column 5, which keeps its "a": Alpha BBS becomes
  // Zetaa BBS. The cursor is then on column 6, and 25 steps bring it to 31. The first x is lost
  // there, and x9 replaces the 12 of 127.
  fm.host.type("Zeta|");  // the bar only moves on
  for (int i = 0; i < 25; ++i) fm.host.key(ext(kScanRight));
  fm.host.type("xx9");  // column 31 is the separator: "x" is dropped there
  fm.host.key("\x1b");
  run();
  const Directory now = file_directory();
  EXPECT_EQ(now[0].Name, "Zetaa BBS" + std::string(21, ' '));
  EXPECT_EQ(now[0].PhoneNumber, "x97.0.0.1:2323      ");
  EXPECT_EQ(now[1], stored[1]);
  EXPECT_EQ(now[0].LastOn, "01-02-2003");
}

TEST_F(DirectoryScreenTest, EscAfterMarkingThreeEntriesWritesTodayIntoThemButDialsNothing) {
  with_mouse();
  // A click takes a second (the wait for a second button, then the toggle's
  // pause): the next input comes after it.
  fm.host.key(ext(kScanAltEnter));  // entry 1
  // Entry n of the first page is on screen row n + 4. Down moves the highlight to entry 2 first,
  // so that the click on row 6 falls on the highlighted row; the same goes for entry 4 and row 8.
  fm.host.key(ext(kScanDown), kSettled);
  fm.host.click(6, 40, 1);  // entry 2, a left click
  fm.host.key(ext(kScanDown), kSettled);
  fm.host.key(ext(kScanDown));
  fm.host.click(8, 40, 2);  // entry 4, a right click
  std::vector<std::string> marked;
  capture_after(kSettled, marked);
  fm.host.key("\x1b");
  run();
  EXPECT_EQ(pending, 0);
  EXPECT_TRUE(dial.DialList.empty());
  const Directory now = file_directory();
  Directory expected = stored;
  for (int i : {0, 1, 3}) expected[size_t(i)].LastOn = kToday;
  EXPECT_EQ(now, expected);
  // The directory in memory has to carry the new dates as well, not only the file.
  EXPECT_EQ(dial.Entries, expected);
  ASSERT_EQ(marked.size(), 25u);
  EXPECT_EQ(marked[4].substr(69), "DIAL THIS  ");
  EXPECT_EQ(marked[5].substr(69), "DIAL THIS  ");
  EXPECT_EQ(marked[6].substr(69), "01-01-1990 ");
  EXPECT_EQ(marked[7].substr(69), "DIAL THIS  ");
}

TEST_F(DirectoryScreenTest, ASecondClickGivesBackTheDateStoredInTheFile) {
  with_mouse();
  std::vector<std::string> first, second;
  // A mark covers the date on the screen, so the second click has to bring the stored one back.
  // Each capture waits until its click has been handled.
  fm.host.click(5, 40, 1);
  capture_after(kSettled, first);
  fm.host.click(5, 40, 1);
  capture_after(kSettled, second);
  fm.host.key("\x1b");
  run();
  ASSERT_EQ(first.size(), 25u);
  ASSERT_EQ(second.size(), 25u);
  EXPECT_EQ(first[4].substr(69), "DIAL THIS  ");
  EXPECT_EQ(second[4].substr(69), "01-02-2003 ");
  EXPECT_EQ(file_directory()[0].LastOn, "01-02-2003");
}

TEST_F(DirectoryScreenTest, EnterMarksTheCurrentEntryAndLeavesToDial) {
  fm.host.key(ext(kScanDown));
  fm.host.key(ext(kScanAltEnter));
  // Seven steps from entry 2 lead to 9, which Enter marks itself. The dial list holds entry
  // numbers counted from 1, so 9 is index 8 in the file.
  for (int i = 0; i < 7; ++i) fm.host.key(ext(kScanDown));
  fm.host.key("\r");
  run();
  EXPECT_EQ(dial.DialList, (std::vector<int16_t>{2, 9}));
  EXPECT_EQ(pending, 2);
  EXPECT_EQ(dial.DialListed, 2);
  EXPECT_EQ(file_directory()[8].LastOn, kToday);
  EXPECT_EQ(file_directory()[1].LastOn, kToday);
}

TEST_F(DirectoryScreenTest, BothButtonsMarkTheCurrentEntryAndLeaveToDial) {
  with_mouse();
  fm.host.key(ext(kScanDown));
  fm.host.key(ext(kScanDown));
  // Button value 3 is left (1) and right (2) together; row 7 is entry 3.
  fm.host.click(7, 40, 3);
  run();
  EXPECT_EQ(dial.DialList, std::vector<int16_t>{3});
  EXPECT_EQ(pending, 1);
}

TEST_F(DirectoryScreenTest, CtrlEnterWithoutAChoiceStaysAndWithOneMarksSecureMode) {
  // Marks on 3 and 9, Ctrl-Enter on 5: the list is 5, 9.
  fm.host.key(ext(kScanDown));
  fm.host.key(ext(kScanDown));
  fm.host.key(ext(kScanAltEnter));
  // The first step waits out the pause after the mark. Six steps down lead from 3 to 9, and the
  // four up further on lead back to 5.
  for (int i = 0; i < 6; ++i) fm.host.key(ext(kScanDown), i == 0 ? kSettled : 20);
  fm.host.key(ext(kScanAltEnter));
  for (int i = 0; i < 4; ++i) fm.host.key(ext(kScanUp), i == 0 ? kSettled : 20);
  // The answers are used in order, one for each Ctrl-Enter: the first declines, the second
  // accepts.
  secure_answers = {false, true};
  fm.host.key("\n");  // no choice: the screen stays
  std::vector<std::string> after_no_choice;
  capture_after(kSettled, after_no_choice);
  fm.host.key("\n");
  run();
  EXPECT_EQ(secure_asks, 2);
  ASSERT_EQ(after_no_choice.size(), 25u);
  EXPECT_EQ(after_no_choice[8].substr(0, 4), "005|");
  EXPECT_EQ(after_no_choice[8].substr(69), "01-01-1990 ");
  EXPECT_EQ(dial.DialList, (std::vector<int16_t>{5, 9}));
  EXPECT_EQ(pending, 2);
  const Directory now = file_directory();
  // Entry 3 gets today's date in the file although it is not in the dial list.
  for (int n : {3, 5, 9}) EXPECT_EQ(now[size_t(n - 1)].LastOn, kToday) << n;
}

TEST_F(DirectoryScreenTest, ThePointerOnAnotherRowMovesTheHighlightOneEntryTowardsIt) {
  with_mouse();
  struct Seen {
    int current_row = 0;  // the row in the highlight attribute
    std::string first_tag;
  };
  // Finds the highlight by its attribute on the twenty entry rows. If no row has it, current_row
  // stays 0 and the comparison fails.
  auto look = [this](Seen& seen) {
    fm.host.then(30, [this, &seen](machine::Machine&) {
      seen.first_tag = fm.row_text(5).substr(0, 3);
      for (int r = 5; r <= 24; ++r) {
        if (fm.attr_at(r, 1) == 0x4F) seen.current_row = r;
      }
    });
  };
  Seen below, above, last_line, first_line;
  fm.host.move_mouse(15, 10);  // one step down, whatever the distance
  look(below);
  fm.host.move_mouse(2, 10);  // one step up again
  look(above);
  // 19 steps bring the highlight from row 5 to row 24, entry 20. Going down from there turns the
  // page, so entry 21 appears on row 5.
  for (int i = 0; i < 19; ++i) fm.host.key(ext(kScanDown));
  fm.host.move_mouse(25, 1);  // on the last line: a page forward
  look(last_line);
  fm.host.move_mouse(1, 1);  // on the first line: a page back
  look(first_line);
  fm.host.key("\x1b");
  run();
  EXPECT_EQ(below.current_row, 6);
  EXPECT_EQ(above.current_row, 5);
  EXPECT_EQ(last_line.first_tag, "021");
  EXPECT_EQ(last_line.current_row, 5);
  EXPECT_EQ(first_line.first_tag, "001");
  EXPECT_EQ(first_line.current_row, 5);
  EXPECT_EQ(fm.machine.mouse.pointer_row() + 1, 5);  // parked on the highlighted row
  EXPECT_EQ(fm.machine.mouse.pointer_column() + 1, 40);
}

TEST_F(DirectoryScreenTest, PgDnOnTheLastPageKeepsEntries181To200) {
  std::vector<std::string> last, again;
  // Each page holds 20 entries, so nine pages on from entry 1 is 181. The tenth PgDn must leave
  // the screen exactly as it was.
  for (int i = 0; i < 9; ++i) fm.host.key(ext(kScanPgDn));
  capture_after(20, last);
  fm.host.key(ext(kScanPgDn));
  capture_after(20, again);
  fm.host.key("\x1b");
  run();
  ASSERT_EQ(last.size(), 25u);
  EXPECT_EQ(last[4].substr(0, 4), "181|");
  EXPECT_EQ(last[23].substr(0, 9), "200|Last ");
  EXPECT_EQ(again, last);
}

TEST_F(DirectoryScreenTest, OpeningResetsTheSessionStateTheDiallerUses) {
  // Leftovers of an earlier session are planted here, each different from the value expected after
  // opening, so a reset that is left out shows up.
  online = -1;
  hung_up = -1;
  dial.DialPass = 3;
  dial.DialList = {4, 5};
  pending = 2;
  screen.TerminalRows = 20;
  fm.host.key("\x1b");
  run();
  EXPECT_EQ(active_rate, 8000);
  EXPECT_EQ(online, 0);
  EXPECT_EQ(hung_up, 0);
  EXPECT_EQ(dial.DialPass, 0);
  EXPECT_TRUE(dial.DialList.empty());
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(screen.TerminalRows, 24);
}

TEST_F(DirectoryScreenTest, EveryKeyAndClickFeedsTheSeedPool) {
  with_mouse();
  // Two letters, Down, one click and Esc are five inputs, which take the index from 1 to 6. Esc
  // waits so that the click is handled first.
  seeds.PoolIndex() = 1;
  fm.host.type("ab");
  fm.host.key(ext(kScanDown));
  fm.host.click(6, 40, 1);
  fm.host.key("\x1b", kSettled);
  run();
  EXPECT_EQ(seeds.PoolIndex(), 6);
}

TEST_F(DirectoryScreenTest, AFileThatVanishesWhileTheScreenIsUpIsWrittenAgainWhole) {
  fm.host.type("Q");
  fm.host.then(
      20, [this](machine::Machine&) { std::remove((fm.dir.path() + "/telenum.dat").c_str()); });
  fm.host.key("\x1b");
  run();
  // The new file must hold the whole directory from memory, including the typed Q. A freshly
  // created blank file would fail here.
  Directory expected = stored;
  expected[0].Name[0] = 'Q';
  EXPECT_EQ(file_directory(), expected);
  EXPECT_TRUE(fm.errors.errors.empty());
}

TEST_F(DirectoryScreenTest, AFullDiskOnTheWriteBackKeepsTheOldFileAndDialsWhatWasTyped) {
  // 31 steps lead to column 32, the first character of the phone number, where 9 turns 127 into
  // 927.
  for (int i = 1; i < 32; ++i) fm.host.key(ext(kScanRight));
  fm.host.type("9");
  // The pointer lets the limit start in the middle of the run, after the screen has opened and the
  // text is typed, and lasts until reset() lifts it.
  std::unique_ptr<fakes::FileSizeLimit> full;
  fm.host.then(20,
               [&full](machine::Machine&) { full = std::make_unique<fakes::FileSizeLimit>(1000); });
  fm.host.key("\r");
  run();
  full.reset();
  EXPECT_EQ(fm.errors.errors, std::vector<int>{machine::kDiskFull});
  // The file keeps the old number and the old date, while the dial list and the entries in memory
  // go on with what was typed.
  EXPECT_EQ(file_directory(), stored);
  EXPECT_FALSE(fm.dir.exists("telenum.$$$"));
  EXPECT_EQ(dial.DialList, std::vector<int16_t>{1});
  EXPECT_EQ(dial.Entries[0].PhoneNumber, "927.0.0.1:2323      ");
}

TEST_F(DirectoryScreenTest, AMissingFileIsCreatedBlankAndTheScreenOpensOnIt) {
  std::remove((fm.dir.path() + "/telenum.dat").c_str());
  std::string file_while_open;
  // Reading the file while the screen is up shows that it is created on opening and not only by
  // the write on leaving.
  fm.host.then(20, [&](machine::Machine&) { file_while_open = fm.dir.read_file("telenum.dat"); });
  fm.host.key("\x1b");
  run();
  EXPECT_EQ(file_while_open, serialise_directory(blank_directory()));
  EXPECT_EQ(file_directory(), blank_directory());
}

}  // namespace
}  // namespace korvex::dialer
