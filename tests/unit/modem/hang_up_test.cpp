/*
 * Runs hang_up on virtual time against a scripted modem and checks the bytes sent, the waits and
 * the state left behind. The fixture joins the modem rig to a recorder of key events and passes
 * its two flags by reference, so a test sets the fixture up, makes one call and reads the results
 * back from the same members. The flags are 16-bit integers with -1 for true and 0 for false. A
 * silent modem lets the time-outs run out, an answering one cuts them short.
 */
#include "modem/hang_up.h"

#include <gtest/gtest.h>

#include "ui/key_bar.h"
#include "unit/modem/modem_rig.h"

namespace korvex::modem {
namespace {

class RecordingKeyEvents : public KeyEvents {
 public:
  void enable_help_and_quit(bool on) override { calls.push_back(on); }
  std::vector<bool> calls;
};

class HangUpTest : public ::testing::Test, public ModemRig {
 protected:
  void hang_up_now() { hang_up(t, events, {auto_answer, hung_up}); }

  RecordingKeyEvents events;
  int16_t auto_answer = 0;
  int16_t hung_up = 0;
};

TEST_F(HangUpTest, ClosedPortOnlySetsTheFlag) {
  serial.comm_close();
  port_open = 0;
  auto_answer = -1;
  hang_up_now();
  EXPECT_EQ(hung_up, -1);
  EXPECT_EQ(auto_answer, -1);
  EXPECT_TRUE(modem.sent.empty());
  // The keys are switched off and on again even when there is no open port to hang up.
  EXPECT_EQ(events.calls, (std::vector<bool>{false, true}));
}

TEST_F(HangUpTest, SilentModemCostsTheTwoTimeOutsAndThePortCloses) {
  modem.silent = true;
  serial.comm_set_carrier_watch(-1);
  state.ReceiveHistory.append("CONNECT 2400");
  int16_t watch_at_first_byte = 99;
  std::string status_row;
  uint8_t status_attr = 0;
  uint8_t attr_at_first_byte = 0;
  // The modem calls this hook before it records the byte, so sent is empty for the first byte
  // alone and later bytes leave the captured values as they are. The 99 above is no flag value, so
  // reading 0 afterwards also proves that the hook ran.
  modem.on_send = [&](uint8_t) {
    if (!modem.sent.empty()) return;
    watch_at_first_byte = serial.carrier_watch();
    status_row = fm.row_text(25);
    status_attr = fm.attr_at(25, 27);
    attr_at_first_byte = screen.TextAttr;
  };
  ui::init_key_bar_labels(ui);
  screen.TextAttr = 0x1E;
  at_cursor(5, 7);
  hang_up_now();

  EXPECT_EQ(modem.text(), "+++ATH0\r");
  EXPECT_EQ(watch_at_first_byte, 0);
  EXPECT_NE(status_row.find("Hanging up the telephone...."), std::string::npos);
  // The attribute is the 0x1E set above with the blink bit 0x80 added.
  EXPECT_EQ(status_attr, 0x9E);
  EXPECT_EQ(attr_at_first_byte, 7);
  EXPECT_GE(modem.time_of("A") - modem.time_of("+", 3), 1000 + 100);
  const int64_t waited = now_ms() - modem.time_of("\r");
  EXPECT_GE(waited, 8000 + 100);
  EXPECT_LE(waited, 8000 + 500);

  EXPECT_FALSE(modem.is_open);
  EXPECT_FALSE(serial.is_open());
  EXPECT_EQ(port_open, 0);
  EXPECT_EQ(hung_up, -1);
  EXPECT_EQ(state.ReceiveHistory.text(), std::string(40, ' '));
  // Row 5, column 7 counted from one is 4, 6 counted from zero: the cursor is back where it was.
  EXPECT_EQ(screen.CursorPos, drivers::make_cursor(4, 6));
  EXPECT_EQ(events.calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(fm.row_text(25).find("Hanging"), std::string::npos);  // the key bar is back
}

TEST_F(HangUpTest, AutoAnswerIsCancelledAfterTheHangUp) {
  modem.silent = true;
  auto_answer = -1;
  hang_up_now();
  EXPECT_EQ(modem.text(), "+++ATH0\rATS0=0\r");
  EXPECT_EQ(auto_answer, 0);
  const int64_t waited = now_ms() - modem.time_of("\r", 2);
  EXPECT_GE(waited, 8000 + 100);
  EXPECT_LE(waited, 8000 + 500);
  EXPECT_GE(modem.time_of("ATS0") - modem.time_of("\r"), 8000 + 100);
}

TEST_F(HangUpTest, AnsweringModemIsQuick) {
  auto_answer = -1;
  // The two commands are 8 and 7 bytes long, so the limit below is 15 * 200 + 2000 = 5000 ms, well
  // under the two silent waits of 8 seconds.
  const int64_t start = now_ms();
  hang_up_now();
  EXPECT_EQ(modem.text(), "+++ATH0\rATS0=0\r");
  // The pacing and the guard time only: 15 bytes and one second.
  EXPECT_LT(now_ms() - start, 15 * 200 + 1000 + 1000);
}

}  // namespace
}  // namespace korvex::modem
