#include "host/lines/hayes_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::host {
namespace {

// Types the text into a fresh command interpreter and returns what the modem
// says back (echo included).
struct Typed {
  std::string out;
  CommandOutcome last;
  int modem_steps = 0;
  HayesSettings settings;
};

Typed type(const std::string& text, CommandInterpreter& modem) {
  Typed t;
  for (char c : text) {
    CommandOutcome outcome;
    if (modem.feed(uint8_t(c), t.out, outcome)) {
      ++t.modem_steps;
      t.last = outcome;
    }
  }
  t.settings = modem.settings();
  return t;
}

Typed type(const std::string& text) {
  CommandInterpreter modem;
  return type(text, modem);
}

struct AnswerCase {
  const char* typed;
  const char* answer;
};

class CommandAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CommandAnswers, GiveTheAnswerOfAHayesModem) {
  EXPECT_EQ(type(GetParam().typed).out, GetParam().answer) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandAnswers,
    ::testing::Values(
        AnswerCase{"AT\r", "AT\r\r\nOK\r\n"}, AnswerCase{"at\r", "at\r\r\nOK\r\n"},
        // Text before AT is echoed but not a command.
        AnswerCase{"+++xyAT\r", "+++xyAT\r\r\nOK\r\n"}, AnswerCase{"\r", "\r"},
        // Echo off takes effect after the line that switches it.
        AnswerCase{"ATE0\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        AnswerCase{"ATV0\rAT\r", "ATV0\r0\rAT\r0\r"},
        AnswerCase{"ATV0\rATX9\r", "ATV0\r0\rATX9\r4\r"},
        AnswerCase{"ATQ1\rAT\rATFOO\r", "ATQ1\rAT\rATFOO\r"},
        AnswerCase{"ATE0V0Q0\rATS7?\r", "ATE0V0Q0\r0\r050\r\n0\r"},
        // Several commands on one line, spaces between them.
        AnswerCase{"ATE1 V1 S0=2 S7=9\rATS0?S7?\r",
                   "ATE1 V1 S0=2 S7=9\r\r\nOK\r\nATS0?S7?\r\r\n002\r\n\r\n009\r\n\r\nOK\r\n"},
        AnswerCase{"ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"},
        AnswerCase{"AT S 0 = 7 S0 ?\r", "AT S 0 = 7 S0 ?\r\r\n007\r\n\r\nOK\r\n"},
        AnswerCase{"ATS2?\r", "ATS2?\r\r\n043\r\n\r\nOK\r\n"},
        // Malformed or unknown commands.
        AnswerCase{"ATJ\r", "ATJ\r\r\nERROR\r\n"}, AnswerCase{"ATE2\r", "ATE2\r\r\nERROR\r\n"},
        AnswerCase{"ATS\r", "ATS\r\r\nERROR\r\n"}, AnswerCase{"ATS0\r", "ATS0\r\r\nERROR\r\n"},
        AnswerCase{"ATS0=256\r", "ATS0=256\r\r\nERROR\r\n"},
        AnswerCase{"ATS99=1\r", "ATS99=1\r\r\nERROR\r\n"},
        AnswerCase{"ATS0=99999999999\r", "ATS0=99999999999\r\r\nERROR\r\n"},
        AnswerCase{"AT&\r", "AT&\r\r\nERROR\r\n"}, AnswerCase{"AT&C2\r", "AT&C2\r\r\nERROR\r\n"},
        AnswerCase{"AT&D4\r", "AT&D4\r\r\nERROR\r\n"}, AnswerCase{"ATI9\r", "ATI9\r\r\nERROR\r\n"},
        AnswerCase{"ATD\r", "ATD\r\r\nERROR\r\n"}, AnswerCase{"ATDT\r", "ATDT\r\r\nERROR\r\n"},
        AnswerCase{"ATDThost:0\r", "ATDThost:0\r\r\nERROR\r\n"},
        AnswerCase{"ATDThost:65536\r", "ATDThost:65536\r\r\nERROR\r\n"},
        AnswerCase{"ATDThost:\r", "ATDThost:\r\r\nERROR\r\n"},
        AnswerCase{"ATDTho$t\r", "ATDTho$t\r\r\nERROR\r\n"},
        AnswerCase{"ATDL\r", "ATDL\r\r\nERROR\r\n"},
        // A/ repeats the last line at once, without a carriage return.
        AnswerCase{"ATS3?\rA/", "ATS3?\r\r\n013\r\n\r\nOK\r\nA/\r\n013\r\n\r\nOK\r\n"},
        AnswerCase{"A/", "A/\r\nOK\r\n"},
        // Backspace edits the line.
        AnswerCase{"ATX\bE1\r", "ATX\bE1\r\r\nOK\r\n"},
        AnswerCase{"ATI0\r", "ATI0\r\r\nKORVEX VIRTUAL MODEM\r\n\r\nOK\r\n"},
        // Z and &F bring the factory settings back.
        AnswerCase{"ATE0V0\rATZ\rAT\r", "ATE0V0\r0\r\r\nOK\r\nAT\r\r\nOK\r\n"},
        AnswerCase{"ATS7=5&F\rATS7?\r", "ATS7=5&F\r\r\nOK\r\nATS7?\r\r\n050\r\n\r\nOK\r\n"}));

TEST(CommandInterpreter, AnOverlongLineIsAnErrorAndTheNextLineWorks) {
  std::string line = "AT" + std::string(5000, 'E') + "\r";
  CommandInterpreter modem;
  Typed first = type(line, modem);
  EXPECT_EQ(first.out, line + "\r\nERROR\r\n");
  EXPECT_EQ(type("ATS0=1\r", modem).out, "ATS0=1\r\r\nOK\r\n");
  EXPECT_EQ(modem.settings().s[0], 1);
  // The longest line that fits is still a command.
  std::string longest = "AT" + std::string(kMaxCommandLine - 4, ' ') + "S0=0\r";
  EXPECT_EQ(type(longest, modem).out, longest + "\r\nOK\r\n");
}

TEST(CommandInterpreter, CommandsBeforeAnErrorTakeEffect) {
  Typed t = type("ATS0=3S7=20J S12=1\r");
  EXPECT_EQ(t.settings.s[0], 3);
  EXPECT_EQ(t.settings.s[7], 20);
  EXPECT_EQ(t.settings.s[12], 50);
}

TEST(CommandInterpreter, SettingsFromCommands) {
  Typed t = type("AT&C0&D0 S2=43 S12=10 Q1\r");
  EXPECT_EQ(t.settings.carrier, 0);
  EXPECT_EQ(t.settings.dtr, 0);
  EXPECT_EQ(t.settings.guard_ms(), 200);
  EXPECT_TRUE(t.settings.quiet);
}

TEST(CommandInterpreter, ActionsGoToTheModemWithoutAResult) {
  Typed dial = type("ATS0=1DT example.org:2323\r");
  EXPECT_EQ(dial.out, "ATS0=1DT example.org:2323\r");
  EXPECT_EQ(dial.modem_steps, 1);
  EXPECT_EQ(dial.last.action, CommandOutcome::Action::dial);
  EXPECT_EQ(dial.last.dial, "Texample.org:2323");
  EXPECT_EQ(dial.settings.s[0], 1);

  Typed answer = type("ATA\r");
  EXPECT_EQ(answer.last.action, CommandOutcome::Action::answer);
  EXPECT_EQ(type("ATO\r").last.action, CommandOutcome::Action::online);

  Typed hang = type("ATH0\r");
  EXPECT_EQ(hang.out, "ATH0\r\r\nOK\r\n");
  EXPECT_TRUE(hang.last.hang_up);
  EXPECT_TRUE(type("ATH\r").last.hang_up);
  EXPECT_TRUE(type("ATZ\r").last.reset);
  EXPECT_EQ(type("AT\r").modem_steps, 0);
}

TEST(CommandInterpreter, RedialRepeatsTheLastDialString) {
  CommandInterpreter modem;
  type("ATDTbbs.example.org\r", modem);
  Typed again = type("ATDL\r", modem);
  EXPECT_EQ(again.last.action, CommandOutcome::Action::dial);
  EXPECT_EQ(again.last.dial, "Tbbs.example.org");
}

struct DialCase {
  const char* text;
  bool ok;
  DialTarget want;
};

class DialStrings : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialStrings, Parse) {
  DialTarget got;
  ASSERT_EQ(parse_dial_string(GetParam().text, got), GetParam().ok) << GetParam().text;
  if (GetParam().ok) {
    EXPECT_EQ(got, GetParam().want) << GetParam().text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialStrings,
    ::testing::Values(
        DialCase{"Tbbs.example.org", true, {"", "bbs.example.org", 23, TelnetMode::automatic}},
        DialCase{"P127.0.0.1:2323", true, {"", "127.0.0.1", 2323, TelnetMode::automatic}},
        DialCase{"Thost:6400/raw", true, {"", "host", 6400, TelnetMode::off}},
        DialCase{"Thost/TELNET", true, {"", "host", 23, TelnetMode::on}},
        DialCase{"T[::1]:2323", true, {"", "::1", 2323, TelnetMode::automatic}},
        DialCase{"T::1", true, {"", "::1", 23, TelnetMode::automatic}},
        DialCase{"T555-1234", true, {"5551234", "", 23, TelnetMode::automatic}},
        DialCase{"T 1 (800) 555,1234;", true, {"18005551234", "", 23, TelnetMode::automatic}},
        DialCase{"T", false, {}}, DialCase{"T[::1", false, {}}, DialCase{"T[]:23", false, {}},
        DialCase{"Thost:23x", false, {}}, DialCase{"T:23", false, {}}, DialCase{"T---", false, {}},
        DialCase{"Thost:123456", false, {}}));

TEST(Results, VerbalNumericAndQuiet) {
  HayesSettings s;
  EXPECT_EQ(format_result(HayesResult::connect, s, 9600), "\r\nCONNECT 9600\r\n");
  EXPECT_EQ(format_result(HayesResult::no_answer, s, 9600), "\r\nNO ANSWER\r\n");
  s.verbal = false;
  struct {
    HayesResult result;
    uint32_t speed;
    const char* text;
  } numeric[] = {{HayesResult::ok, 0, "0\r"},          {HayesResult::connect, 300, "1\r"},
                 {HayesResult::ring, 0, "2\r"},        {HayesResult::no_carrier, 0, "3\r"},
                 {HayesResult::error, 0, "4\r"},       {HayesResult::connect, 1200, "5\r"},
                 {HayesResult::no_dialtone, 0, "6\r"}, {HayesResult::busy, 0, "7\r"},
                 {HayesResult::no_answer, 0, "8\r"},   {HayesResult::connect, 2400, "10\r"},
                 {HayesResult::connect, 9600, "12\r"}};
  for (const auto& n : numeric) EXPECT_EQ(format_result(n.result, s, n.speed), n.text);
  s.quiet = true;
  EXPECT_EQ(format_result(HayesResult::connect, s, 9600), "");
}

}  // namespace
}  // namespace korvex::host
