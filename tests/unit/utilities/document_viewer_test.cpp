// The document viewer on the fake machine: paging through the page-start
// table, find, print as the bytes the printer gets, and bad documents.
#include "utilities/document_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui/ui_fixture.h"
#include "ui/conversions.h"
#include "ui/key_input.h"

namespace korvex::utilities {
namespace {

const std::string kPgUp = ui::extended_key(ui::kScanPgUp);
const std::string kPgDn = ui::extended_key(ui::kScanPgDn);
// Keys are passed as strings because an extended key takes two characters, so Esc and Enter are
// wrapped in the same form.
const std::string kEsc(1, ui::kEsc);
const std::string kEnter(1, ui::kEnter);

// "L1" ... "Ln", each ended by CR LF.
std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

// ASCII 32 to 126, handed to the viewer as text_chars.
std::string printable_chars() {
  std::string chars;
  for (int c = 32; c < 127; ++c) chars += char(c);
  return chars;
}

// What was on screen each time the viewer waited for a key.
struct Shown {
  std::string first_row;  // row 1, trimmed
  uint32_t bells;         // bells rung so far
};

// A test writes the document, scripts keys and looks, and then calls run(), which does not return
// until a scripted key ends the viewer. Every look adds one entry to shown, so that vector is the
// history of pages the user would have seen.
struct ViewerRig : ui::UiRig {
  std::string text_chars = printable_chars();
  std::vector<Shown> shown;
  // Lowered before run() to reach the end of a full page table with a short document.
  int64_t max_pages = kMaxPages;

  void document(const std::string& bytes) { fm.dir.write_file("MANUAL.DOC", bytes); }
  void look() {
    // The step keeps a pointer to this rig and fires during run(), so the rig must stay in place
    // until then.
    fm.host.then(5, [this](machine::Machine& m) {
      shown.push_back({ui::trim_spaces(fm.row_text(1)), m.video.bells()});
    });
  }
  // A key, then a look at what it brought.
  void press(const std::string& key) {
    // The look comes 5 ms after the key, when the viewer has drawn the new page and waits again.
    fm.host.key(key, 20);
    look();
  }
  void find(const std::string& text) {
    // F opens the search field. Only the closing Enter is followed by a look, so typing the text
    // adds nothing to shown.
    fm.host.key("F", 20);
    for (char ch : text) fm.host.key(std::string(1, ch), 20);
    press(kEnter);
  }
  void run() {
    ViewerContext c{ui, "C:\\MANUAL.DOC", "C:\\KORVEX", text_chars, max_pages};
    view_document(c);
  }
  std::vector<std::string> pages() const {
    std::vector<std::string> firsts;
    for (const Shown& s : shown) firsts.push_back(s.first_row);
    return firsts;
  }
};

struct PagingCase {
  const char* name;
  int lines;
  std::vector<std::string> keys;
  std::vector<std::string> pages;  // row 1 at the start and after each key
  // Running totals rather than bells per page: {0, 1, 1} means that only the second page shown
  // beeped.
  std::vector<uint32_t> bells;
  bool ended_by_last_key;  // the last key ended the viewer (no look after it)
};

TEST(DocumentViewer, PagesThroughTheTable) {
  // A page holds 23 lines, so pages start at L1, L24, L47 and L70. The beep marks the last page,
  // where PgDn ends the viewer instead of paging. With 23 lines page 1 is already the last; with
  // 24 the last page holds L24 alone. A key that is not offered neither redraws with a new beep
  // nor moves.
  const PagingCase cases[] = {
      {"23 lines: the one page beeps, PgDn ends", 23, {kPgDn}, {"L1"}, {1}, true},
      {"23 lines: a key not offered is ignored", 23, {"x", kPgDn}, {"L1", "L1"}, {1, 1}, true},
      {"24 lines: PgDn shows line 24 with the beep, PgUp page 1",
       24,
       {kPgDn, kPgUp, kEsc},
       {"L1", "L24", "L1"},
       {0, 1, 1},
       true},
      {"PgUp on page 1 stays on page 1", 50, {kPgUp, kEsc}, {"L1", "L1"}, {0, 0}, true},
      {"PgUp on the last page shows the one before",
       50,
       {kPgDn, kPgDn, kPgUp, kEsc},
       {"L1", "L24", "L47", "L24"},
       {0, 0, 1, 1},
       true},
      {"Enter pages on, q like PgDn, i like PgUp",
       70,
       {kEnter, "q", "i", "I", kEsc},
       {"L1", "L24", "L47", "L24", "L1"},
       {0, 0, 0, 0, 0},
       true},
      {"the empty document is one empty last page", 0, {kPgDn}, {""}, {1}, true},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig;
    rig.document(numbered_lines(c.lines));
    rig.look();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // After the ending key the viewer is gone, so a look would have no page to sample.
      if (i + 1 == c.keys.size() && c.ended_by_last_key)
        rig.fm.host.key(c.keys[i], 20);
      else
        rig.press(c.keys[i]);
    }
    rig.run();
    EXPECT_EQ(rig.pages(), c.pages);
    std::vector<uint32_t> bells;
    for (const Shown& s : rig.shown) bells.push_back(s.bells);
    EXPECT_EQ(bells, c.bells);
    // An unfinished script would mean that the viewer ended on an earlier key than intended.
    EXPECT_TRUE(rig.fm.host.script_done());
  }
}

TEST(DocumentViewer, ShowsThePromptAndPutsTheScreenBack) {
  ViewerRig rig;
  rig.document(numbered_lines(30));
  // The document has 30 lines and so covers row 5. Finding this text again afterwards shows that
  // the screen was saved and restored.
  rig.put_text(5, 1, "terminal text");
  std::string prompt_row;
  rig.fm.host.then(5, [&](machine::Machine&) { prompt_row = rig.fm.row_text(24); });
  rig.fm.host.key(kEsc, 20);
  rig.run();
  EXPECT_EQ(ui::trim_spaces(prompt_row), "<ESC> to End. <P>rint <F>ind <Pg Up> <Pg Dn>.");
  EXPECT_EQ(rig.fm.row_text(5).substr(0, 13), "terminal text");
}

TEST(DocumentViewer, TheMissingDocumentIsNamedInTheStartDirectory) {
  ViewerRig rig;
  rig.put_text(12, 1, "terminal text");
  std::string message;
  // Sampled before the key that dismisses the message, since the old screen replaces it
  // afterwards.
  rig.fm.host.then(50, [&](machine::Machine&) { message = rig.fm.row_text(12); });
  rig.fm.host.key("x", 20);
  rig.run();
  EXPECT_EQ(ui::trim_spaces(message), "VOXMURE.DOC Not Found in C:\\KORVEX !");
  EXPECT_EQ(rig.fm.row_text(12).substr(0, 13), "terminal text");
  // Looking for the document must not create it.
  EXPECT_FALSE(rig.fm.dir.exists("MANUAL.DOC"));
}

// Lines 1-100 with "Get ready" on line 60 (page 3) and "only here" on line 5.
std::string searchable() {
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    std::string line = "L" + std::to_string(i);
    if (i == 60) line += " Get READY now";
    if (i == 5) line += " only here";
    text += line + "\r\n";
  }
  return text;
}

TEST(DocumentViewer, FindsBelowThePageOnScreenAndWalksBackThroughTheSkippedPages) {
  ViewerRig rig;
  rig.document(searchable());
  rig.look();
  rig.find("ready");  // lower case finds READY on page 3 (lines 47-69)
  rig.press(kPgUp);
  rig.press(kPgUp);
  rig.fm.host.key(kEsc, 20);
  rig.run();
  // Page 2 was never on screen before PgUp reached it, so its start at L24 has to be recorded
  // while the search reads past it.
  EXPECT_EQ(rig.pages(), (std::vector<std::string>{"L1", "L47", "L24", "L1"}));
}

TEST(DocumentViewer, AFindWithNoMatchBelowShowsTheLastPageWithTheBeep) {
  ViewerRig rig;
  rig.document(searchable());
  rig.look();
  rig.find("only here");  // on page 1 only: not found below it
  rig.fm.host.key(kEsc, 20);
  rig.run();
  ASSERT_EQ(rig.shown.size(), 2u);
  EXPECT_EQ(rig.shown[1].first_row, "L93");  // page 5: lines 93-100
  EXPECT_EQ(rig.shown[1].bells, 1u);
}

TEST(DocumentViewer, AnEmptyFindShowsThePageAgainAndTheTextIsKeptForTheNext) {
  ViewerRig rig;
  std::string text = searchable();
  text += "L101 ready again\r\n";
  rig.document(text);
  rig.look();
  rig.press(kPgDn);  // page 2
  rig.find("");      // nothing typed: page 2 again
  rig.find("READY");
  // The field starts with the text of the search before: Enter alone
  // searches for it again, below page 3.
  rig.fm.host.key("F", 20);
  rig.press(kEnter);
  rig.fm.host.key(kEsc, 20);
  rig.run();
  // In order: the start, PgDn, the empty search that stays on page 2, the match on page 3, and the
  // repeated search that reaches page 5.
  EXPECT_EQ(rig.pages(), (std::vector<std::string>{"L1", "L24", "L24", "L47", "L93"}));
}

TEST(DocumentViewer, FindOnTheLastPageShowsItAgain) {
  ViewerRig rig;
  rig.document(numbered_lines(30));
  rig.look();
  rig.press(kPgDn);
  // The only L1 is above the page on screen, and nothing follows the last page, so the search has
  // nowhere to go.
  rig.find("L1");
  rig.fm.host.key(kEsc, 20);
  rig.run();
  EXPECT_EQ(rig.pages(), (std::vector<std::string>{"L1", "L24", "L24"}));
}

// One blank line, the page number indented by 30, and five blank lines: seven line ends in all.
std::string footer(int page) {
  return "\r\n" + std::string(30, ' ') + "Page " + std::to_string(page) + "\r\n\r\n" +
         "\r\n\r\n\r\n\r\n";
}

TEST(DocumentViewer, PrintsTheWholeDocumentWithFootersAndAFormFeed) {
  ViewerRig rig;
  rig.document(numbered_lines(130));
  rig.look();
  rig.press(kPgDn);
  rig.press(kPgDn);  // page 3
  std::string message;
  rig.fm.host.key("P", 20);
  rig.fm.host.then(5, [&](machine::Machine&) { message = rig.fm.row_text(12); });
  rig.press("x");  // ends the pause
  rig.fm.host.key(kEsc, 20);
  rig.run();
  EXPECT_EQ(ui::trim_spaces(message), "Get Printer Ready!");
  std::string expected = "\r\n\r\n\r\n";
  for (int i = 1; i <= 130; ++i) {
    expected += "L" + std::to_string(i) + "\r\n";
    if (i % 60 == 0) expected += footer(i / 60);
  }
  expected += "\f\r\n";
  ASSERT_EQ(rig.fm.printer.jobs.size(), 1u);
  EXPECT_EQ(rig.fm.printer.jobs[0], expected);
  EXPECT_EQ(rig.fm.printer.closed, 1);
  // Back on the page before the one printed from.
  EXPECT_EQ(rig.pages(), (std::vector<std::string>{"L1", "L24", "L47", "L24"}));
}

TEST(DocumentViewer, APrintOfExactlySixtyLinesEndsWithItsFooter) {
  ViewerRig rig;
  rig.document(numbered_lines(60));
  rig.fm.host.key("P", 20);
  rig.fm.host.key("x", 20);
  rig.fm.host.key(kEsc, 20);
  rig.run();
  ASSERT_EQ(rig.fm.printer.jobs.size(), 1u);
  EXPECT_EQ(rig.fm.printer.jobs[0], "\r\n\r\n\r\n" + numbered_lines(60) + footer(1) + "\f\r\n");
}

TEST(DocumentViewer, APrinterThatFailsIsReportedOnceAndTheViewerGoesOn) {
  struct Case {
    const char* name;
    bool absent;
    int fail_after;
    int error;
  };
  // The printer either cannot be opened or takes ten writes and then fails, and each way reports
  // its own error code.
  for (const Case& c : {Case{"absent", true, -1, machine::kDeviceUnavailable},
                        Case{"fails mid-way", false, 10, machine::kDeviceIoError}}) {
    SCOPED_TRACE(c.name);
    ViewerRig rig;
    rig.fm.printer.absent = c.absent;
    rig.fm.printer.fail_after_writes = c.fail_after;
    rig.document(numbered_lines(200));
    rig.look();
    rig.fm.host.key("P", 20);
    rig.press("x");
    rig.press(kPgDn);
    rig.fm.host.key(kEsc, 20);
    rig.run();
    EXPECT_EQ(rig.fm.errors.errors, std::vector<int>{c.error});
    // After a print the viewer goes back one page, but from page 1 there is none before it, so L1
    // appears again. PgDn then works as usual.
    EXPECT_EQ(rig.pages(), (std::vector<std::string>{"L1", "L1", "L24"}));
    if (!c.absent) {
      // Printing stops at the first failed write. Going on through the 200 lines would raise this
      // count and report more errors.
      EXPECT_EQ(rig.fm.printer.writes, 10);
    }
  }
}

TEST(DocumentViewer, ALongDocumentEndsAtTheLastPageTheTableHolds) {
  ViewerRig rig;
  rig.max_pages = 2;
  rig.document(numbered_lines(100));
  rig.look();
  rig.press(kPgDn);
  rig.find("L90");             // beyond page 2: the search stops at its end
  rig.fm.host.key(kPgDn, 20);  // the last page: ends the viewer
  rig.run();
  ASSERT_EQ(rig.shown.size(), 3u);
  EXPECT_EQ(rig.shown[1].first_row, "L24");
  // Page 2 counts as the last page because the table is full, so it beeps although the document
  // goes on.
  EXPECT_EQ(rig.shown[1].bells, 1u);
  EXPECT_EQ(rig.shown[2].first_row, "L24");
}

TEST(DocumentViewer, BinaryJunkWithoutLineEndsShowsAsBoundedLines) {
  ViewerRig rig;
  std::string junk;
  // Each byte is x or a value from 1 to 9, so there is no CR, LF or Ctrl-Z. Lines can only come
  // from a limit on their length.
  for (int i = 0; i < 200'000; ++i) junk += char(i % 7 == 0 ? 'x' : 1 + (i * 37) % 9);
  rig.document(junk);
  rig.look();
  rig.press(kPgDn);
  rig.find("no such text");
  rig.fm.host.key(kEsc, 20);
  rig.run();
  ASSERT_EQ(rig.shown.size(), 3u);
  EXPECT_EQ(rig.shown[2].bells, 1u);  // the search reached the end
  EXPECT_TRUE(rig.fm.errors.errors.empty());
}

TEST(DocumentViewer, AFileDeletedWhileOpenIsStillShown) {
  ViewerRig rig;
  rig.document(numbered_lines(50));
  rig.look();
  // The file goes away 1 ms after the first look, so page 2 has to come from the handle that is
  // already open.
  rig.fm.host.then(
      1, [&](machine::Machine&) { std::remove((rig.fm.dir.path() + "/MANUAL.DOC").c_str()); });
  rig.press(kPgDn);
  rig.fm.host.key(kEsc, 20);
  rig.run();
  EXPECT_EQ(rig.pages(), (std::vector<std::string>{"L1", "L24"}));
  EXPECT_FALSE(rig.fm.dir.exists("MANUAL.DOC"));
}

TEST(DocumentViewer, OverASplitScreenItUsesRows1To24AndPutsTheSplitBack) {
  ViewerRig rig;
  // Row 22 now belongs to the lower window, yet the viewer uses the full 24 rows. It must
  // therefore save that window's text and the split, and put both back.
  rig.screen.TerminalRows = 20;  // as in chat
  rig.put_text(22, 1, "typed in the lower window");
  rig.document(numbered_lines(30));
  std::string row23, prompt_row;
  rig.fm.host.then(5, [&](machine::Machine&) {
    row23 = ui::trim_spaces(rig.fm.row_text(23));
    prompt_row = ui::trim_spaces(rig.fm.row_text(24));
  });
  rig.fm.host.key(kEsc, 20);
  rig.run();
  EXPECT_EQ(row23, "L23");
  EXPECT_EQ(prompt_row, "<ESC> to End. <P>rint <F>ind <Pg Up> <Pg Dn>.");
  EXPECT_EQ(rig.fm.row_text(22).substr(0, 25), "typed in the lower window");
  EXPECT_EQ(rig.screen.TerminalRows, 20);
}

}  // namespace
}  // namespace korvex::utilities
