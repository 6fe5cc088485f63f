/*
 * Runs pick_from_list against a script of keys, clicks and screen looks that is queued beforehand,
 * because the call blocks until something is chosen. The script plays in order while the picker
 * waits, so the order of the fm.host lines is the order of events. look() copies the screen into a
 * Seen at its place in the script, and the checks read those copies after the picker has returned.
 * Long lists are split into pages whose last line is MORE, while the returned index counts through
 * the whole list.
 */
#include "ui/list_picker.h"

#include <gtest/gtest.h>

#include "ui/key_input.h"
#include "ui_fixture.h"

namespace korvex::ui {
namespace {

// The screen as the picker showed it at one moment.
struct Seen {
  std::vector<std::string> rows;  // 1-based
  int highlighted_row = 0;
  bool frame = false;
};

class ListPicker : public UiFixture {
 protected:
  std::vector<std::string> titles = {"", "CHOOSE ONE", ""};
  static constexpr int kFirstLineRow = 4;  // one title: title row 2, hint row 3

  // Lists are 1-based and end at an empty string: a count of 8 gives ten entries, a blank at 0,
  // the items at 1 to 8 and a blank at 9.
  static std::vector<std::string> numbered_items(int count) {
    std::vector<std::string> items(1);
    for (int i = 1; i <= count; ++i) items.push_back("item " + std::to_string(i));
    items.emplace_back();
    return items;
  }

  // Queues a snapshot; nothing is read until the picker waits. The step writes through a
  // reference, so seen must outlive the pick_from_list call.
  void look(Seen& seen, int64_t after_ms = 10) {
    fm.host.then(after_ms, [this, &seen](machine::Machine&) {
      // Starting again with one blank entry makes rows[1] the top row, in step with the 1-based
      // fm.row_text.
      seen.rows.assign(1, "");
      seen.highlighted_row = 0;
      for (int row = 1; row <= 25; ++row) {
        seen.rows.push_back(fm.row_text(row));
        for (int column = 1; column <= 80; ++column) {
          // The first row from the top with any cell in 0x70 counts as the highlight; 0 means none
          // was found.
          if (fm.attr_at(row, column) == 0x70 && seen.highlighted_row == 0) {
            seen.highlighted_row = row;
          }
        }
      }
      seen.frame = fm.char_at(1, 1) == 201 || seen.rows[1].find('\xC9') != std::string::npos;
    });
  }

  // Returns the text of a picker line without padding, box sides or shadow. The corner characters
  // are not stripped, so a test can recognise the bottom border by its first character.
  static std::string line_text(const Seen& seen, int line) {
    const std::string& row = seen.rows[kFirstLineRow + line - 1];
    const size_t start = row.find_first_not_of(" \xBA");
    const size_t end = row.find_last_not_of(" \xBA\xDB");
    return start == std::string::npos ? "" : row.substr(start, end - start + 1);
  }
  static int highlighted_line(const Seen& seen) { return seen.highlighted_row - kFirstLineRow + 1; }
};

TEST_F(ListPicker, ASelectionPastTheEndStartsOnTheLastItemAndEscPicksTheLast) {
  const auto items = numbered_items(8);
  int selection = 9;
  Seen seen;
  look(seen);
  fm.host.key("\x1b");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 8);
  EXPECT_EQ(selection, 8);
  EXPECT_EQ(highlighted_line(seen), 8);
  EXPECT_EQ(line_text(seen, 1), "A. item 1");
  EXPECT_EQ(line_text(seen, 8), "H. item 8");
  // Esc leaves the screen and the titles as they are.
  EXPECT_EQ(titles[1], "CHOOSE ONE");
  EXPECT_NE(fm.row_text(2).find("CHOOSE ONE"), std::string::npos);
  EXPECT_EQ(fm.machine.video.cursor_shape(), 0x0507);
  EXPECT_EQ(screen.TextAttr, 7);
}

TEST_F(ListPicker, AHotKeyChoosesAtOnceInEitherCase) {
  const auto items = numbered_items(8);
  for (const char* key : {"C", "c"}) {
    std::vector<std::string> t = titles;
    int selection = 1;
    fm.host.type(key);
    EXPECT_EQ(pick_from_list(ui, t, items, selection), 3);
    EXPECT_EQ(selection, 3);
    EXPECT_EQ(t[1], "");  // titles are cleared after a choice
    EXPECT_EQ(fm.row_text(2), std::string(80, ' '));
    EXPECT_EQ(fm.machine.video.cursor_shape(), 0x0707);
  }
}

TEST_F(ListPicker, LettersBeyondTheLinesAreIgnoredAndEveryKeyFeedsTheSeedPool) {
  const auto items = numbered_items(8);
  int selection = 1;
  fm.host.type("ZI@");
  fm.host.key(extended_key(kScanDown));
  fm.host.key("\r");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 2);
  EXPECT_EQ(seeds.PoolIndex(), 5);
}

TEST_F(ListPicker, UpOnTheFirstLineWrapsToTheLastAndDownWrapsBack) {
  const auto items = numbered_items(8);
  int selection = 0;  // becomes 1
  Seen at_start, after_up, after_down;
  look(at_start);
  fm.host.key(extended_key(kScanUp));
  look(after_up);
  fm.host.key(extended_key(kScanDown));
  look(after_down);
  fm.host.key(extended_key(kScanUp));
  fm.host.key("\r");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 8);
  EXPECT_EQ(highlighted_line(at_start), 1);
  EXPECT_EQ(highlighted_line(after_up), 8);
  EXPECT_EQ(highlighted_line(after_down), 1);
}

TEST_F(ListPicker, ABoxIsDrawnOnlyForLinesWiderThanFive) {
  struct Case {
    std::vector<std::string> items;
    bool frame;
  };
  // The letter prefix counts towards the width: "A. " and "ab" make 5 and get no box, while "cde"
  // makes 6 and gets one.
  for (const Case& c : {Case{{"", "ab", "cd", ""}, false}, Case{{"", "ab", "cde", ""}, true}}) {
    std::vector<std::string> t = titles;
    int selection = 1;
    Seen seen;
    look(seen);
    fm.host.key("\r");
    pick_from_list(ui, t, c.items, selection);
    EXPECT_EQ(seen.frame, c.frame) << c.items[2];
    EXPECT_NE(seen.rows[3].find("CURSOR AND ENTER TO SELECT"), std::string::npos);
  }
}

TEST_F(ListPicker, TheBoxFramesTitlesHintAndLines) {
  const auto items = numbered_items(3);
  int selection = 1;
  Seen seen;
  look(seen);
  fm.host.key("\r");
  pick_from_list(ui, titles, items, selection);
  // Width 26 (the hint) gives the box column 27: frame from column 24 to 54.
  EXPECT_EQ(seen.rows[1][23], '\xC9');
  EXPECT_EQ(seen.rows[1][53], '\xBB');
  EXPECT_EQ(seen.rows[1][54], '\xDC');
  EXPECT_EQ(seen.rows[7][23], '\xC8');  // k + L + 3 = 7
  EXPECT_EQ(seen.rows[8].substr(24, 31), std::string(31, '\xDF'));
  EXPECT_EQ(seen.rows[5][54], '\xDB');
}

TEST_F(ListPicker, NineteenItemsFitOnePageWithTheLastOnLetterS) {
  // Nineteen is the most that one page takes with a single title; all its lines are then items and
  // no MORE line is needed.
  const auto items = numbered_items(19);
  int selection = 1;
  Seen seen;
  look(seen);
  fm.host.type("s");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 19);
  EXPECT_EQ(line_text(seen, 19), "S. item 19");
}

TEST_F(ListPicker, MoreLeadsToTheNextPageAndIndicesCountFromTheStart) {
  // Forty items make pages of 1 to 18, 19 to 36 and 37 to 40. The first two give their nineteenth
  // line to MORE, so S turns the page and B on page 2 means item 20.
  const auto items = numbered_items(40);
  int selection = 1;
  Seen page1, page2;
  look(page1);
  fm.host.type("S");
  look(page2);
  fm.host.type("B");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 20);
  EXPECT_EQ(selection, 20);
  EXPECT_EQ(line_text(page1, 18), "R. item 18");
  EXPECT_EQ(line_text(page1, 19), "S. MORE");
  EXPECT_EQ(line_text(page2, 1), "A. item 19");
  EXPECT_EQ(line_text(page2, 19), "S. MORE");
  EXPECT_EQ(highlighted_line(page2), 1);
}

TEST_F(ListPicker, EnterOnTheMoreLineTurnsThePage) {
  const auto items = numbered_items(40);
  int selection = 1;
  fm.host.key(extended_key(kScanUp));  // wraps to the MORE line
  fm.host.key("\r");
  // The new page starts with its first line highlighted, which is item 19.
  fm.host.key("\r");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 19);
}

TEST_F(ListPicker, TheLastPageIsReachableWithPgDn) {
  const auto items = numbered_items(40);
  int selection = 1;
  Seen last;
  fm.host.key(extended_key(kScanPgDn));
  fm.host.key(extended_key(kScanPgDn));
  look(last);
  fm.host.key(extended_key(kScanPgDn));  // no page after the last
  // If the third PgDn had wrapped to the first page, d would choose item 4 instead of 40.
  fm.host.type("d");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 40);
  EXPECT_EQ(line_text(last, 1), "A. item 37");
  EXPECT_EQ(line_text(last, 4), "D. item 40");
  EXPECT_EQ(line_text(last, 5)[0], '\xC8');  // the frame closes below item 40
}

TEST_F(ListPicker, UpOnTheFirstLineOfALaterPageGoesBackAPage) {
  const auto items = numbered_items(40);
  int selection = 19;  // first line of page 2
  Seen start, back;
  look(start);
  fm.host.key(extended_key(kScanUp));
  look(back);
  fm.host.key("\r");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 18);
  EXPECT_EQ(line_text(start, 1), "A. item 19");
  EXPECT_EQ(highlighted_line(start), 1);
  EXPECT_EQ(line_text(back, 1), "A. item 1");
  EXPECT_EQ(highlighted_line(back), 18);
}

TEST_F(ListPicker, PgUpGoesBackAPage) {
  const auto items = numbered_items(40);
  int selection = 40;  // starts on the last page
  Seen start;
  look(start);
  fm.host.key(extended_key(kScanPgUp));
  fm.host.key("\r");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 19);
  EXPECT_EQ(highlighted_line(start), 4);
}

TEST_F(ListPicker, EscOnALongListPicksTheLastItemOfTheWholeList) {
  const auto items = numbered_items(40);
  // Item 2 is highlighted on the first page, so a result of 40 can come neither from the highlight
  // nor from the page shown.
  int selection = 2;
  fm.host.key("\x1b");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 40);
}

TEST_F(ListPicker, ManyTitlesMakeShorterPagesThatStillReachEveryItem) {
  std::vector<std::string> many = {"", "T1", "T2", "T3", "T4", "T5", "T6", ""};
  const auto items = numbered_items(19);
  int selection = 1;
  Seen page1;
  look(page1);
  // Fourteen items and MORE fill the page, so page 2 begins at item 15 and E, its fifth line, is
  // item 19.
  fm.host.type("O");  // the MORE line of a 15-line page
  fm.host.type("E");
  EXPECT_EQ(pick_from_list(ui, many, items, selection), 19);
  const int bottom = 6 + 15 + 3;  // titles, lines, frame
  // The box's left column is looked up from its top corner; the bottom corner must stand in the
  // same column on row 24, just above the key bar.
  EXPECT_EQ(page1.rows[bottom][page1.rows[1].find('\xC9')], '\xC8');
  EXPECT_NE(page1.rows[6 + 2 + 15].find("O. MORE"), std::string::npos);
}

TEST_F(ListPicker, AnEmptyListReturnsAtOnce) {
  std::vector<std::string> items = {"", ""};
  int selection = 3;
  // No key is scripted, so the picker must return without waiting for one.
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 0);
  EXPECT_EQ(selection, 0);
  std::vector<std::string> none;
  EXPECT_EQ(pick_from_list(ui, titles, none, selection), 0);
}

TEST_F(ListPicker, AClickOnALineChoosesIt) {
  with_mouse();
  const auto items = numbered_items(8);
  int selection = 1;
  uint16_t glyph = 0;
  fm.host.then(10, [&glyph](machine::Machine& m) { glyph = m.mouse.cursor_mask(); });
  fm.host.click(kFirstLineRow + 4, 40);
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 5);
  EXPECT_EQ(glyph, 0x0C1A);  // the right arrow inside the picker
  // The arrow that show_pointer uses for an open port must not leave the port flag set.
  EXPECT_EQ(port_open, 0);
}

TEST_F(ListPicker, TheHighlightWalksToThePointerAndAClickOffTheLinesTakesIt) {
  with_mouse();
  const auto items = numbered_items(8);
  int selection = 1;
  Seen walked;
  fm.host.move_mouse(kFirstLineRow + 5, 30);
  look(walked, 1000);
  fm.host.click(1, 1);
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 6);
  EXPECT_EQ(highlighted_line(walked), 6);
  EXPECT_NE(walked.rows[3].find("CURSOR AND ENTER OR CLICK TO SELECT"), std::string::npos);
}

TEST_F(ListPicker, AClickOnMoreTurnsThePageWithoutChoosingOnIt) {
  with_mouse();
  const auto items = numbered_items(40);
  int selection = 1;
  Seen page2;
  fm.host.click(kFirstLineRow + 18, 40, 1, 300);
  // The pointer still rests on row 22, now the MORE line of page 2, so a click acted on twice
  // would turn another page. Only the later c chooses: item 19 + 2 = 21.
  look(page2, 400);
  fm.host.key("c");
  EXPECT_EQ(pick_from_list(ui, titles, items, selection), 21);
  EXPECT_EQ(line_text(page2, 1), "A. item 19");
}

}  // namespace
}  // namespace korvex::ui
