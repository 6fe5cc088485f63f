/*
 * Feeds keystrokes through offline_pass on a LoopRig and checks what went out on the line, which
 * features were started and how flags, screen and cursor were left. A parameterised table covers
 * keys whose effect is sent text, a started feature or a hang-up; the tests after it cover echo,
 * pacing, toggles, restart, auto answer and modem initialisation. A rig is built per test or case,
 * so nothing carries over between them, but within a test state persists from one pass to the
 * next. A key must be pressed before the pass that is to handle it. Rows given to row() and
 * at_cursor() count from 1, cursor values from 0.
 */
#include "app/command_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/session_control.h"
#include "ui/mouse_input.h"
#include "ui/widgets.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

using Calls = std::vector<std::string>;

// The expectations are exact: an empty sent or calls asserts that nothing was transmitted or
// started, and calls must match in order as well as content. A new key that does two things
// therefore lists both, as AltS does.
struct KeyCase {
  const char* name;
  std::string key;
  bool port_open;
  std::string sent;     // what went out on the line
  Calls calls;          // the features started
  bool closes = false;  // the key hangs up: the port is closed afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing case would be printed as the raw bytes of the struct instead of
// its name.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// One key in one offline pass, macros 1 "ONE", 5 "FIVE", 10 "TEN" and the
// rest empty, full duplex, no voice session.
class DispatchTable : public ::testing::TestWithParam<KeyCase> {};

// Slot 10 is the macro of Alt-0, while Alt-1 and Alt-5 use the slots of their own number. Slot 2
// stays empty for the EmptyMacroSendsNothing case.
TEST_P(DispatchTable, RunsWhatTheKeyMeansAndSendsWhatItSends) {
  const KeyCase& c = GetParam();
  LoopRig rig;
  rig.s.flags.MacroStrings[1] = "ONE";
  rig.s.flags.MacroStrings[5] = "FIVE";
  rig.s.flags.MacroStrings[10] = "TEN";
  // The port has to be open before the pass, because many keys are gated on it: the same code can
  // send text, start a feature or do nothing depending on this state.
  if (c.port_open) rig.open_port();
  rig.press(c.key);
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), c.sent);
  EXPECT_EQ(rig.features.calls, c.calls);
  // Flags hold 0 or -1, so the value is reduced to a bool before comparing. The port must end as
  // it began unless the case closes it; a key that opened or dropped the port unexpectedly fails
  // here even if its sent text is right.
  EXPECT_EQ(rig.s.flags.PortOpen != 0, c.port_open && !c.closes);
}

// Keys that depend on the port appear in both states, so that a lost gate shows up: F6 starts
// phone_directory only while the port is closed, PgUp starts upload only while it is open. Names
// become part of the test name, so they must be unique and contain only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, DispatchTable,
    ::testing::Values(KeyCase{"LetterPortClosed", "a", false, "", {}},
                      KeyCase{"LetterPortOpen", "a", true, "a", {}},
                      KeyCase{"Alt0SendsMacro10", ext(0x81), true, "TEN", {}},
                      KeyCase{"Alt1SendsMacro1", ext(0x78), true, "ONE", {}},
                      KeyCase{"Alt5SendsMacro5", ext(0x7C), true, "FIVE", {}},
                      KeyCase{"EmptyMacroSendsNothing", ext(0x79), true, "", {}},
                      KeyCase{"MacroPortClosed", ext(0x81), false, "", {}},
                      KeyCase{"Up", ext(0x48), true, "\x1b[A", {}},
                      KeyCase{"Down", ext(0x50), true, "\x1b[B", {}},
                      KeyCase{"Right", ext(0x4D), true, "\x1b[C", {}},
                      KeyCase{"Left", ext(0x4B), true, "\x1b[D", {}},
                      KeyCase{"ArrowPortClosed", ext(0x48), false, "", {}},
                      KeyCase{"Home", ext(0x47), true, "\x1b[H", {}},
                      KeyCase{"End", ext(0x4F), true, "\x1b[K", {}},
                      KeyCase{"Insert", ext(0x52), true, "\x1b[@", {}},
                      KeyCase{"Delete", ext(0x53), true, "\x7f", {}},
                      KeyCase{"DeletePortClosed", ext(0x53), false, "", {}},
                      KeyCase{"AltPSendsPassword", ext(0x19), true, "SECRET\r", {}},
                      KeyCase{"F1Help", ext(0x3B), false, "", {"view_document"}},
                      KeyCase{"AltHHelp", ext(0x23), true, "", {"view_document"}},
                      KeyCase{"F2Protocols", ext(0x3C), false, "", {"choose_protocol"}},
                      KeyCase{"AltFProtocols", ext(0x21), false, "", {"choose_protocol"}},
                      KeyCase{"F6PortClosed", ext(0x40), false, "", {"phone_directory"}},
                      KeyCase{"AltDPortClosed", ext(0x20), false, "", {"phone_directory"}},
                      KeyCase{"F6PortOpen", ext(0x40), true, "", {}},
                      KeyCase{"AltDPortOpen", ext(0x20), true, "", {}},
                      KeyCase{"AltWPortOpen", ext(0x11), true, "", {"chat_mode"}},
                      KeyCase{"AltWPortClosed", ext(0x11), false, "", {}},
                      KeyCase{"AltLPortClosed", ext(0x26), false, "", {"capture_toggle"}},
                      KeyCase{"PgUpPortOpen", ext(0x49), true, "", {"upload"}},
                      KeyCase{"PgUpPortClosed", ext(0x49), false, "", {}},
                      KeyCase{"PgDnPortOpen", ext(0x51), true, "", {"download"}},
                      KeyCase{"PgDnPortClosed", ext(0x51), false, "", {}},
                      KeyCase{"AltVPortOpen", ext(0x2F), true, "", {"voice_request_or_end"}},
                      KeyCase{"AltVPortClosed", ext(0x2F), false, "", {}},
                      KeyCase{"AltTOutsideVoice", ext(0x14), true, "", {}},
                      KeyCase{"AltR", ext(0x13), false, "", {"record_test"}},
                      KeyCase{"AltS", ext(0x1F), true, "", {"choose_secure_key", "secure_request"}},
                      KeyCase{"F4HangsUp", ext(0x3E), true, "+++ATH0\r", {}, true},
                      KeyCase{"AltQHangsUp", ext(0x10), true, "+++ATH0\r", {}, true},
                      KeyCase{"F4PortClosed", ext(0x3E), false, "", {}},
                      KeyCase{"OtherExtendedKeyIgnored", ext(0x3F), true, "", {}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The hang-up keys close the port; the table checks only what is sent.
TEST(CommandKeys, F4ClosesThePortAndLeavesTheEventsOn) {
  // Closing is checked at both levels, the program's flags and the line itself, because clearing
  // PortOpen alone would leave the line held open. Help and quit events must still be on
  // afterwards.
  LoopRig rig;
  rig.open_port();
  rig.press(ext(0x3E));
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.flags.PortOpen, 0);
  EXPECT_EQ(rig.s.flags.HungUp, -1);
  EXPECT_FALSE(rig.line.is_open);
  EXPECT_TRUE(rig.s.key_events.help_on);
  EXPECT_TRUE(rig.s.key_events.quit_on);
}

// The calls list accumulates over all three passes, so the final comparison with a single entry
// also proves that neither the first F6 nor the F4 started anything.
TEST(CommandKeys, F6OpensTheDirectoryOnlyAfterF4ClosedThePort) {
  LoopRig rig;
  rig.open_port();
  rig.press(ext(0x40));
  offline_pass(rig.s);
  EXPECT_TRUE(rig.features.calls.empty());
  rig.press(ext(0x3E));
  offline_pass(rig.s);
  rig.press(ext(0x40));
  offline_pass(rig.s);
  EXPECT_EQ(rig.features.calls, Calls{"phone_directory"});
}

// Echo depends on the port as well as on HalfDuplex. The unmoved cursor matters too: at_cursor(5,
// 1) is make_cursor(4, 0), and an echoed character would have advanced it.
TEST(CommandKeys, OrdinaryKeyWithThePortClosedIsNotEchoedEvenInHalfDuplex) {
  LoopRig rig;
  rig.s.flags.HalfDuplex = -1;
  rig.at_cursor(5, 1);
  rig.press("x");
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(5), "");
  EXPECT_EQ(rig.s.screen.CursorPos, drivers::make_cursor(4, 0));
}

// The macro is echoed from where the typed key left the cursor, so row 5 reads "xTEN" only if each
// echo advances the position for the next.
TEST(CommandKeys, HalfDuplexEchoesTypedKeysAndMacrosAtTheCursor) {
  LoopRig rig;
  rig.open_port();
  rig.s.flags.HalfDuplex = -1;
  rig.s.flags.MacroStrings[10] = "TEN";
  rig.at_cursor(5, 1);
  rig.press("x");
  offline_pass(rig.s);
  rig.press(ext(0x81));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "xTEN");
  EXPECT_EQ(rig.row(5), "xTEN");
}

// The byte still goes out, which separates a missing echo from a key that was ignored.
TEST(CommandKeys, FullDuplexDoesNotEcho) {
  LoopRig rig;
  rig.open_port();
  rig.at_cursor(5, 1);
  rig.press("x");
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "x");
  EXPECT_EQ(rig.row(5), "");
}

// The counterpart of the AltTOutsideVoice case in the table: the same key does nothing unless
// VoiceMode is set.
TEST(CommandKeys, AltTInAVoiceSessionTalks) {
  LoopRig rig;
  rig.open_port();
  rig.s.flags.VoiceMode = -1;
  rig.press(ext(0x14));
  offline_pass(rig.s);
  EXPECT_EQ(rig.features.calls, Calls{"voice_talk_turn"});
}

// An arrow is sent as three characters, ESC [ A, so at 100 ms each the pass must advance the rig's
// clock by at least 300 ms. Only a lower bound is checked, which leaves room for other waits in
// the pass.
TEST(CommandKeys, ArrowKeysArePacedATenthOfASecondPerCharacter) {
  LoopRig rig;
  rig.open_port();
  const int64_t start = rig.fm.clock.monotonic_ms();
  rig.press(ext(0x48));
  offline_pass(rig.s);
  EXPECT_GE(rig.fm.clock.monotonic_ms() - start, 300);
}

// The recorded pair is the break condition being switched on and then off again; a lone true would
// mean the line was left in break.
TEST(CommandKeys, AltBSendsALineBreakOnlyWithThePortOpen) {
  LoopRig rig;
  rig.press(ext(0x30));
  offline_pass(rig.s);
  EXPECT_TRUE(rig.line.breaks.empty());
  rig.open_port();
  rig.press(ext(0x30));
  offline_pass(rig.s);
  EXPECT_EQ(rig.line.breaks, (std::vector<bool>{true, false}));
}

// The label is padded to seven characters, "YMODEM" plus one blank, so that it fills its place in
// the key bar on row 25 and covers a longer name shown before.
TEST(CommandKeys, ProtocolMenuSetsTheIndexAndTheSevenCharacterLabel) {
  LoopRig rig;
  rig.press(ext(0x3C));
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.flags.ProtocolIndex, 3);
  EXPECT_EQ(rig.s.ui.KeyBarLabels[10], "YMODEM ");
  EXPECT_NE(rig.fm.row_text(25).find("YMODEM "), std::string::npos);
}

// A real file is opened so that ending the capture has a handle to work on. Handle 0 stands for no
// capture file, hence the assertion that the one obtained is above 0.
TEST(CommandKeys, ChatEndsCaptureAndHomesTheCursor) {
  LoopRig rig;
  rig.open_port();
  const machine::FileHandle file = rig.fm.dos.open("CAP.TXT", machine::FileMode::Append);
  ASSERT_GT(file, 0);
  rig.s.flags.CaptureOn = -1;
  rig.s.flags.CaptureFile = file;
  rig.at_cursor(10, 10);
  rig.press(ext(0x11));
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.flags.CaptureOn, 0);
  EXPECT_EQ(rig.s.flags.CaptureFile, 0);
  EXPECT_EQ(rig.s.screen.CursorPos, 0);
}

// The position is kept twice, in the screen state and in the toolbox's hardware cursor, and both
// have to go home or the next output and the visible cursor would disagree.
TEST(CommandKeys, ShiftF2ClearsTheWindowAndHomesTheCursor) {
  LoopRig rig;
  rig.at_cursor(10, 10);
  ui::write_at(rig.s.ui, 10, 1, 0, 0, "old text");
  rig.press(ext(0x55));
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(10), "");
  EXPECT_EQ(rig.s.screen.CursorPos, 0);
  EXPECT_EQ(rig.s.tb.cursor_get(), 0);
}

// The restart is an exception that leaves offline_pass, so the hang-up has to be finished before
// the throw; the two checks after it confirm that order.
TEST(CommandKeys, F3HangsUpAndRestarts) {
  LoopRig rig;
  rig.open_port();
  rig.press(ext(0x3D));
  EXPECT_THROW(offline_pass(rig.s), RestartRequested);
  EXPECT_EQ(rig.sent(), "+++ATH0\r");
  EXPECT_EQ(rig.s.flags.PortOpen, 0);
}

// The current directory is first moved elsewhere, since otherwise a restart that never changed it
// would pass as well.
TEST(CommandKeys, F3GoesBackToTheStartDirectory) {
  LoopRig rig;
  ASSERT_TRUE(rig.fm.dos.make_dir("C:\\START"));
  ASSERT_TRUE(rig.fm.dos.make_dir("C:\\ELSE"));
  ASSERT_TRUE(rig.fm.dos.change_dir("C:\\ELSE"));
  rig.s.derived.StartDir = "C:\\START";
  rig.press(ext(0x3D));
  EXPECT_THROW(offline_pass(rig.s), RestartRequested);
  EXPECT_EQ(rig.fm.dos.current_dir(), "C:\\START");
}

// Alt-Y serves as the sample command. The driver vector has to be set before init_mouse so that a
// mouse is found, and the pointer starts at row 3 to make the move visible. Its position counts
// from 0, hence the + 1 to compare with row 25, column 5.
TEST(CommandKeys, EveryCommandParksThePointerOnTheKeyBar) {
  LoopRig rig;
  rig.fm.machine.mouse.set_vector(machine::MouseDriver::Vector::Driver);
  ui::init_mouse(rig.s.ui);
  ui::move_pointer_to(rig.s.ui, 3, 40);
  rig.press(ext(0x15));
  offline_pass(rig.s);
  EXPECT_EQ(rig.fm.machine.mouse.pointer_row() + 1, 25);
  EXPECT_EQ(rig.fm.machine.mouse.pointer_column() + 1, 5);
}

TEST(CommandKeys, F7RunsTheShellInTheDownloadDirectory) {
  LoopRig rig;
  rig.s.derived.DownloadPath = "C:\\";
  rig.press(ext(0x41));
  offline_pass(rig.s);
  EXPECT_EQ(rig.host.shells, std::vector<std::string>{"C:\\"});
}

// The message goes to row 2, yet both copies of the cursor must return to row 7, column 12, which
// is make_cursor(6, 11). The bell count is taken beforehand because only the increase of two over
// both presses matters.
TEST(Toggles, AltYTwiceShowsHalfThenFullDuplexAndPutsTheCursorBack) {
  LoopRig rig;
  rig.at_cursor(7, 12);
  const uint32_t bells = rig.fm.machine.video.bells();
  rig.press(ext(0x15));
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(2), "Half-Duplex");
  EXPECT_EQ(rig.s.flags.HalfDuplex, -1);
  EXPECT_EQ(rig.s.tb.cursor_get(), drivers::make_cursor(6, 11));
  EXPECT_EQ(rig.s.screen.CursorPos, drivers::make_cursor(6, 11));
  rig.press(ext(0x15));
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(2), "Full-Duplex");
  EXPECT_EQ(rig.s.flags.HalfDuplex, 0);
  EXPECT_EQ(rig.s.tb.cursor_get(), drivers::make_cursor(6, 11));
  EXPECT_EQ(rig.fm.machine.video.bells(), bells + 2);
}

// The mask is applied to received bytes: 0xC1 & 127 is 0x41, shown as 'A', while 0xC1 & 255 stays
// 0xC1. The second byte lands in column 2 because the first advanced the cursor and the toggle's
// message on row 2 put it back there.
TEST(Toggles, AltITwiceStripsThenKeepsTheHighBitOfReceivedBytes) {
  LoopRig rig;
  rig.open_port();
  rig.at_cursor(7, 1);
  rig.press(ext(0x17));
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(2), "High bit disabled.");
  EXPECT_EQ(rig.s.terminal_state.HighBitMask, 127);
  EXPECT_EQ(rig.s.tb.cursor_get(), drivers::make_cursor(6, 0));
  rig.line.inject(std::vector<uint8_t>{0xC1});
  offline_pass(rig.s);
  EXPECT_EQ(rig.fm.char_at(7, 1), 'A');

  rig.press(ext(0x17));
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(2), "High bit NOT disabled");
  EXPECT_EQ(rig.s.terminal_state.HighBitMask, 255);
  rig.line.inject(std::vector<uint8_t>{0xC1});
  offline_pass(rig.s);
  EXPECT_EQ(rig.fm.char_at(7, 2), 0xC1);
}

// In init, ^M in either case is the marker for a carriage return; sent is the whole transmission,
// including the leading +++ and the answer command.
struct AnswerCase {
  const char* init;
  std::string sent;
};

class AutoAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The modem here is silent, so every command runs into its time-outs.
TEST_P(AutoAnswer, AddsOneMarkerAtMostBeforeTheAnswerCommand) {
  // The port starts closed, so F8 itself has to open it. Cursor 0x0200 has the row in its high
  // byte and the column in its low byte, both from 0: the third row, just below the two lines of
  // text.
  LoopRig rig;
  rig.s.derived.ModemInit = GetParam().init;
  rig.press(ext(0x42));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), GetParam().sent);
  EXPECT_EQ(rig.s.flags.PortOpen, -1);
  EXPECT_EQ(rig.s.flags.AutoAnswer, -1);
  EXPECT_EQ(rig.row(1), "Auto Answer Mode - F4 To Cancel.");
  EXPECT_EQ(rig.row(2), "fake line");  // what the port is wired to
  EXPECT_EQ(rig.s.screen.CursorPos, 0x0200);
  EXPECT_EQ(rig.s.tb.cursor_get(), 0x0200);
}

// "ATZ" gets a marker added, while "ATZ^M" is not given a second one. In "ATZ^MATE1" the marker
// already present in the middle counts, so none is added at the end and ATE1 and ATS0=1 go out on
// one command line.
INSTANTIATE_TEST_SUITE_P(Inits, AutoAnswer,
                         ::testing::Values(AnswerCase{"ATZ", "+++ATZ\rATS0=1\r"},
                                           AnswerCase{"ATZ^M", "+++ATZ\rATS0=1\r"},
                                           AnswerCase{"ATZ^m", "+++ATZ\rATS0=1\r"},
                                           AnswerCase{"atz^m", "+++ATZ\rATS0=1\r"},
                                           AnswerCase{"ATZ^MATE1", "+++ATZ\rATE1ATS0=1\r"}));

// What F8 sent is cleared first so that only the cancel is compared. ATS0=0 follows the usual
// hang-up only here, where AutoAnswer was set; plain F4 in the table sends just +++ATH0.
TEST(AutoAnswerCancel, F4AfterF8TellsTheModemToStopAnswering) {
  LoopRig rig;
  rig.press(ext(0x42));
  offline_pass(rig.s);
  rig.line.sent.clear();
  rig.press(ext(0x3E));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "+++ATH0\rATS0=0\r");
  EXPECT_EQ(rig.s.flags.AutoAnswer, 0);
}

// The pass does not return while the question waits, so a host step scripted ahead of the n key
// copies row 12 meanwhile. Answering n still opens the port but leaves ModemInitDone at 0, which
// is why the second press asks again.
TEST(TerminalMode, AsksToInitialiseUntilTheModemHasBeenInitialised) {
  LoopRig rig;
  std::string question;
  rig.fm.host.then(50, [&](machine::Machine&) { question = rig.row(12); });
  rig.fm.host.key("n");
  rig.press(ext(0x83));
  offline_pass(rig.s);
  EXPECT_EQ(question, "Initialize Mode (Y/N)");
  EXPECT_EQ(rig.s.flags.PortOpen, -1);
  EXPECT_EQ(rig.sent(), "");
  EXPECT_EQ(rig.s.flags.ModemInitDone, 0);

  rig.fm.host.key("y", 500);
  rig.press(ext(0x83));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "+++ATZ\r");
  EXPECT_EQ(rig.s.flags.ModemInitDone, -1);
  EXPECT_EQ(rig.row(1), "fake line");
  EXPECT_EQ(rig.s.screen.CursorPos, 0x0100);

  // Initialised: no question, nothing sent, typed keys go out.
  rig.line.sent.clear();
  rig.press(ext(0x83));
  offline_pass(rig.s);
  rig.press("h");
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "h");
}

// Opening the port says what it is wired to: the pseudo-terminal's name
// for a program to open, or why the modem cannot answer.
TEST(PortOpening, TerminalModeAndAutoAnswerSayWhatThePortIsWiredTo) {
  // The row counts from 1 for row() but is also passed to make_cursor, which counts from 0, so the
  // same number names the line below the description. F8 uses 2 because its own message takes row
  // 1.
  struct Case {
    const char* name;
    uint8_t key;
    const char* description;
    int row;
  };
  const Case cases[] = {
      {"Alt-= on a pty", 0x83, "pty /dev/pts/9", 1},
      {"F8 on a pty", 0x42, "pty /dev/pts/9", 2},
      {"F8, the listen port taken", 0x42,
       "virtual modem, not answering: 127.0.0.1 port 2323: Address already in use", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopRig rig;
    // Set before the key is pressed, since the description is shown during the pass that opens the
    // port.
    rig.line.description = c.description;
    rig.s.flags.ModemInitDone = -1;  // no question first
    rig.press(ext(c.key));
    offline_pass(rig.s);
    EXPECT_EQ(rig.row(c.row), c.description);
    EXPECT_EQ(rig.s.screen.CursorPos, drivers::make_cursor(c.row, 0));
    rig.line.inject_text("RING");  // what comes is shown below it
    offline_pass(rig.s);
    EXPECT_EQ(rig.row(c.row), c.description);
  }
}

}  // namespace
}  // namespace korvex::app
