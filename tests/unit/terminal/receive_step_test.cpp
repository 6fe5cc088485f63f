#include "terminal/receive_step.h"

#include <gtest/gtest.h>

#include "ui/key_bar.h"
#include "unit/terminal/terminal_script.h"

namespace korvex::terminal {
namespace {

class ReceiveStepTest : public ::testing::Test, public TerminalRig {};

TEST_F(ReceiveStepTest, NothingWaitingAndNulGiveEmptyTextAndShowNothing) {
  EXPECT_EQ(receive_step(t), "");
  line.inject(std::vector<uint8_t>{0});
  EXPECT_EQ(receive_step(t), "");
  EXPECT_EQ(serial.comm_bytes_waiting(), 0);
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 1);
  EXPECT_EQ(state.ReceiveHistory.text(), std::string(40, ' '));
}

TEST_F(ReceiveStepTest, HighBitStrippedByteCanBecomeNul) {
  state.HighBitMask = 127;
  // 0x80 & 127 is 0, which is then dropped like a received NUL; 0xC1 & 127 is 0x41, the letter A.
  line.inject(std::vector<uint8_t>{0x80, 0xC1});
  EXPECT_EQ(receive_step(t), "");
  EXPECT_EQ(receive_step(t), "A");
  EXPECT_EQ(fm.char_at(1, 1), 'A');
}

TEST_F(ReceiveStepTest, LostCarrierIsReturnedAndKeptButNotShown) {
  serial.comm_set_carrier_watch(-1);
  line.inject_text("ok");
  line.msr = 0;
  EXPECT_EQ(drain(), "ok");
  // drain stops as soon as nothing waits, so the loss needs a step of its own: bytes already
  // received come out first, and the empty ring reports the carrier.
  EXPECT_EQ(receive_step(t), "CARRIER LOST");
  EXPECT_TRUE(state.ReceiveHistory.ends_with("okCARRIER LOST"));
  EXPECT_EQ(fm.row_text(1).substr(0, 3), "ok ");
  EXPECT_EQ(receive_step(t), "");  // reported once
}

TEST_F(ReceiveStepTest, CarrierLostWhileGatheringIsDropped) {
  serial.comm_set_carrier_watch(-1);
  line.msr = 0;
  line.inject_text("\x1b[");
  // The ring runs dry inside the sequence: the deadline ends it, and the
  // carrier report of the empty ring inside the gathering is not passed on.
  EXPECT_EQ(receive_step(t), "\x1b[");
  EXPECT_EQ(serial.carrier_watch(), -1);
}

TEST_F(ReceiveStepTest, CrLfAndWrapAtColumn80) {
  // X and Y fill columns 79 and 80 of row 3, so Z goes to 4,1 and leaves the cursor at 4,2.
  run_terminal_script(*this, R"(
push "ab\r\ncd"
?text 1,1 "ab"
?text 2,1 "cd"
?cursor 2,3
?returned "ab\r\ncd"
at 3,79
push "XYZ"
?text 3,79 "XY"
?text 4,1 "Z"
?cursor 4,2)");
}

TEST_F(ReceiveStepTest, LineFeedOnTheLastRowScrollsTheWorkingAreaOnly) {
  put_text(25, 1, "keybar");
  // A line feed keeps the column: "end" leaves the cursor at column 4, and it stays there while
  // the text scrolls up to row 23.
  run_terminal_script(*this, R"(
push "top\r\n"
at 24,1
push "end\n"
?text 23,1 "end"
?text 24,1 "   "
?text 25,1 "keybar"
?cursor 24,4)");
}

TEST_F(ReceiveStepTest, TabFromColumnOneReturnsEightSpaces) {
  // A TAB is returned as the spaces it covers: 9 - 1 = 8 from column 1, and 81 - 78 = 3 from
  // column 78.
  EXPECT_EQ(push("\t"), std::string(8, ' '));
  EXPECT_EQ(column(), 9);
  EXPECT_TRUE(state.ReceiveHistory.ends_with(std::string(8, ' ')));
  at(1, 78);
  EXPECT_EQ(push("\t"), "   ");  // to the column just past the edge, not wrapped
  at(1, 81);
  EXPECT_EQ(push("\t"), "\t");  // nowhere to go: the TAB itself
}

TEST_F(ReceiveStepTest, PlainCharactersClearTheStateButCrSoSiAndTabDoNot) {
  for (const char* keeps : {"\r", "\x0e", "\x0f", "\t"}) {
    state.EscapeState = 1;
    push(keeps);
    EXPECT_EQ(state.EscapeState, 1) << int(keeps[0]);
  }
  for (const char* clears : {"0", "x", "\n", "\x7f"}) {
    state.EscapeState = 1;
    push(clears);
    EXPECT_EQ(state.EscapeState, 0) << int(clears[0]);
  }
}

TEST_F(ReceiveStepTest, HistoryKeepsTheLast40CharactersOldestFirst) {
  std::string text;
  // The first 5 of the 45 characters fall out, which leaves text.substr(5). The letters repeat
  // after 26, so a history shifted by fewer places than that would not match.
  for (int i = 0; i < 45; ++i) text += char('A' + i % 26);
  push(text);
  EXPECT_EQ(state.ReceiveHistory.text(), text.substr(5));
}

// A recorder that also checks the screen was saved around the transfer.
class ScreenCheckingTransfer : public TransferRunner {
 public:
  explicit ScreenCheckingTransfer(TerminalRig& rig) : rig_(rig) {}
  bool run_transfer_driver() override {
    ++runs;
    rig_.put_text(1, 1, "DRIVER OUTPUT");
    return true;
  }
  int runs = 0;

 private:
  TerminalRig& rig_;
};

TEST_F(ReceiveStepTest, ZmodemHeaderStartsTheDownloadOnceAndRestoresTheScreen) {
  ScreenCheckingTransfer runner(*this);
  TerminalContext with_runner{ui, serial, state, voice, runner};
  // The literal is split after \x18 because a C++ hex escape takes in all hex digits that follow,
  // and B is one.
  line.inject_text(
      "rz\r\n**\x18"
      "B00000000000000\r\n");
  while (serial.comm_bytes_waiting() > 0) receive_step(with_runner);
  // The header goes on with more zeros after B00, and these must not start a second download.
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(fm.row_text(1).substr(0, 4), "rz  ");  // the driver's screen is gone again
  // Another header later starts another download.
  line.inject_text(
      "\x18"
      "B00");
  while (serial.comm_bytes_waiting() > 0) receive_step(with_runner);
  EXPECT_EQ(runner.runs, 2);
}

// The start pattern the receive routine recognises, as a far side that
// wants the terminal busy sends it again and again.
const std::string kStartPattern =
    "\x18"
    "B00";

std::string patterns(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += kStartPattern;
  return bytes;
}

// 200 patterns in one 800-byte burst: the first starts the download, the
// 199 queued behind it are text, whether the download failed or not.
TEST_F(ReceiveStepTest, ABurstOfStartPatternsStartsOneDownload) {
  for (const bool succeed : {false, true}) {
    SCOPED_TRACE(succeed ? "the download succeeds" : "the download fails");
    TerminalRig rig;
    rig.transfer.succeed = succeed;
    const std::string burst = patterns(200);
    ASSERT_EQ(burst.size(), 800u);
    EXPECT_EQ(rig.push(burst), burst);
    EXPECT_EQ(rig.transfer.runs, 1);
    // Rows 1 to 10 hold 20 of them each, shown as any text is.
    EXPECT_EQ(rig.fm.row_text(1), patterns(20));
    EXPECT_EQ(rig.fm.row_text(10), patterns(20));
  }
}

// Patterns that come while the download starts (into the ring, before the
// driver has the line) are behind it too; so is the rest of a real header.
TEST_F(ReceiveStepTest, PatternsArrivingWhileTheDownloadStartsAreText) {
  transfer.while_running = [this] {
    if (transfer.runs == 1) line.inject_text(patterns(3));
  };
  push(
      "rz\r**\x18"
      "B00000000000000\r\x8a\x11");
  EXPECT_EQ(transfer.runs, 1);
  EXPECT_EQ(serial.comm_bytes_waiting(), 0);
  // Then a header that comes afterwards is a new download.
  push(kStartPattern);
  EXPECT_EQ(transfer.runs, 2);
}

// After a download that failed, patterns are text for five seconds on the
// session's clock; then a header starts a download again. After one that
// succeeded, the next header starts the next download at once.
TEST_F(ReceiveStepTest, AfterAFailedDownloadPatternsAreTextForAWhile) {
  struct Step {
    int64_t after_ms;  // since the first download ended
    int runs;          // downloads started once the pattern is taken
  };
  struct Case {
    bool succeed;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {false, {{0, 1}, {4900, 1}, {5000, 2}, {5100, 2}, {10100, 3}}},
      {true, {{0, 2}, {10, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.succeed ? "after success" : "after failure");
    TerminalRig rig;
    rig.transfer.succeed = c.succeed;
    rig.push(kStartPattern);
    ASSERT_EQ(rig.transfer.runs, 1);
    const int64_t ended = rig.fm.clock.monotonic_ms();
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.after_ms);
      rig.fm.clock.advance(ended + step.after_ms - rig.fm.clock.monotonic_ms());
      EXPECT_EQ(rig.push("x" + kStartPattern), "x" + kStartPattern);
      EXPECT_EQ(rig.transfer.runs, step.runs);
    }
  }
}

// Bytes behind a download that went otherwise (the ring flushed) leave
// nothing behind: the header that comes next starts a download.
TEST_F(ReceiveStepTest, AFlushedRingLeavesNothingBehindADownload) {
  line.inject_text(kStartPattern + patterns(5));
  receive_step(t);
  receive_step(t);
  receive_step(t);
  receive_step(t);
  ASSERT_EQ(transfer.runs, 1);
  ASSERT_EQ(serial.comm_bytes_waiting(), 20);
  serial.comm_flush();
  push(kStartPattern);
  EXPECT_EQ(transfer.runs, 2);
}

TEST_F(ReceiveStepTest, ZmodemStartNeedsTheCancelCharacter) {
  // No part of this has the cancel character directly followed by B00: the first two lack it, and
  // the last has a space between the zeros.
  push(
      "B00 xB00 \x18"
      "B0 0");
  EXPECT_EQ(transfer.runs, 0);
}

TEST_F(ReceiveStepTest, NoTransferRunnerLeavesTheScreenAlone) {
  NoVoiceCommands no_voice;
  NoTransferRunner no_runner;
  TerminalContext bare{ui, serial, state, no_voice, no_runner};
  line.inject_text(
      "\x18"
      "B00\x1b[0V");
  while (serial.comm_bytes_waiting() > 0) receive_step(bare);
  // The blank fifth cell shows that the voice sequence was consumed and not drawn, while the
  // header stays visible as text.
  EXPECT_EQ(fm.row_text(1).substr(0, 5),
            "\x18"
            "B00 ");
}

TEST_F(ReceiveStepTest, GivenTheScreenTheStandInsSayWhatTheOtherSideAskedFor) {
  struct Case {
    const char* bytes;
    const char* notice;
  };
  const Case cases[] = {
      {"\x1b[0V", "The other side asks for voice, which is not available yet."},
      {"\x1b[4V", "The other side asks for secure voice, which is not available yet."},
      {"**\x18"
       "B00",
       "The other side sends a file; receiving files is not available yet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    TerminalRig rig;
    ui::init_key_bar_labels(rig.ui);
    NoVoiceCommands voice(&rig.ui);
    NoTransferRunner runner(&rig.ui);
    TerminalContext told{rig.ui, rig.serial, rig.state, voice, runner};
    std::string shown;
    // The notice is gone again when receive_step returns, so row 25 has to be read by an action
    // that runs during the wait. It must be queued before the loop starts.
    rig.fm.host.then(500, [&](machine::Machine&) { shown = rig.fm.row_text(25); });
    rig.line.inject_text(c.bytes);
    while (rig.serial.comm_bytes_waiting() > 0) receive_step(told);
    EXPECT_NE(shown.find(c.notice), std::string::npos) << shown;
    EXPECT_EQ(rig.fm.row_text(25).find(c.notice), std::string::npos);  // for a moment only
  }
}

TEST_F(ReceiveStepTest, AttributesSwitchBlinkingOffSoBitSevenIsABrightBackground) {
  for (const char* sequence : {"\x1b[m", "\x1b[5m", "\x1b[31;44m"}) {
    fm.machine.video.set_blink(true);
    push(sequence);
    // sequence + 1 leaves the ESC out of the failure message.
    EXPECT_FALSE(fm.machine.video.blink()) << sequence + 1;
  }
  fm.machine.video.set_blink(true);
  push("\x1b[2J\x1b[H\x1b[s");  // other sequences leave it alone
  EXPECT_TRUE(fm.machine.video.blink());
}

TEST_F(ReceiveStepTest, BytesArrivingBeforeTheDeadlineCompleteTheSequence) {
  // These bytes come while receive_step is still gathering inside push, so ESC [ 1 m is taken
  // whole and nothing is returned or drawn. Its 1 adds the intensity bit: 0x07 becomes 0x0F.
  fm.host.then(2000, [&](machine::Machine&) { line.inject_text("1m"); });
  EXPECT_EQ(push("\x1b["), "");
  EXPECT_EQ(screen.TextAttr, 0x0F);
  EXPECT_EQ(column(), 1);
}

TEST_F(ReceiveStepTest, BytesArrivingAfterTheDeadlineAreOrdinaryText) {
  fm.host.then(2700, [&](machine::Machine&) { line.inject_text("1m"); });
  EXPECT_EQ(push("\x1b["), "\x1b[");
  // The two bounds show that the wait ended at its own deadline and not because the late bytes
  // arrived.
  EXPECT_GE(fm.clock.monotonic_ms(), 2500);
  EXPECT_LT(fm.clock.monotonic_ms(), 2700);
  // The rest comes later and is shown as it is.
  while (!fm.host.script_done()) tb.idle();
  EXPECT_EQ(drain(), "1m");
  EXPECT_EQ(fm.row_text(1).substr(0, 4), "\x1b[1m");
  EXPECT_EQ(screen.TextAttr, 0x07);
}

}  // namespace
}  // namespace korvex::terminal
