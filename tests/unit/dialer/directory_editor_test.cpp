#include "dialer/directory_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "unit/dialer/dialer_rig.h"

namespace korvex::dialer {
namespace {

Directory sample() {
  Directory d = blank_directory();
  d[0] = entry("Alpha", "111", "pw", "02-02-2002");
  d[1] = entry("Beta", "222", "", "03-03-2003");
  return d;
}

// Typing, by where the column stands and what is typed.
TEST(DirectoryEditor, OverTypingRules) {
  struct Case {
    const char* name;
    int column;  // where the typing starts in entry 1
    std::string typed;
    int changed_at;  // 1-based column expected to hold `holds`, 0: nothing changed
    char holds;
    int entry_after;
    int column_after;
  };
  // Typing moves the column on even where it changes nothing, as over a bar or when a bar is
  // typed. With "YW" from column 64, Y fills the last column of entry 1 and W lands in column 1 of
  // entry 2, leaving the column at 2.
  const Case cases[] = {
      {"a letter replaces the character", 1, "Z", 1, 'Z', 1, 2},
      {"typing over a separator leaves it", 31, "x", 0, 0, 1, 32},
      {"typing over the second separator", 52, "x", 0, 0, 1, 53},
      {"a typed bar changes nothing", 5, "|", 0, 0, 1, 6},
      {"the password position takes it", 53, "Q", 53, 'Q', 1, 54},
      {"the last column, then the next entry", 64, "Y", 64, 'Y', 2, 1},
      {"past 64 the typing goes on in the next entry", 64, "YW", 64, 'Y', 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectoryEditor e(sample());
    e.start_page();
    for (int i = 1; i < c.column; ++i) {
      e.right();
      e.settle();
    }
    // Both lines are kept as they were before the typing, so that a stray change anywhere else in
    // either entry shows up.
    const std::string line1 = e.line(1), line2 = e.line(2);
    for (char ch : c.typed) {
      e.type(ch);
      e.settle();
    }
    EXPECT_EQ(e.current_entry(), c.entry_after);
    EXPECT_EQ(e.highlighted_line(), c.entry_after);
    EXPECT_EQ(e.edit_column(), c.column_after);
    std::string expected = line1;
    if (c.changed_at != 0) expected[size_t(c.changed_at - 1)] = c.holds;
    EXPECT_EQ(e.line(1), expected);
    if (c.typed == "YW") {
      EXPECT_EQ(e.line(2), "W" + line2.substr(1));
    } else {
      EXPECT_EQ(e.line(2), line2);
    }
  }
}

TEST(DirectoryEditor, BackspaceBlanksTheCharacterBeforeButNeverASeparator) {
  DirectoryEditor e(sample());
  e.start_page();
  for (int i = 1; i < 33; ++i) e.right();
  e.backspace();  // column 32: the first digit of the number
  EXPECT_EQ(e.edit_column(), 32);
  // The number "111" starts at column 32. Backspace from column 33 blanks its first digit and
  // closes no gap, so columns 31-34 read "| 11".
  EXPECT_EQ(e.line(1).substr(30, 4), "| 11");
  e.backspace();  // column 31: the separator stays
  EXPECT_EQ(e.edit_column(), 31);
  EXPECT_EQ(e.line(1)[30], '|');
  // Forty steps are more than the 30 columns of the name, so the last ones press against column 1,
  // which must hold.
  for (int i = 0; i < 40; ++i) e.backspace();
  EXPECT_EQ(e.edit_column(), 1);
  EXPECT_EQ(e.line(1).substr(0, 30), std::string(30, ' '));
  e.left();
  e.settle();
  EXPECT_EQ(e.edit_column(), 1);
  EXPECT_EQ(e.current_entry(), 1);
}

TEST(DirectoryEditor, AToggleMarksAndGivesTheStoredDateBack) {
  DirectoryEditor e(sample());
  e.start_page();
  EXPECT_EQ(e.mark(1), "02-02-2002 ");
  e.toggle_mark();
  EXPECT_EQ(e.mark(1), "DIAL THIS  ");
  e.toggle_mark();
  EXPECT_EQ(e.mark(1), "02-02-2002 ");
  // A toggle on an entry marked for secure connect turns it into an ordinary dial mark; it does
  // not bring the date back.
  e.mark_for_secure_connect();
  e.toggle_mark();
  EXPECT_EQ(e.mark(1), "DIAL THIS  ");
}

TEST(DirectoryEditor, LeavingGivesTheEditedFieldsAndTodayForMarkedEntries) {
  DirectoryEditor e(sample());
  e.start_page();
  e.type('B');
  e.down();
  e.settle();
  e.toggle_mark();
  const Directory out = e.records("12-23-2026");
  Directory expected = sample();
  // Editing the name alone leaves entry 1 its old date; today's date goes to the marked entry 2.
  expected[0].Name[0] = 'B';
  expected[1].LastOn = "12-23-2026";
  EXPECT_EQ(out, expected);
}

TEST(DirectoryEditor, TheFirstAndTheLastEntryMarkedGetTodayAsTheirDate) {
  DirectoryEditor e(sample());
  e.start_page();
  e.toggle_mark();  // entry 1
  while (e.current_entry() < 200) {
    e.down();
    e.settle();
  }
  e.toggle_mark();  // entry 200
  ASSERT_EQ(e.mark(200), "DIAL THIS  ");
  Directory expected = sample();
  expected[0].LastOn = "12-23-2026";
  expected[199].LastOn = "12-23-2026";
  EXPECT_EQ(e.records("12-23-2026"), expected);
}

TEST(DirectoryEditor, TheDialListIsInDirectoryOrderAndASecureEntryStartsItAgain) {
  struct Case {
    std::vector<int> dial;
    int secure;  // 0: none
    std::vector<int16_t> list;
  };
  // A secure entry drops the marks before it and keeps those after it. With 3 and 9 marked, secure
  // 5 gives {5, 9}, secure 1 loses nothing and gives {1, 3, 9}, and secure 200 leaves itself
  // alone.
  const Case cases[] = {
      {{}, 0, {}},         {{3, 9}, 0, {3, 9}},    {{9, 3}, 0, {3, 9}},
      {{3, 9}, 5, {5, 9}}, {{3, 9}, 1, {1, 3, 9}}, {{3, 9}, 200, {200}},
  };
  for (const Case& c : cases) {
    DirectoryEditor e(blank_directory());
    // This can only walk down the directory, so the entries have to be visited in rising order.
    auto go_to = [&e](int entry) {
      while (e.current_entry() < entry) {
        e.down();
        e.settle();
      }
    };
    std::vector<int> marked = c.dial;
    std::sort(marked.begin(), marked.end());
    e.start_page();
    for (int entry = 1; entry <= 200; ++entry) {
      go_to(entry);
      if (std::find(marked.begin(), marked.end(), entry) != marked.end()) e.toggle_mark();
      if (entry == c.secure) e.mark_for_secure_connect();
      if (entry == 200) break;
    }
    EXPECT_EQ(e.dial_list(), c.list);
  }
}

// Moving about: where a key leaves the page and the highlight.
TEST(DirectoryEditor, Paging) {
  struct Case {
    const char* name;
    int offset;  // the page shown
    int line;    // the highlighted line on it
    std::function<void(DirectoryEditor&)> key;
    int offset_after;
    int current_after;
    int line_after;
  };
  auto down = [](DirectoryEditor& e) { e.down(); };
  auto up = [](DirectoryEditor& e) { e.up(); };
  auto pgdn = [](DirectoryEditor& e) { e.page_down(); };
  auto pgup = [](DirectoryEditor& e) { e.page_up(); };
  // The current entry is the offset plus the line. PgDn adds 20 to the offset, 19 becoming 39 with
  // entry 40 on top, but stays at 180, the last full page of 200 entries. PgUp takes 20 off and
  // stops at 0, so 5 gives 0.
  const Case cases[] = {
      {"Down within the page", 0, 5, down, 0, 6, 6},
      {"Down on the last line starts the page with the new entry", 0, 20, down, 20, 21, 1},
      {"Up within the page", 20, 5, up, 20, 24, 4},
      {"Up on the first line moves the page back by one", 20, 1, up, 19, 20, 1},
      {"Up on entry 1 stays", 0, 1, up, 0, 1, 1},
      {"Down on entry 200 goes to the top of the last page", 180, 20, down, 180, 181, 1},
      {"PgDn", 0, 7, pgdn, 20, 21, 1},
      {"PgDn on 181-200 keeps that page", 180, 7, pgdn, 180, 181, 1},
      {"PgDn from a page moved by one", 19, 3, pgdn, 39, 40, 1},
      {"PgUp", 40, 9, pgup, 20, 21, 1},
      {"PgUp on the first page", 0, 9, pgup, 0, 1, 1},
      {"PgUp not before entry 1", 5, 2, pgup, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectoryEditor e(blank_directory());
    // Up on the first line moves a page back by one: that reaches any page.
    e.start_page();
    while (e.page_offset() < c.offset) {
      e.page_down();
      e.settle();
    }
    while (e.page_offset() > c.offset) {
      e.up();
      e.settle();
    }
    for (int i = 1; i < c.line; ++i) {
      e.down();
      e.settle();
    }
    ASSERT_EQ(e.page_offset(), c.offset);
    ASSERT_EQ(e.highlighted_line(), c.line);
    c.key(e);
    e.settle();
    EXPECT_EQ(e.page_offset(), c.offset_after);
    EXPECT_EQ(e.current_entry(), c.current_after);
    EXPECT_EQ(e.highlighted_line(), c.line_after);
    // This must hold after any key, or an edit would go to a different entry than the highlighted
    // one.
    EXPECT_EQ(e.current_entry(), e.page_offset() + e.highlighted_line());
  }
}

TEST(DirectoryEditor, ThePasswordShowsOneStarPerCharacterThatIsNoSpace) {
  const std::string line = entry("Name", "123", "a b  c").edit_line();
  // The first 52 columns, up to and including the second bar, pass unchanged. The 12 password
  // columns keep their blanks, so "a b  c" becomes "* *  *" followed by six blanks of padding.
  EXPECT_EQ(masked_line(line), line.substr(0, 52) + "* *  *      ");
}

}  // namespace
}  // namespace korvex::dialer
