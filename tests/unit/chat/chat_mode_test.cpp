/*
 * Each test scripts one chat session on the fake machine and checks what the user, the far side
 * and the capture file would see. Keys and timed steps are queued first, each a gap after the one
 * before; nothing happens until run(), which returns once the queued Alt-W has ended chat. Leaving
 * blanks the screen, so steps copy rows, cursor and flags into locals while chat is up, and the
 * expectations read those copies afterwards. Every script therefore has to end with Alt-W, and a
 * step placed after it would not see chat.
 */
#include "chat/chat_mode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/file_size_limit.h"
#include "unit/chat/chat_rig.h"

namespace korvex::chat {
namespace {

// The control bytes are the arrows of the PC character set. Each hex escape is followed by a
// character that is not a hex digit, so it stays one byte and the string fills exactly 80 columns.
const std::string kDivider =
    "-----\x19 YOU \x19-----Alt + w to leave chat----Alt + b to play back-----\x18 THEM \x18-----";
const std::string kPausePrompt = "Program paused. Press any key to continue.";
const std::string kEnter = "\r";
// Room for one paced byte (a tenth of a second, counted in whole tenths).
constexpr int64_t kPacedByteMs = 250;

// An all-blank row comes back empty: find_last_not_of gives npos, npos + 1 wraps to 0, and the
// first erase removes everything. The second erase then works on an empty string, which is
// allowed.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The status row as chat draws it: start time, label at 30, clock at 59.
std::string status_row(const std::string& start, const std::string& label, const std::string& now) {
  // Screen columns count from 1 and string offsets from 0, so column 30 is offset 29 and column 59
  // is offset 58. The clock field is 14 characters of caption plus 8 of time, 22 in all, which
  // ends the row at 80 as long as the time is hh:mm:ss.
  std::string row(80, ' ');
  row.replace(0, 7 + start.size(), "START: " + start);
  row.replace(29, label.size(), label);
  row.replace(58, 22, "CURRENT TIME: " + now);
  return row;
}

// One string per key press. Extended keys are two bytes with a leading NUL, so they cannot pass
// through here; cases that need them list their keys one by one.
std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> keys;
  for (char ch : text) keys.emplace_back(1, ch);
  return keys;
}

TEST(ChatScreen, EnteringDrawsTheLayoutAndLeavingGivesTheScreenBack) {
  ChatRig r;
  r.put_text(5, 1, "terminal text");
  // Sized 26 so that the index is the screen row, 1 to 25; element 0 stays unused.
  std::vector<std::string> rows(26);
  uint8_t divider_attr = 0, status_attr = 0, help_attr = 0;
  int rows_in_chat = 0;
  // Starts as the opposite of what is expected, so the check fails if the step never runs.
  bool help_in_chat = true;
  r.then(10, [&] {
    for (int i = 1; i <= 25; ++i) rows[size_t(i)] = r.text_row(i);
    divider_attr = r.fm.attr_at(21, 40);
    status_attr = r.fm.attr_at(25, 1);
    help_attr = r.fm.attr_at(22, 76);
    rows_in_chat = r.screen.TerminalRows;
    help_in_chat = r.help_event;
  });
  r.key(kAltW);
  r.run();

  for (int i = 1; i <= 20; ++i) EXPECT_EQ(trimmed(rows[size_t(i)]), "") << "row " << i;
  EXPECT_EQ(kDivider.size(), 80u);
  EXPECT_EQ(rows[21], kDivider);
  // The help box takes columns 76 to 80 of rows 22 to 24, which is why the YOU area beside it is
  // only 75 columns wide.
  EXPECT_EQ(rows[22], std::string(75, ' ') + " alt ");
  EXPECT_EQ(rows[23], std::string(75, ' ') + "+ h =");
  EXPECT_EQ(rows[24], std::string(75, ' ') + "HELP ");
  EXPECT_EQ(rows[25], status_row("13:45:30", "Alt + C to Capture", "13:45:30"));
  EXPECT_EQ(divider_attr, 0x70);
  EXPECT_EQ(status_attr, 7);
  EXPECT_EQ(help_attr, 7);
  // With the terminal cut to 20 rows, received text scrolls above the divider on row 21. The full
  // 24 rows must be back after leaving.
  EXPECT_EQ(rows_in_chat, 20);
  EXPECT_FALSE(help_in_chat);

  EXPECT_TRUE(r.help_event);
  EXPECT_EQ(r.screen.TerminalRows, 24);
  EXPECT_EQ(r.screen.ScrollTop, 0);
  EXPECT_EQ(r.screen.TextAttr, r.screen.NormalAttr);
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(trimmed(r.text_row(i)), "") << "row " << i;
  EXPECT_EQ(r.row(), 1);
  EXPECT_EQ(r.column(), 1);
  EXPECT_EQ(r.fm.machine.video.cursor_shape(), 0x0507);
}

// Typing fills the YOU area; nothing goes out until Enter, which sends the
// line and a CR and empties the area.
TEST(ChatTyping, KeysFillTheYouAreaAndEnterSendsTheLine) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string row22, row23, row24;
    // Both count from 1, as the rig's bios_row() and bios_column() do.
    int cursor_row, cursor_column;
    std::string line;  // what Enter sends before its CR
  };
  const std::string a75(75, 'a'), b75(75, 'b'), c75(75, 'c');
  // Wrapping is by 75 columns: 80 characters leave 5 on row 23 and the cursor at column 6. After
  // 225 characters the area is full, so XYZ lands on the first three columns of row 24 and hides
  // three c's, yet Enter still sends all 228 characters. What is shown and what is sent can
  // differ, so each case gives both.
  const Case cases[] = {
      {"eighty characters wrap after column 75", keys_of(a75 + "BBBBB"), a75, "BBBBB", "", 23, 6,
       a75 + "BBBBB"},
      {"backspace in a row", keys_of("abc\b"), "ab", "", "", 22, 3, "ab"},
      {"backspace at column 1 goes to column 75 above", keys_of(a75 + "\b"), a75.substr(1), "", "",
       22, 75, a75.substr(1)},
      {"backspace at the start stays", keys_of("\b\b"), "", "", "", 22, 1, ""},
      {"backspace at row 24 column 1", keys_of(a75 + b75 + "\b"), a75, b75.substr(1), "", 23, 75,
       a75 + b75.substr(1)},
      {"row 24 is written over", keys_of(a75 + b75 + c75 + "XYZ"), a75, b75, "XYZ" + c75.substr(3),
       24, 4, a75 + b75 + c75 + "XYZ"},
      {"Ctrl-S and other extended keys are ignored",
       {"a", "\x13", ext(0x2D), ext(0x3C), ext(0x48), "b"},
       "ab",
       "",
       "",
       22,
       3,
       "ab"},
      {"control characters are typed", keys_of("\x1b\t"), "\x1b\t", "", "", 22, 3, "\x1b\t"},
      {"an empty line sends a bare CR", {}, "", "", "", 22, 1, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ChatRig r;
    for (const std::string& k : tc.keys) r.key(k);
    std::string rows[3], sent_before;
    int row = 0, column = 0;
    // Taken after the last key but before Enter, which follows with no gap; this is the only
    // moment the typed text can be seen.
    r.then(50, [&] {
      for (int i = 0; i < 3; ++i) rows[i] = r.you(22 + i);
      row = r.bios_row();
      column = r.bios_column();
      sent_before = r.sent();
    });
    r.key(kEnter, 0);
    std::string after[3];
    // The second snapshot has to wait until the line has gone out. For 80 characters and the CR
    // that is 81 * 250 + 500 = 20750 ms.
    int after_row = 0, after_column = 0;
    // Each byte is paced by at least a tenth of a second.
    r.then(int64_t(tc.line.size() + 1) * kPacedByteMs + 500, [&] {
      for (int i = 0; i < 3; ++i) after[i] = r.you(22 + i);
      after_row = r.bios_row();
      after_column = r.bios_column();
    });
    r.key(kAltW, 0);
    r.run();
    EXPECT_EQ(rows[0], tc.row22);
    EXPECT_EQ(rows[1], tc.row23);
    EXPECT_EQ(rows[2], tc.row24);
    EXPECT_EQ(row, tc.cursor_row);
    EXPECT_EQ(column, tc.cursor_column);
    EXPECT_EQ(sent_before, "");
    for (const std::string& text : after) EXPECT_EQ(text, "");
    EXPECT_EQ(after_row, 22);
    EXPECT_EQ(after_column, 1);
    // The trailing part is what leaving chat itself sends, so it follows the line in every case.
    EXPECT_EQ(r.sent(), tc.line + "\r/ECHO\r");
  }
}

TEST(ChatMacros, AMacroSendsThePendingLineWithItAndEmptiesTheArea) {
  struct Case {
    const char* name;
    uint8_t scan;
    // Alt-1 to Alt-0 have scan codes 0x78 to 0x81, and the slot is the scan code less 0x77: 0x7C
    // is slot 5, and Alt-0 is slot 10, not 0.
    int slot;
    std::string macro;
    std::string sent;  // before the leaving "/ECHO"
  };
  // Each case has "ab" pending when the macro key comes. A CR anywhere in the macro stops another
  // from being added, so "a\rb" leaves its b unterminated. The empty macro still empties the area,
  // so there "ab" is dropped without being sent.
  const Case cases[] = {
      {"a macro ending in CR gets no other", 0x78, 1, "dir\r", "abdir\r"},
      {"a macro without CR gets one", 0x81, 10, "hello", "abhello\r"},
      {"a CR inside the macro is enough", 0x7C, 5, "a\rb", "aba\rb"},
      {"an empty macro sends nothing", 0x79, 2, "", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ChatRig r;
    r.macros[size_t(tc.slot)] = tc.macro;
    r.type("ab");
    r.key(ext(tc.scan));
    std::string rows[3];
    int row = 0, column = 0;
    r.then(int64_t(tc.sent.size()) * kPacedByteMs + 500, [&] {
      for (int i = 0; i < 3; ++i) rows[i] = r.you(22 + i);
      row = r.bios_row();
      column = r.bios_column();
    });
    r.key(kAltW, 0);
    r.run();
    for (const std::string& text : rows) EXPECT_EQ(text, "");
    EXPECT_EQ(row, 22);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(r.sent(), tc.sent + "/ECHO\r");
  }
}

TEST(ChatScreen, ReceivedTextScrollsInTheThemWindowOnly) {
  ChatRig r;
  r.type("hi");
  std::string text;
  // Starting at 101 keeps every number three digits long, so all the lines have the same width.
  for (int i = 1; i <= 25; ++i) text += "them " + std::to_string(100 + i) + "\r\n";
  r.then(20, [&] { r.line.inject_text(text); });
  std::vector<std::string> rows(26);
  r.then(2000, [&] {
    for (int i = 1; i <= 25; ++i) rows[size_t(i)] = r.text_row(i);
  });
  r.key(kAltW, 0);
  r.run();
  // Six lines scrolled off the top of the window; the cursor waits on row 20.
  for (int i = 1; i <= 19; ++i)
    EXPECT_EQ(trimmed(rows[size_t(i)]), "them " + std::to_string(106 + i));
  EXPECT_EQ(trimmed(rows[20]), "");
  EXPECT_EQ(rows[21], kDivider);
  // The typed "hi" and the help box share row 22, so this one comparison shows that the scrolling
  // above touched neither.
  EXPECT_EQ(trimmed(rows[22]), "hi" + std::string(73, ' ') + " alt");
  EXPECT_EQ(rows[25].substr(0, 15), "START: 13:45:30");
  // "hi" never got its Enter, so leaving drops it instead of sending it.
  EXPECT_EQ(r.sent(), "/ECHO\r");
}

// Escape sequences cannot move the THEM window over the rest of the screen,
// nor colour what the user types.
TEST(ChatScreen, TheFarSideStaysInsideTheThemWindow) {
  ChatRig r;
  // The sequences ask for a scroll region of rows 1 to 24, the cursor on row 24 and red text. The
  // cursor is held to row 20, the last of the window, and the line feed after "zap" scrolls it up
  // to row 19.
  r.then(20, [&] { r.line.inject_text("\x1b[1;24r\x1b[24;1H\x1b[31mzap\r\n"); });
  r.type("me");
  std::vector<std::string> rows(26);
  uint8_t typed_attr = 0;
  r.then(500, [&] {
    for (int i = 1; i <= 25; ++i) rows[size_t(i)] = r.text_row(i);
    typed_attr = r.fm.attr_at(22, 1);
  });
  r.key(kAltW, 0);
  r.run();
  EXPECT_EQ(trimmed(rows[19]), "zap");
  EXPECT_EQ(rows[21], kDivider);
  EXPECT_EQ(rows[22], "me" + std::string(73, ' ') + " alt ");
  EXPECT_EQ(rows[23], std::string(75, ' ') + "+ h =");
  EXPECT_EQ(rows[24], std::string(75, ' ') + "HELP ");
  EXPECT_EQ(typed_attr, 7);
  EXPECT_EQ(r.screen.TerminalRows, 24);
}

TEST(ChatClock, TicksOnceASecondWhileIdleWithoutSpinning) {
  ChatRig r;
  // The clock starts at 13:45:30.57: it turns 430 ms in, then every second.
  std::vector<std::string> shown;
  int64_t idles_before = 0;
  // The first look comes at 13:45:31.07, just after a tick, and the next two are whole seconds
  // later, so each falls well clear of the moment the clock turns. The idle count is taken here
  // too, which leaves the start-up out of it.
  r.then(500, [&] {
    shown.push_back(r.text_row(25));
    idles_before = r.fm.host.idles;
  });
  r.then(1000, [&] { shown.push_back(r.text_row(25)); });
  r.then(1000, [&] { shown.push_back(r.text_row(25)); });
  int64_t idles = 0;
  r.then(10'000, [&] { idles = r.fm.host.idles - idles_before; });
  r.key(kAltW, 0);
  r.run();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], status_row("13:45:30", "Alt + C to Capture", "13:45:31"));
  EXPECT_EQ(shown[1].substr(58), "CURRENT TIME: 13:45:32");
  EXPECT_EQ(shown[2].substr(58), "CURRENT TIME: 13:45:33");
  EXPECT_EQ(shown[2].substr(0, 15), "START: 13:45:30");
  // About one wake-up a second over the 12 idle seconds.
  EXPECT_LE(idles, 30);
  // The lower bound matters as well: too few wake-ups would mean the clock had stopped being
  // redrawn.
  EXPECT_GE(idles, 10);
}

// Leaving sends "/ECHO" and a CR and waits up to a second for the echo.
TEST(ChatLeaving, SendsEchoAndWaitsAtMostASecondForIt) {
  struct Case {
    const char* name;
    bool echoed;
    int start_hour, start_minute, start_second;
    int64_t least_ms, most_ms;  // from the CR sent to the return
  };
  const Case cases[] = {
      {"echoed", true, 13, 45, 30, 0, 300},
      {"no echo", false, 13, 45, 30, 1000, 1300},
      {"no echo across midnight", false, 23, 59, 59, 1000, 1300},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ChatRig r;
    // The last case starts one second before midnight, so the wait has to survive the time of day
    // falling back to zero.
    r.fm.clock.set_start({2026, 12, 23, 3, tc.start_hour, tc.start_minute, tc.start_second, 0});
    std::string peer_saw;
    int64_t last_sent_ms = 0;
    // Runs for each byte sent, so after the run last_sent_ms holds the time of the final CR. The
    // echo is injected only when the whole command has been seen.
    r.line.on_send = [&](uint8_t byte) {
      peer_saw += char(byte);
      last_sent_ms = r.fm.clock.monotonic_ms();
      if (tc.echoed && peer_saw.ends_with("/ECHO\r")) r.line.inject_text("/ECHO\r\n");
    };
    r.key(kAltW, 100);
    r.run();
    const int64_t took = r.fm.clock.monotonic_ms() - last_sent_ms;
    EXPECT_EQ(r.sent(), "/ECHO\r");
    EXPECT_GE(took, tc.least_ms);
    EXPECT_LE(took, tc.most_ms);
    if (tc.echoed) {
      EXPECT_EQ(trimmed(r.text_row(1)), "/ECHO");
    }
  }
}

// 30 lines in the ring: the first page ends when row 19 is reached, the
// second starts one row down (the line feed after the page's last CR), and
// the end pauses once more because the last page ends higher up.
TEST(ChatPlayBack, PagesThroughTheRingAndPausesAtRow19AndAtTheEnd) {
  ChatRig r;
  std::string text = "\n";
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(100 + i) + "\r\n";
  r.push(text);
  r.type("typed");
  // Text after the last CR is not played back.
  r.then(20, [&] { r.line.inject_text("live\r\ntail"); });
  r.key(ext(0x30), 200);  // Alt-B
  std::vector<std::vector<std::string>> pages;
  int them_row = 0;
  // Each call adds a page but overwrites them_row, so the value checked at the end is the one from
  // the last snapshot, after play back has closed.
  auto snapshot = [&] {
    them_row = r.row();
    std::vector<std::string> rows(26);
    for (int i = 1; i <= 25; ++i) rows[size_t(i)] = trimmed(r.text_row(i));
    pages.push_back(rows);
  };
  r.then(500, snapshot);
  r.key(" ", 0);
  r.then(500, snapshot);
  r.key(" ", 0);
  r.then(500, snapshot);
  r.key(kAltW, 0);
  r.run();

  // An assertion that stops the test, because the code below indexes all three pages.
  ASSERT_EQ(pages.size(), 3u);
  const auto& first = pages[0];
  for (int i = 1; i <= 19; ++i) EXPECT_EQ(first[size_t(i)], "line " + std::to_string(100 + i));
  EXPECT_EQ(first[20], "");
  EXPECT_EQ(first[25], kPausePrompt);
  const auto& second = pages[1];
  EXPECT_EQ(second[1], "");
  for (int i = 20; i <= 30; ++i)
    EXPECT_EQ(second[size_t(i - 18)], "line " + std::to_string(100 + i));
  EXPECT_EQ(second[13], "live");
  for (int i = 14; i <= 20; ++i) EXPECT_EQ(second[size_t(i)], "") << "row " << i;
  EXPECT_EQ(second[25], kPausePrompt);
  // Back: the THEM window, the YOU area and the status row as they were.
  const auto& after = pages[2];
  EXPECT_EQ(after[1], "live");
  EXPECT_EQ(after[2], "tail");
  // The 30 lines were put only in the ring, so none of them may turn up in the restored THEM
  // window.
  for (int i = 3; i <= 20; ++i) EXPECT_EQ(after[size_t(i)], "") << "row " << i;
  EXPECT_EQ(after[21], kDivider);
  EXPECT_EQ(after[22].substr(0, 5), "typed");
  EXPECT_EQ(after[25].substr(0, 15), "START: 13:45:30");
  EXPECT_EQ(them_row, 2);  // the THEM cursor back after "tail"
}

TEST(ChatPlayBack, AnEmptyRingShowsOnlyThePausePrompt) {
  ChatRig r;
  r.key(ext(0x30));
  std::vector<std::string> rows(26);
  r.then(300, [&] {
    for (int i = 1; i <= 25; ++i) rows[size_t(i)] = trimmed(r.text_row(i));
  });
  r.key(" ", 0);
  r.key(kAltW, 300);
  r.run();
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(rows[size_t(i)], "") << "row " << i;
  EXPECT_EQ(rows[25], kPausePrompt);
}

// Alt-C asks for a file name and appends what is received; Alt-C again ends
// the capture.
TEST(ChatCapture, AppendsReceivedTextUntilAltCAgain) {
  ChatRig r;
  // The file already has text, so the final comparison can tell appending from overwriting.
  r.fm.dir.write_file("CAP.TXT", "old\r\n");
  r.key(ext(0x2E));
  std::string prompt_row;
  r.then(100, [&] { prompt_row = trimmed(r.text_row(2)); });
  r.type("CAP.TXT");
  r.key(kEnter);
  std::string capturing;
  r.then(100, [&] {
    capturing = r.text_row(25);
    r.line.inject_text("abc\r\n");
  });
  r.key(ext(0x2E), 500);
  std::string ended;
  r.then(100, [&] {
    ended = r.text_row(25);
    r.line.inject_text("not kept");
  });
  r.key(kAltW, 500);
  r.run();
  EXPECT_EQ(prompt_row, "ENTER APPEND CAPTURE FILE NAME AND PATH");
  // The clock has moved on by now, so its eight characters are taken from the row itself (offset
  // 58 + 14 = 72) and only the rest is really compared.
  EXPECT_EQ(capturing, status_row("13:45:30", "<Alt+C>apture: CAP.TXT", capturing.substr(72)));
  EXPECT_EQ(ended.substr(29, 26), "<Alt+C>apture again to end");
  EXPECT_EQ(r.fm.dir.read_file("CAP.TXT"), "old\r\nabc\r\n");
}

// A capture file that takes no more (a full disk) reports its error once
// and ends the capture there.
TEST(ChatCapture, AFailedWriteEndsTheCaptureWithOneError) {
  ChatRig r;
  r.fm.dir.write_file("CAP.TXT", "old:");
  r.key(ext(0x2E));
  r.type("CAP.TXT");
  r.key(kEnter);
  std::unique_ptr<fakes::FileSizeLimit> full;
  r.then(100, [&] {
    // The limit is set only once the capture is open. "old:" fills 4 of the 8 bytes, so "Hell"
    // fits and the other eight characters do not; one error is expected for all of them.
    full = std::make_unique<fakes::FileSizeLimit>(8);
    r.line.inject_text("Hello, world");
  });
  std::string ended;
  r.then(500, [&] { ended = r.text_row(25); });
  r.key(kAltW, 100);
  r.run();
  full.reset();
  EXPECT_EQ(r.fm.errors.errors, std::vector<int>{machine::kDiskFull});
  EXPECT_EQ(ended.substr(29, 26), "<Alt+C>apture again to end");
  EXPECT_EQ(r.fm.dir.read_file("CAP.TXT"), "old:Hell");
}

// What the capture keeps is what came from the line, not the receive
// routine's own "CARRIER LOST".
TEST(ChatCapture, TheLostCarrierIsNotCaptured) {
  ChatRig r;
  r.serial.comm_set_carrier_watch(-1);
  r.key(ext(0x2E));
  r.type("CAP.TXT");
  r.key(kEnter);
  r.then(100, [&] { r.line.inject_text("bye\r\n"); });
  r.then(300, [&] {
    // Clearing the status bits takes DCD down, and the report that follows makes the driver look
    // at them, so the order matters.
    r.line.msr = 0;
    r.line.report_status_change();
  });
  r.key(kAltW, 1500);
  r.run();
  EXPECT_TRUE(r.state.ReceiveHistory.ends_with("bye\r\nCARRIER LOST"));  // it was reported
  EXPECT_EQ(r.fm.dir.read_file("CAP.TXT"), "bye\r\n");
}

TEST(ChatCapture, NoNameOrAMissingPathLeavesCaptureOff) {
  // With the empty name nothing is typed and Enter alone answers the prompt. With the other the
  // directory does not exist, and it must not be created either.
  for (const std::string& name : {std::string(""), std::string("NODIR\\CAP.TXT")}) {
    SCOPED_TRACE(name);
    ChatRig r;
    r.key(ext(0x2E));
    r.type(name);
    r.key(kEnter, 100);
    std::string status;
    r.then(100, [&] {
      status = r.text_row(25);
      r.line.inject_text("abc");
    });
    r.key(kAltW, 300);
    r.run();
    // Compares the whole label field, columns 30 to 58: 18 characters of label and 11 blanks, so
    // leftovers of a longer label would show.
    EXPECT_EQ(status.substr(29, 29), "Alt + C to Capture" + std::string(11, ' '));
    EXPECT_FALSE(r.fm.dir.exists("NODIR"));
  }
}

TEST(ChatKeys, HelpAndShellTakeTheWholeScreenAndTheStatusRowComesBack) {
  ChatRig r;
  std::vector<int> rows_seen;
  // Replaces the rig's own callback, so it has to do the counting itself. Writing over row 25
  // makes the later status check depend on chat redrawing that row.
  r.c.view_document = [&] {
    ++r.documents;
    rows_seen.push_back(r.screen.TerminalRows);
    r.put_text(25, 1, "viewer key bar");
  };
  r.c.dos_shell = [&] {
    ++r.shells;
    rows_seen.push_back(r.screen.TerminalRows);
    r.put_text(25, 1, "shell line");
  };
  std::string status;
  int rows_after = 0;
  r.key(ext(0x3B));  // F1
  r.key(ext(0x23));  // Alt-H
  r.key(ext(0x1F));  // Alt-S
  r.then(100, [&] {
    status = r.text_row(25);
    rows_after = r.screen.TerminalRows;
  });
  r.key(kAltW, 0);
  r.run();
  EXPECT_EQ(r.documents, 2);
  EXPECT_EQ(r.shells, 1);
  // Each callback must find the full 24 rows, and chat must cut them back to 20 once it returns.
  EXPECT_EQ(rows_seen, (std::vector<int>{24, 24, 24}));
  EXPECT_EQ(rows_after, 20);
  EXPECT_EQ(status.substr(0, 15), "START: 13:45:30");
}

}  // namespace
}  // namespace korvex::chat
