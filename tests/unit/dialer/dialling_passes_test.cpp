#include "dialer/dialling_passes.h"

#include <gtest/gtest.h>

#include "unit/dialer/dialer_rig.h"

namespace korvex::dialer {
namespace {

constexpr const char* kBusy = "\r\nBUSY\r\n";
constexpr const char* kNoCarrier = "\r\nNO CARRIER\r\n";

class DiallingPassesTest : public ::testing::Test, public DialerRig {
 protected:
  void SetUp() override {
    Directory d = blank_directory();
    d[0] = entry("One", "555-0001", "pw1");
    d[1] = entry("Two", "555-0002", "pw2 ");
    d[2] = entry("Three", "555-0003");
    // The same directory goes to the file and into memory, because a connect has to stamp its date
    // in both.
    put_directory(d);
    dial.Entries = d;
    hung_up = 0;
  }
  // The directory left these entries to call.
  void listed(std::vector<int16_t> entries) {
    // The list counts entries from 1 while the Directory is indexed from 0, so listed({2}) calls
    // d[1], "Two". DialListed keeps the starting count, while pending falls as numbers connect.
    dial.DialList = entries;
    pending = int16_t(entries.size());
    dial.DialListed = pending;
  }
  void run() { dialling_passes(c); }
  // When the first byte after the dial of try `n` (0-based) was sent: the
  // hang-up, a typed key.
  int64_t waited_ms(size_t n) const {
    // at() throws for a try that was never dialled. If nothing was sent after the dial,
    // next_send_ms is still -1 and the result is negative, so a lower bound on it fails.
    return modem.dials.at(n).next_send_ms - modem.dials.at(n).at_ms;
  }
  // The screen rows of try `n` while it waited, trimmed.
  std::string shown(size_t n, int row) const {
    // Rows run from 1 to 6. The modem copies them when the next byte after the dial is sent, so a
    // last try that connected has no copy; its screen is read with row() instead.
    return trimmed(modem.dials.at(n).screen.at(row - 1));
  }
};

TEST_F(DiallingPassesTest, ASingleBusyNumberWaitsFifteenSecondsThenPassTwoDialsItAgain) {
  listed({2});
  modem.script("555-0002", {kBusy, "\r\nCONNECT 2400\r\n"});
  std::string during_pause;
  // The pause begins after the modem's init and the first dial and lasts 15 s itself, so a look 15
  // s into the script still falls inside it.
  fm.host.then(15'000, [&](machine::Machine&) { during_pause = row(1); });
  run();
  ASSERT_EQ(modem.numbers(), (std::vector<std::string>{"555-0002", "555-0002"}));
  EXPECT_EQ(modem.dials[0].command, "ATDT555-0002");
  EXPECT_EQ(shown(0, 1), "Dialing will terminate with CONNECT. Press alt+q or F4 to quit.");
  EXPECT_EQ(shown(0, 2), "Pass 1 Calling....Two 555-0002");
  // From row 3 on what the modem said: the end of its init, the echo, BUSY.
  EXPECT_EQ(shown(0, 4), "+++ATDT555-0002");
  EXPECT_EQ(shown(0, 5), "BUSY");
  EXPECT_EQ(during_pause, "No Answer on Try 1. Will Try Again In 15 Seconds!");
  // The port closes at the hang-up and opens again for pass 2 after 15 s.
  ASSERT_EQ(modem.closes_ms.size(), 1u);
  ASSERT_EQ(modem.opens_ms.size(), 2u);
  const int64_t pause = modem.opens_ms[1] - modem.closes_ms[0];
  EXPECT_GE(pause, 15'000);
  EXPECT_LT(pause, 15'000 + 500);
  EXPECT_EQ(row(2), "Pass 2 Calling....Two 555-0002");
  EXPECT_EQ(row(1), "On Line To Two");
}

TEST_F(DiallingPassesTest, AKeyEndsTheRedialPauseEarly) {
  listed({1});
  modem.script("555-0001", {kBusy, "\r\nCONNECT\r\n"});
  fm.host.key("x", 10'000);
  run();
  ASSERT_EQ(modem.opens_ms.size(), 2u);
  // Left alone the pause lasts at least 15 s, so a gap under 5 s shows that the key cut it short.
  EXPECT_LT(modem.opens_ms[1] - modem.closes_ms[0], 5'000);
  EXPECT_EQ(modem.sent.find('x'), std::string::npos);  // it only ended the pause
  EXPECT_EQ(online, -1);
}

TEST_F(DiallingPassesTest, TwoNumbersAreDialledBackToBackAndPassTwoFollowsAtOnce) {
  listed({1, 3});
  // Entry 1 fails in pass 1 and connects in pass 2 before entry 3 gets another turn. That makes
  // three dials, and one reply is enough for entry 3.
  modem.script("555-0001", {kNoCarrier, "\r\nCONNECT 9600\r\n"});
  modem.script("555-0003", {kBusy});
  run();
  ASSERT_EQ(modem.numbers(), (std::vector<std::string>{"555-0001", "555-0003", "555-0001"}));
  EXPECT_EQ(shown(0, 2), "Pass 1 Calling....One 555-0001");
  EXPECT_EQ(shown(1, 2), "Pass 1 Calling....Three 555-0003");
  EXPECT_EQ(row(2), "Pass 2 Calling....One 555-0001");
  ASSERT_EQ(modem.opens_ms.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // From the hang-up to the next port opening: no pause at all.
    EXPECT_EQ(modem.opens_ms[i + 1], modem.closes_ms[i]);
  }
  // The connected entry has left the list; entry 3, busy in pass 1, is still to be called.
  EXPECT_EQ(dial.DialList, std::vector<int16_t>{3});
  EXPECT_EQ(pending, 1);
  EXPECT_EQ(dial.CurrentEntry, 1);
}

TEST_F(DiallingPassesTest, TheFailureTextsEndATryWhereverTheyStandInTheHistory) {
  // The last reply has no line ends and runs on into other letters, so the match must not depend
  // on a complete line.
  const std::vector<std::string> replies = {"\r\nNO CARRIER\r\n", "\r\nNO DIALTONE\r\n",
                                            "\r\nBUSY\r\n",       "\r\nERROR\r\n",
                                            "\r\nNO ANSWER\r\n",  "NO ANSWERxyz"};
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    // Each reply gets its own rig, so no screen text, modem bytes or flags carry over from the one
    // before. The second number connects, which ends the passes.
    DialerRig rig;
    Directory d = blank_directory();
    d[0] = entry("One", "1");
    d[1] = entry("Two", "2");
    rig.dial.Entries = d;
    rig.dial.DialList = {1, 2};
    rig.pending = 2;
    rig.modem.script("1", {reply});
    rig.modem.script("2", {"\r\nCONNECT\r\n"});
    dialling_passes(rig.c);
    ASSERT_EQ(rig.modem.numbers(), (std::vector<std::string>{"1", "2"}));
    const DialModem::Dial& first = rig.modem.dials[0];
    EXPECT_LT(first.next_send_ms - first.at_ms, 1'000);  // hung up at once
  }
}

TEST_F(DiallingPassesTest, TheConnectLineIsShownToItsCrBeforeOnLineTo) {
  listed({2});
  modem.script("555-0002", {"\r\nCONNECT 14400\r\nWelcome"});
  run();
  EXPECT_EQ(row(1), "On Line To Two");
  EXPECT_EQ(row(5), "CONNECT 14400");
  EXPECT_EQ(serial.comm_bytes_waiting(), 8u);  // "\nWelcome" is for the online session
  // The line is shown through its CR but not its LF: the cursor is back in column 0 of the same
  // row, and row 4 counted from 0 is the row(5) checked above.
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(4, 0));
  EXPECT_EQ(online, -1);
  EXPECT_EQ(serial.carrier_watch(), -1);
  // The directory was given "pw2 "; the trailing blank does not reach the session's password.
  EXPECT_EQ(dial.EntryPassword, "pw2");
  EXPECT_EQ(dial.CurrentEntry, 2);
  EXPECT_TRUE(dial.DialList.empty());
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(dial.DialPass, 0);
  EXPECT_EQ(hung_up, 0);
  EXPECT_EQ(file_directory()[1].LastOn, "12-23-2026");
  EXPECT_EQ(file_directory()[0].LastOn, kBlankDate);
  EXPECT_EQ(dial.Entries[1].LastOn, "12-23-2026");
}

TEST_F(DiallingPassesTest, AConnectionToTheFirstOrTheLastEntryWritesItsDate) {
  for (int16_t n : {int16_t(1), int16_t(200)}) {
    SCOPED_TRACE(n);
    DialerRig rig;
    Directory d = blank_directory();
    d[size_t(n - 1)] = entry("Edge", "555-0200");
    rig.put_directory(d);
    rig.dial.Entries = d;
    rig.dial.DialList = {n};
    rig.pending = 1;
    rig.modem.script("555-0200", {"\r\nCONNECT\r\n"});
    dialling_passes(rig.c);
    ASSERT_EQ(rig.online, -1);
    Directory expected = d;
    expected[size_t(n - 1)].LastOn = "12-23-2026";
    EXPECT_EQ(rig.file_directory(), expected);
    EXPECT_EQ(rig.dial.Entries, expected);
  }
}

TEST_F(DiallingPassesTest, AConnectLineWithoutItsCrIsWaitedForTwoSecondsAtMost) {
  listed({1});
  modem.script("555-0001", {"\r\nCONNECT 2400"});
  run();
  EXPECT_EQ(online, -1);
  // The modem replies inside the call that takes the dial's CR, so at_ms is also the time the
  // unfinished line arrived.
  const int64_t after_reply = fm.clock.monotonic_ms() - modem.dials[0].at_ms;
  EXPECT_GE(after_reply, 2'000);
  EXPECT_LT(after_reply, 3'000);
}

TEST_F(DiallingPassesTest, ATryWithNoAnswerEndsAfterAHundredSeconds) {
  listed({1, 2});
  modem.script("555-0002", {"\r\nCONNECT\r\n"});
  fm.host.stall_limit_ms = 200'000;  // nothing but the modem's silence for 100 s
  run();
  ASSERT_EQ(modem.numbers(), (std::vector<std::string>{"555-0001", "555-0002"}));
  // From the dial's CR: the pause after that byte, the 100 s, a tenth.
  EXPECT_GE(waited_ms(0), 100'000);
  EXPECT_LT(waited_ms(0), 100'000 + 500);
  // The dial is 13 bytes long, 12 characters and the CR, so this index is the first byte after it.
  EXPECT_EQ(modem.sent[modem.sent.find("ATDT555-0001\r") + 13], '+');  // the hang-up came next
}

TEST_F(DiallingPassesTest, AKeyTypedWhileDiallingReachesTheModem) {
  listed({1, 2});
  modem.script("555-0002", {"\r\nCONNECT\r\n"});
  fm.host.key("k", 20'000);
  run();
  ASSERT_GE(modem.dials.size(), 1u);
  const size_t after_dial = modem.sent.find("ATDT555-0001\r") + 13;
  // The typed key makes the modem answer NO CARRIER, one of the failure texts, so the passes move
  // on to entry 2 long before the 100 s are over.
  EXPECT_EQ(modem.sent[after_dial], 'k');
  EXPECT_LT(waited_ms(0), 25'000);  // the modem gave up the dial: NO CARRIER
  EXPECT_EQ(modem.numbers().back(), "555-0002");
}

TEST_F(DiallingPassesTest, QuittingWithAltQOrF4ShowsTheSummaryAndEmptiesTheList) {
  struct Case {
    const char* name;
    std::string key;
    int64_t at_ms;
    std::vector<int16_t> list;
    int16_t listed_before;  // the screen listed this many (some connected since)
    std::string passes_line;
    std::string connected_line;
  };
  // Nobody answers here, so a try lasts about 100 s. At 30 s the first wait is still running; at
  // 230 s two tries have used up pass 1 and pass 2 is waiting on entry 1. The connected count is
  // what was listed less what is still pending: 3 - 2 = 1 in the second case.
  const Case cases[] = {
      {"Alt-Q in the first wait",
       ext(kScanAltQ),
       30'000,
       {1},
       1,
       "No answer on 1 passes at 1 number(s).",
       "Connected with 0 number(s)."},
      {"F4 in pass 2",
       ext(kScanF4),
       230'000,
       {1, 3},
       3,
       "No answer on 2 passes at 2 number(s).",
       "Connected with 1 number(s)."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DialerRig rig;
    rig.dial.Entries = dial.Entries;
    rig.dial.DialList = k.list;
    rig.pending = int16_t(k.list.size());
    rig.dial.DialListed = k.listed_before;
    rig.hung_up = -1;  // as the online session before these passes left it
    rig.fm.host.key(k.key, k.at_ms);
    dialling_passes(rig.c);
    // An extended key is a zero byte followed by its scan code, and the dispatcher is handed the
    // scan code.
    EXPECT_EQ(rig.dispatched, std::vector<uint8_t>{uint8_t(k.key[1])});
    EXPECT_EQ(rig.row(1), k.passes_line);
    EXPECT_EQ(rig.row(2), k.connected_line);
    EXPECT_TRUE(rig.dial.DialList.empty());
    EXPECT_EQ(rig.pending, 0);
    EXPECT_EQ(rig.dial.CurrentEntry, 0);
    EXPECT_EQ(rig.dial.DialPass, 0);
    EXPECT_EQ(rig.hung_up, 0);
    EXPECT_EQ(rig.online, 0);
    EXPECT_EQ(rig.port_open, 0);
    EXPECT_FALSE(rig.serial.is_open());
    EXPECT_EQ(rig.screen.CursorPos, drivers::make_cursor(2, 0));
  }
}

TEST_F(DiallingPassesTest, AltQDuringTheRedialPauseEndsThePasses) {
  listed({1});
  modem.script("555-0001", {kBusy});
  fm.host.key(ext(kScanAltQ), 12'000);
  run();
  EXPECT_EQ(modem.numbers().size(), 1u);
  // The quit came in pass 1; no second pass was started.
  EXPECT_EQ(row(1), "No answer on 1 passes at 1 number(s).");
  EXPECT_EQ(pending, 0);
}

TEST_F(DiallingPassesTest, NothingPendingClearsTheScreenAndReturns) {
  screen.TextAttr = 0x1E;
  run();
  EXPECT_TRUE(modem.opens_ms.empty());
  EXPECT_EQ(screen.TextAttr, 7);
  EXPECT_EQ(row(1), "");
  // A count beyond what the list holds is no entry to call.
  pending = 3;
  run();
  EXPECT_TRUE(modem.opens_ms.empty());
  EXPECT_EQ(pending, 0);
}

TEST_F(DiallingPassesTest, TheModemIsInitialisedAndTheDialCommandUsesTheDialMode) {
  listed({3});
  prefix = "ATDP";
  modem.script("555-0003", {"\r\nCONNECT\r\n"});
  run();
  EXPECT_EQ(init_done, -1);
  EXPECT_NE(modem.sent.find("+++ATZ\r"), std::string::npos);
  // The "+++" goes out ahead of the init string and again ahead of the dial. The modem keeps its
  // line from "ATD" on, which is why the command below lacks it.
  EXPECT_NE(modem.sent.find("ATZ\r+++ATDP555-0003\r"), std::string::npos);
  EXPECT_EQ(modem.dials[0].command, "ATDP555-0003");
}

}  // namespace
}  // namespace korvex::dialer
