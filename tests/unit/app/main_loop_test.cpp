#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session_control.h"
#include "ui/widgets.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

using Calls = std::vector<std::string>;

// A call in progress: port open, carrier up, capture on into CAP.TXT.
struct OnlineRig : LoopRig {
  // The carrier must be up before the online loop starts, or the session would end at once.
  OnlineRig() {
    open_port();
    line.msr = machine::kMsrDcd;
    s.flags.OnlineSession = -1;
  }
  void capture_into(const std::string& name) {
    // Append mode keeps what the file already holds. The handle must be above 0, because a
    // CaptureFile of 0 stands for no open file.
    s.flags.CaptureFile = fm.dos.open(name, machine::FileMode::Append);
    ASSERT_GT(s.flags.CaptureFile, 0);
    s.flags.CaptureOn = -1;
  }
  void drop_carrier_after(int64_t ms) {
    // The lambda keeps a pointer to the rig, so the rig must outlive the loop that runs the host
    // script.
    fm.host.then(ms, [this](machine::Machine&) { line.msr = 0; });
  }
};

TEST(OnlineLoop, CaptureAppendsExactlyWhatWasReceivedWithoutLineEnds) {
  OnlineRig rig;
  rig.fm.dir.write_file("CAP.TXT", "old:");
  rig.capture_into("CAP.TXT");
  rig.line.inject_text("Hello\r\nBBS\x01");
  rig.drop_carrier_after(500);
  online_loop(rig.s);
  // The control code 0x01 and the CR LF arrive in the file as received, and nothing is added after
  // the last byte.
  EXPECT_EQ(rig.fm.dir.read_file("CAP.TXT"), "old:Hello\r\nBBS\x01");
  // Ending the session also ends the capture and clears the handle, so the test does not close the
  // file itself.
  EXPECT_EQ(rig.s.flags.CaptureOn, 0);
  EXPECT_EQ(rig.s.flags.CaptureFile, 0);
}

TEST(OnlineLoop, CarrierLossEndsTheSessionAndHangsUp) {
  OnlineRig rig;
  rig.s.screen.TextAttr = 0x1E;
  rig.drop_carrier_after(300);
  online_loop(rig.s);
  EXPECT_EQ(rig.s.flags.OnlineSession, 0);
  EXPECT_EQ(rig.s.flags.HungUp, -1);
  EXPECT_EQ(rig.s.flags.PortOpen, 0);
  EXPECT_EQ(rig.sent(), "+++ATH0\r");
  // The colour left by the far side, 0x1E here, gives way to the normal 7 when the session ends.
  EXPECT_EQ(rig.s.screen.TextAttr, 7);
  EXPECT_EQ(rig.features.calls, Calls{"run_connect_script"});
}

TEST(OnlineLoop, F4EndsTheSessionWithOneHangUpOnly) {
  OnlineRig rig;
  rig.fm.host.key(ext(0x3E), 100);
  online_loop(rig.s);
  // The whole output is compared, so a second hang-up on leaving the loop would show.
  EXPECT_EQ(rig.sent(), "+++ATH0\r");
  EXPECT_EQ(rig.s.flags.OnlineSession, 0);
}

TEST(OnlineLoop, TypedKeysAreSentAndEchoedButFeedNoSeed) {
  OnlineRig rig;
  // With half duplex on, typed keys are put on the screen locally; the fake line sends no echo.
  rig.s.flags.HalfDuplex = -1;
  rig.at_cursor(5, 1);
  const int16_t index = rig.s.seeds.PoolIndex();
  rig.fm.host.type("hi", 50);
  rig.drop_carrier_after(200);
  online_loop(rig.s);
  EXPECT_EQ(rig.sent().substr(0, 2), "hi");
  EXPECT_EQ(rig.row(5), "hi");
  // Online typing leaves the pool index where it was, unlike the offline keys tested further down.
  EXPECT_EQ(rig.s.seeds.PoolIndex(), index);
}

TEST(OnlineLoop, ASecureCallSendsItsRequestFirst) {
  OnlineRig rig;
  rig.features.secure_chosen = true;
  // With no carrier the loop ends soon, so the second that passes below comes from the secure
  // request message.
  rig.line.msr = 0;
  const int64_t start = rig.fm.clock.monotonic_ms();
  online_loop(rig.s);
  EXPECT_GE(rig.fm.clock.monotonic_ms() - start, 1000);
  EXPECT_EQ(rig.row(1), "Request For Secure Voice Mode Sent!");
  const int column = int(rig.fm.row_text(1).find('R')) + 1;
  // Flipping bit 8 of the attribute turns 7 into 15, the bright form of the same colour. The
  // column is counted from 1, hence the +1 on the position found.
  EXPECT_EQ(rig.fm.attr_at(1, column), 7 ^ 8);
  EXPECT_EQ(rig.features.calls, (Calls{"run_connect_script", "secure_request"}));
}

TEST(OfflineLoop, NothingIsCapturedOffline) {
  LoopRig rig;
  rig.open_port();
  rig.s.flags.CaptureFile = rig.fm.dos.open("CAP.TXT", machine::FileMode::Append);
  rig.s.flags.CaptureOn = -1;
  rig.at_cursor(3, 1);
  rig.line.inject_text("xyz");
  // Three passes are needed for three characters, as a pass takes one received byte.
  for (int pass = 0; pass < 3; ++pass) offline_pass(rig.s);
  rig.fm.dos.close(rig.s.flags.CaptureFile);
  EXPECT_EQ(rig.row(3), "xyz");
  EXPECT_EQ(rig.fm.dir.read_file("CAP.TXT"), "");
}

TEST(OfflineLoop, OnePassTakesEverythingWaiting) {
  LoopRig rig;
  rig.open_port();
  rig.at_cursor(3, 1);
  rig.line.inject_text("ab\r\ncd");
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.serial.comm_bytes_waiting(), 0);
  EXPECT_EQ(rig.row(3), "ab");
  EXPECT_EQ(rig.row(4), "cd");
}

TEST(OfflineLoop, NothingIsReceivedWhileThePortIsClosed) {
  LoopRig rig;
  rig.open_port();
  rig.line.inject_text("ab");
  // Just the flag is cleared, so the bytes still sit in the receive buffer and the test shows that
  // the loop obeys the flag.
  rig.s.flags.PortOpen = 0;
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.serial.comm_bytes_waiting(), 2);
}

TEST(OfflineLoop, EveryKeyFeedsTheSeedPool) {
  LoopRig rig;
  // One key from 63 brings the index round to 1 and marks the pool as full. The extended key after
  // it moves the index by one as well, though it is two bytes long.
  rig.s.seeds.PoolIndex() = 63;
  rig.press("q");
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.seeds.PoolIndex(), 1);
  EXPECT_EQ(rig.s.seeds.PoolFull(), -1);
  rig.press(ext(0x15));
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.seeds.PoolIndex(), 2);
}

TEST(OfflineLoop, AnIdlePassLetsTheHostSleepABusyOneDoesNot) {
  LoopRig rig;
  rig.open_port();
  int64_t idles = rig.fm.host.idles;
  offline_pass(rig.s);
  // The sleep is given up in a pass that handled a byte, so a busy line is not slowed down.
  EXPECT_EQ(rig.fm.host.idles, idles + 1);
  rig.line.inject_text("z");
  idles = rig.fm.host.idles;
  offline_pass(rig.s);
  EXPECT_EQ(rig.fm.host.idles, idles);
}

TEST(OfflineLoop, PendingEntriesAreDialledAndAConnectionRunsTheOnlineLoop) {
  LoopRig rig;
  rig.s.flags.DialPending = 2;
  // The dialling pass reports a connection through the OnlineSession flag, and the same offline
  // pass then goes into the online loop. One entry stays pending, as after a list of two.
  rig.features.on_dial = [&rig](Session& s) {
    rig.open_port();
    s.flags.DialPending = 1;
    s.flags.OnlineSession = -1;  // connected; the carrier is already gone again
  };
  const uint32_t bells = rig.fm.machine.video.bells();
  offline_pass(rig.s);
  EXPECT_EQ(rig.features.calls, (Calls{"dialling_pass", "run_connect_script"}));
  EXPECT_EQ(rig.fm.machine.video.bells(), bells + 1);
  EXPECT_EQ(rig.s.flags.OnlineSession, 0);
  EXPECT_EQ(rig.s.flags.PortOpen, 0);
}

TEST(OfflineLoop, APendingCountWithNothingListedIsDropped) {
  LoopRig rig;
  rig.s.features = &rig.s.no_features;
  rig.s.flags.DialPending = 3;
  offline_pass(rig.s);
  // Were the count kept with an empty list, later passes would try to dial again with nothing to
  // call.
  EXPECT_EQ(rig.s.flags.DialPending, 0);
}

TEST(KeyEvents, HelpKeepsItsEventOffWhileTheViewerRuns) {
  LoopRig rig;
  struct Viewer : RecordingFeatures {
    // Starting from true makes the test fail as well if the viewer is not called at all.
    bool help_on_inside = true;
    void view_document(Session& s) override { help_on_inside = s.key_events.help_on; }
  } viewer;
  rig.s.features = &viewer;
  rig.press(ext(0x3B));
  offline_pass(rig.s);
  EXPECT_FALSE(viewer.help_on_inside);
  EXPECT_TRUE(rig.s.key_events.help_on);
}

TEST(NothingConfigured, HelpWithoutTheDocumentSaysSoAndPutsTheScreenBack) {
  LoopRig rig;
  rig.s.features = &rig.s.no_features;
  rig.s.derived.StartDir = "C:\\KORVEX";
  ui::write_at(rig.s.ui, 12, 1, 0, 0, "terminal text");
  std::string shown;
  // The message is read while it stands; the key queued after it takes it away, and the row must
  // then show its old text again.
  rig.fm.host.then(100, [&](machine::Machine&) { shown = rig.row(12); });
  rig.fm.host.key("x", 20);
  rig.press(ext(0x3B));
  offline_pass(rig.s);
  EXPECT_EQ(shown, "VOXMURE.DOC Not Found in C:\\KORVEX !");
  EXPECT_EQ(rig.row(12), "terminal text");
}

TEST(NothingConfigured, TheProtocolLabelComesFromTheProtocolTable) {
  LoopRig rig;
  rig.s.features = &rig.s.no_features;
  rig.s.tables.ProtocolNames = {"", "ZMODEM  ", "XMODEM  ", ""};
  rig.s.flags.ProtocolIndex = 1;
  rig.press(ext(0x3C));
  rig.fm.host.key("b", 50);
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.flags.ProtocolIndex, 2);
  // The table holds names padded to eight characters and the key bar label takes seven, so "XMODEM
  // " loses one blank.
  EXPECT_EQ(rig.s.ui.KeyBarLabels[10], "XMODEM ");
}

// Chat is built in: Alt-W opens it, a typed line goes out with Enter, Alt-W
// leaves, and the loop's screen comes back with the help key working again.
TEST(BuiltInFeatures, AltWChatsUntilAltWAgain) {
  LoopRig rig;
  rig.s.features = &rig.s.no_features;
  rig.open_port();
  std::string divider;
  // The divider is sampled during the chat, since leaving it restores the row.
  rig.fm.host.then(100, [&](machine::Machine&) { divider = rig.row(21).substr(0, 12); });
  rig.fm.host.type("hi\r");
  rig.fm.host.key(ext(0x11), 1000);
  rig.press(ext(0x11));
  offline_pass(rig.s);
  EXPECT_EQ(divider, "-----\x19 YOU \x19");
  // Leaving the chat sends /ECHO and a CR after the typed line.
  EXPECT_EQ(rig.sent(), "hi\r/ECHO\r");
  EXPECT_EQ(rig.row(25).substr(0, 7), "F1 HELP");
  EXPECT_TRUE(rig.s.key_events.help_on);
  // The terminal must have its 24 rows back, or it would go on scrolling in the chat's smaller
  // area.
  EXPECT_EQ(rig.s.screen.TerminalRows, 24);
}

TEST(MainLoop, RunsUntilTheQuitQuestionIsConfirmed) {
  LoopRig rig;
  rig.open_port();
  rig.fm.host.type("ok", 30);
  rig.fm.host.key(ext(0x2D), 30);
  rig.fm.host.key("y", 500);
  // The loop has no normal return here: the confirmed question throws, and the exception carries
  // the exit out. The y answers the question and is not sent to the line.
  EXPECT_THROW(run_main_loop(rig.s), ExitRequested);
  EXPECT_EQ(rig.sent(), "ok");
}

}  // namespace
}  // namespace korvex::app
