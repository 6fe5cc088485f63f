/*
 * Checks how an init string becomes modem commands and how modem_init sends them. The first tests
 * are pure string work: splitting at the two-character marker ^M, and adding the auto-answer
 * command. The rest run modem_init on the rig's virtual clock, where the time stamp of a sent byte
 * shows whether a wait ended on the modem's answer or ran its full length. The screen and the
 * receive history are read back as well, since the dialogue passes through both.
 */
#include "modem/modem_init.h"

#include <gtest/gtest.h>

#include "unit/modem/modem_rig.h"

namespace korvex::modem {
namespace {

struct SplitCase {
  const char* init;
  std::vector<std::string> commands;
};

class SplitInitCommands : public ::testing::TestWithParam<SplitCase> {};

// The table fixes the edge cases. Blanks before a command go but those after it stay, so "   ATE1
// " gives "ATE1 \r". Letters are raised to capitals, a lone ^ is kept, and an empty string still
// yields one bare "\r". Nothing but blanks after the last marker adds no command, and of twelve
// commands the first ten are kept.
TEST_P(SplitInitCommands, Splits) {
  EXPECT_EQ(split_init_commands(GetParam().init), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitInitCommands,
    ::testing::Values(SplitCase{"ATZ", {"ATZ\r"}}, SplitCase{"ATZ^M", {"ATZ\r"}},
                      SplitCase{"ATZ^M^MATDT", {"ATZ\r", "\r", "ATDT\r"}},
                      SplitCase{"ATZ^MATE1 V1", {"ATZ\r", "ATE1 V1\r"}},
                      SplitCase{"  ATZ^M   ATE1 ^M  ", {"ATZ\r", "ATE1 \r"}},
                      SplitCase{"atz^mate1 v1", {"ATZ\r", "ATE1 V1\r"}}, SplitCase{"", {"\r"}},
                      SplitCase{"^M", {"\r"}}, SplitCase{"AT^", {"AT^\r"}},
                      SplitCase{"A1^MA2^MA3^MA4^MA5^MA6^MA7^MA8^MA9^MA10^MA11^MA12",
                                {"A1\r", "A2\r", "A3\r", "A4\r", "A5\r", "A6\r", "A7\r", "A8\r",
                                 "A9\r", "A10\r"}}));

TEST(AutoAnswerInitString, AddsTheMarkerOnlyWhenThereIsNone) {
  EXPECT_EQ(auto_answer_init_string("ATZ"), "ATZ^MATS0=1^M");
  EXPECT_EQ(auto_answer_init_string("ATZ^M"), "ATZ^MATS0=1^M");
  // A marker anywhere in the string counts, not just one at its end, so here ATS0=1 directly
  // follows ATE1.
  EXPECT_EQ(auto_answer_init_string("ATZ^MATE1"), "ATZ^MATE1ATS0=1^M");
}

class ModemInitTest : public ::testing::Test, public ModemRig {};

TEST_F(ModemInitTest, SilentModemCostsThreeSecondsPerCommand) {
  modem.silent = true;
  int16_t done = 0;
  modem_init(t, "ATZ^MATE1", done);
  EXPECT_EQ(done, -1);
  EXPECT_EQ(modem.text(), "+++ATZ\rATE1\r");
  // Paced: a tenth of a second or more between bytes.
  for (size_t i = 1; i < modem.sent.size(); ++i) {
    EXPECT_GE(modem.sent[i].at_ms - modem.sent[i - 1].at_ms, 100) << i;
  }
  // The guard time after "+++", then per command the echo (1 s) and "OK" (2 s)
  // time-outs after its last byte and pause.
  EXPECT_GE(modem.time_of("A") - modem.time_of("+", 3), 1200 + 100);
  // Measured from the first carriage return to the first byte of the second command, which spans
  // both time-outs of the first command and one pause.
  const int64_t per_command = modem.time_of("ATE1") - modem.time_of("\r");
  EXPECT_GE(per_command, 3000 + 100);
  EXPECT_LE(per_command, 3000 + 500);
  const int64_t after_last = now_ms() - modem.time_of("\r", 2);
  EXPECT_GE(after_last, 3000 + 100);
  EXPECT_LE(after_last, 3000 + 500);
}

TEST_F(ModemInitTest, AnsweringModemEndsEachWaitAtOnce) {
  int16_t done = 0;
  modem_init(t, "ATZ^MATE1", done);
  EXPECT_EQ(modem.text(), "+++ATZ\rATE1\r");
  EXPECT_LT(modem.time_of("ATE1") - modem.time_of("\r"), 500);
  EXPECT_LT(now_ms() - modem.time_of("\r", 2), 500);
  // The wait ends on the carriage return after OK, so the line feed that closes the modem's answer
  // is not in the history yet.
  EXPECT_TRUE(state.ReceiveHistory.ends_with("ATE1\r\r\nOK\r"));
}

TEST_F(ModemInitTest, AnnouncesOnRowOneAndShowsTheDialogueFromRowTwo) {
  put_text(10, 1, "old text");
  // These bytes sit in the receive ring when modem_init starts. Their absence from the history at
  // the end shows that they were thrown away and not taken for an answer.
  serial.receive(reinterpret_cast<const uint8_t*>("noise"), 5);  // waiting before the start
  int16_t done = 0;
  modem_init(t, "ATZ", done);
  EXPECT_EQ(fm.row_text(1).substr(0, 34), "Modem Initialization Sequence.... ");
  EXPECT_EQ(fm.row_text(2).substr(0, 6), "+++ATZ");  // the echoes
  EXPECT_EQ(fm.row_text(10).substr(0, 8), "        ");
  EXPECT_EQ(state.ReceiveHistory.text().find("noise"), std::string::npos);
}

}  // namespace
}  // namespace korvex::modem
