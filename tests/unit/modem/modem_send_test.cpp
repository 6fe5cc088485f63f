/*
 * Checks the sending and waiting routines through the bytes on a fake line and the virtual time
 * they use up. Time moves only while a routine waits, so a clock still at 0 proves that there was
 * no wait at all. Injected text stands for the modem's answer, and the count of bytes still
 * waiting shows where wait_for_text stopped reading.
 */
#include "modem/modem_send.h"

#include <gtest/gtest.h>

#include "fakes/fake_line.h"
#include "modem/wait_for_text.h"
#include "terminal/receive_step.h"
#include "unit/modem/modem_rig.h"
#include "unit/terminal/terminal_rig.h"

namespace korvex::modem {
namespace {

class ModemSendTest : public ::testing::Test, public terminal::TerminalRig {};

TEST_F(ModemSendTest, UnpacedSendTakesNoTime) {
  modem_send(serial, std::string("\x1b[0V ", 5));
  EXPECT_EQ(sent(), "\x1b[0V ");
  EXPECT_EQ(fm.clock.monotonic_ms(), 0);
}

TEST_F(ModemSendTest, NothingIsSentOrWaitedForOnAClosedPort) {
  serial.comm_close();
  modem_send(serial, "ATZ\r");
  send_break(ui, serial);
  EXPECT_EQ(sent(), "");
  EXPECT_TRUE(line.breaks.empty());
  EXPECT_EQ(fm.clock.monotonic_ms(), 0);
}

TEST_F(ModemSendTest, BreakHoldsTheLineForSevenTenths) {
  send_break(ui, serial);
  // The line must be released again after the break, hence true and then false.
  EXPECT_EQ(line.breaks, (std::vector<bool>{true, false}));
  EXPECT_GE(fm.clock.monotonic_ms(), 700);
  EXPECT_LE(fm.clock.monotonic_ms(), 900);
}

TEST_F(ModemSendTest, WaitEndsWithTheLastCharacterOfTheText) {
  line.inject_text("fooOK\rbar");
  wait_for_text(t, "OK\r", 5);
  // Six of the nine bytes are read, up to and including the carriage return.
  EXPECT_EQ(serial.comm_bytes_waiting(), 3);  // "bar" still waits
  EXPECT_LT(fm.clock.monotonic_ms(), 100);
}

// The history is compared before a byte is read, so a match at its end leaves "more" untouched,
// and an empty text matches at once.
TEST_F(ModemSendTest, TextAlreadyEndingTheHistoryIsFoundAtOnce) {
  push("OK");
  line.inject_text("more");
  wait_for_text(t, "OK", 5);
  EXPECT_EQ(serial.comm_bytes_waiting(), 4);
  wait_for_text(t, "", 5);
  EXPECT_EQ(serial.comm_bytes_waiting(), 4);
  EXPECT_EQ(fm.clock.monotonic_ms(), 0);
}

TEST_F(ModemSendTest, SilenceRunsTheTimeOut) {
  line.inject_text("noise");
  wait_for_text(t, "OK", 2);
  // Bytes that do not match neither end the wait early nor stretch it beyond the two seconds.
  EXPECT_GE(fm.clock.monotonic_ms(), 2000);
  EXPECT_LE(fm.clock.monotonic_ms(), 2100);
  EXPECT_EQ(fm.row_text(1).substr(0, 5), "noise");  // shown meanwhile
}

}  // namespace
}  // namespace korvex::modem
