/*
 * Feeds typed text to the modem's command interpreter one byte at a time and compares what comes
 * back. The interpreter adds its echo and answers to the output string itself; when a line leaves
 * work for the modem, such as dialing or hanging up, feed() returns true and describes it in an
 * outcome. Settings, stored profiles and the last dial string live in the interpreter, so tests
 * that build on an earlier call reuse one object. Dial strings and result codes are also tested
 * directly, through parse_dial_string() and format_result().
 */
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
  // How often feed() asked something of the modem; while it is 0, last holds no outcome of the
  // text.
  int modem_steps = 0;
  HayesSettings settings;
};

// Goes on with the given modem, so what earlier calls set or stored in it stays in force.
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

// An answer starts with the echo. AT\r gives "AT\r" and then "\r\nOK\r\n"; after V0 the same OK is
// just "0\r" and an error "4\r". A register is shown with three digits ahead of the result, as in
// "050\r\n0\r". Z answers in the settings it has just loaded: after E0V0 its result is
// "\r\nOK\r\n", not "0\r". It also ends its line, so the S7? in ATZ0S7? gives nothing. With E0
// stored by &W, ATZ is echoed but the AT after it is not.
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
        // Every register up to S255 is kept; the first past the last is not there.
        AnswerCase{"ATS256=1\r", "ATS256=1\r\r\nERROR\r\n"},
        AnswerCase{"ATS256?\r", "ATS256?\r\r\nERROR\r\n"},
        AnswerCase{"ATS255=7S255?\r", "ATS255=7S255?\r\r\n007\r\n\r\nOK\r\n"},
        AnswerCase{"ATS95=44S95?\r", "ATS95=44S95?\r\r\n044\r\n\r\nOK\r\n"},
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
        AnswerCase{"ATS7=5&F\rATS7?\r", "ATS7=5&F\r\r\nOK\r\nATS7?\r\r\n050\r\n\r\nOK\r\n"},
        // A repeated A before the T still starts a line.
        AnswerCase{"AAT\r", "AAT\r\r\nOK\r\n"}, AnswerCase{"AAAA/", "AAAA/\r\nOK\r\n"},
        // Kept-only commands take their modem's range and no more.
        AnswerCase{"AT&K7\r", "AT&K7\r\r\nERROR\r\n"}, AnswerCase{"ATX5\r", "ATX5\r\r\nERROR\r\n"},
        AnswerCase{"ATL4\r", "ATL4\r\r\nERROR\r\n"},
        AnswerCase{"AT\\N8\r", "AT\\N8\r\r\nERROR\r\n"},
        AnswerCase{"AT%C4\r", "AT%C4\r\r\nERROR\r\n"},
        AnswerCase{"AT&T9\r", "AT&T9\r\r\nERROR\r\n"},
        AnswerCase{"AT\\Z\r", "AT\\Z\r\r\nERROR\r\n"}, AnswerCase{"AT%\r", "AT%\r\r\nERROR\r\n"},
        AnswerCase{"AT&W2\r", "AT&W2\r\r\nERROR\r\n"},
        AnswerCase{"AT&Y2\r", "AT&Y2\r\r\nERROR\r\n"}, AnswerCase{"ATZ2\r", "ATZ2\r\r\nERROR\r\n"},
        AnswerCase{"AT&V1\r", "AT&V1\r\r\nERROR\r\n"}, AnswerCase{"AT+\r", "AT+\r\r\nERROR\r\n"},
        AnswerCase{"AT+=1\r", "AT+=1\r\r\nERROR\r\n"},
        // Extended commands are kept and reported.
        AnswerCase{"AT+MS=V34\rAT+MS?\r",
                   "AT+MS=V34\r\r\nOK\r\nAT+MS?\r\r\n+MS: V34\r\n\r\nOK\r\n"},
        AnswerCase{"AT+FCLASS=0;+ES=3,0,2;E0\rAT+ES?\r",
                   "AT+FCLASS=0;+ES=3,0,2;E0\r\r\nOK\r\n\r\n+ES: 3,0,2\r\n\r\nOK\r\n"},
        AnswerCase{"AT+FCLASS=?\r", "AT+FCLASS=?\r\r\nOK\r\n"},
        // A dial string ending in ';' returns to command mode at once.
        AnswerCase{"ATDT5551234;\r", "ATDT5551234;\r\r\nOK\r\n"},
        AnswerCase{"ATD;\r", "ATD;\r\r\nOK\r\n"}, AnswerCase{"ATDT;\r", "ATDT;\r\r\nOK\r\n"},
        AnswerCase{"ATDTho$t;\r", "ATDTho$t;\r\r\nERROR\r\n"},
        // Stored profiles: &W stores, &Y chooses what Z loads, Z0/Z1 load one.
        AnswerCase{"ATS7=30&W1\rAT&Y1\rATS7=5\rATZ\rATS7?\r",
                   "ATS7=30&W1\r\r\nOK\r\nAT&Y1\r\r\nOK\r\nATS7=5\r\r\nOK\r\nATZ\r\r\nOK\r\n"
                   "ATS7?\r\r\n030\r\n\r\nOK\r\n"},
        AnswerCase{"ATS7=30&W1\rATZ0S7?\rATZ1\rATS7?\r",
                   "ATS7=30&W1\r\r\nOK\r\nATZ0S7?\r\r\nOK\r\nATZ1\r\r\nOK\r\n"
                   "ATS7?\r\r\n030\r\n\r\nOK\r\n"},
        AnswerCase{"ATE0&W\rATE1\rATZ\rAT\r",
                   "ATE0&W\r\r\nOK\r\n\r\nOK\r\nATZ\r\r\nOK\r\n\r\nOK\r\n"},
        // X0: CONNECT without its speed; ATA answers nothing here but is
        // the modem's to answer.
        AnswerCase{"ATX0\rATX4\r", "ATX0\r\r\nOK\r\nATX4\r\r\nOK\r\n"}));

// The init strings users and boards send, with commands that mean nothing
// without a telephone line: each is accepted with OK.
class InitStrings : public ::testing::TestWithParam<const char*> {};

TEST_P(InitStrings, AreAnsweredWithOk) {
  std::string line = std::string(GetParam()) + "\r";
  // The expected text holds the echo even for the string with E0, because echo changes only after
  // its line. A string that ended with Q1 or V0 in force could not pass here, as its OK would be
  // missing or numeric.
  EXPECT_EQ(type(line).out, line + "\r\nOK\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitStrings,
    ::testing::Values(
        "AT&W", "AT&W0", "AT&W1", "AT&K0", "AT&K3", "AT&S0", "AT&T0", "AT&Q5", "AT&Y0", "AT&F1",
        "AT\\N3", "AT%C0", "ATB0", "ATN1", "ATW2", "ATL1", "ATM0", "ATT", "ATP", "ATS95=44",
        "AT+MS=V34", "AT&F&C1&D2&K3", "AT&FE0V1Q0X4&C1&D2S0=0S7=60&K3\\N3%C1M1L2+FCLASS=0",
        "ATZ&F1X4&C1&D2&B1&H1&R2&A3&M4&N0", "AT&C1&D2&K3&Q5\\N3%C1%E1\\Q3\\V1",
        "AT S0=1 S11=50 &G0 &J0 &L0 &P0 &X0 \\A3 \\C0 \\G0 \\J0 \\K5 \\T0 \\X0 Y0 C1 F1",
        "ATE1Q0V1X4;+FCLASS=0"));

TEST(CommandInterpreter, KeptCommandsAreStoredAndListedByAmpersandV) {
  CommandInterpreter modem;
  Typed t = type("ATL3&K0\\N2%C0S95=44+MS=V34\r", modem);
  ASSERT_EQ(t.out.substr(t.out.size() - 6), "\r\nOK\r\n");
  // The listing is checked for what was just typed and also for values never touched, such as X4
  // and S07:050, so it has to show more than the changes.
  std::string listing = type("AT&V\r", modem).out;
  for (const char* want :
       {"ACTIVE PROFILE:", "L3", "&K0", "\\N2", "%C0", "S95:044", "+MS=V34", "X4", "&C1", "&D2",
        "S07:050", "STORED PROFILE 0:", "STORED PROFILE 1:", "\r\nOK\r\n"}) {
    EXPECT_NE(listing.find(want), std::string::npos) << want << " missing from\n" << listing;
  }
  // The stored profiles still hold the factory settings.
  size_t stored = listing.find("STORED PROFILE 0:");
  // The search starts at the stored part because the active profile above it does list &K0.
  EXPECT_EQ(listing.find("&K0", stored), std::string::npos) << listing;
  EXPECT_NE(listing.find("&K3", stored), std::string::npos) << listing;
  // Stored with &W, they come back with Z after a change.
  type("AT&W0\rAT&K4\rATZ\r", modem);
  EXPECT_EQ(modem.settings().options[0], modem.memory().profiles[0].options[0]);
  // &W0 saved the active settings with &K0, &K4 changed them, and Z replaced them with the saved
  // profile; comparing whole settings also covers what has no check of its own.
  EXPECT_EQ(modem.settings(), modem.memory().profiles[0]);
  EXPECT_EQ(modem.settings().s[95], 44);
}

TEST(CommandInterpreter, AnOverlongLineIsAnErrorAndTheNextLineWorks) {
  // This line is echoed to its last character; the error comes once, with the carriage return, and
  // nothing of the line is left to disturb the next.
  std::string line = "AT" + std::string(5000, 'E') + "\r";
  CommandInterpreter modem;
  Typed first = type(line, modem);
  EXPECT_EQ(first.out, line + "\r\nERROR\r\n");
  EXPECT_EQ(type("ATS0=1\r", modem).out, "ATS0=1\r\r\nOK\r\n");
  EXPECT_EQ(modem.settings().s[0], 1);
  // The longest line that fits is still a command; one more character is
  // too many.
  std::string longest = "AT" + std::string(kMaxCommandLine - 4, ' ') + "S0=0\r";
  // Between AT and the carriage return stand kMaxCommandLine - 4 spaces and the 4 characters of
  // S0=0, exactly kMaxCommandLine together; spaces count although they mean nothing.
  EXPECT_EQ(type(longest, modem).out, longest + "\r\nOK\r\n");
  std::string one_over = "AT" + std::string(kMaxCommandLine - 3, ' ') + "S0=0\r";
  EXPECT_EQ(type(one_over, modem).out, one_over + "\r\nERROR\r\n");
}

TEST(CommandInterpreter, CommandsBeforeAnErrorTakeEffect) {
  Typed t = type("ATS0=3S7=20J S12=1\r");
  // The line is carried out from left to right and stops at the unknown J. Nothing is taken back,
  // so S0 and S7 keep their new values, while S12=1 is never reached and the register stays at 50.
  EXPECT_EQ(t.settings.s[0], 3);
  EXPECT_EQ(t.settings.s[7], 20);
  EXPECT_EQ(t.settings.s[12], 50);
}

TEST(CommandInterpreter, SettingsFromCommands) {
  Typed t = type("AT&C0&D0 S2=43 S12=10 Q1\r");
  EXPECT_EQ(t.settings.carrier, 0);
  EXPECT_EQ(t.settings.dtr, 0);
  // S12 counts in fiftieths of a second: 10 * 20 ms = 200 ms.
  EXPECT_EQ(t.settings.guard_ms(), 200);
  EXPECT_TRUE(t.settings.quiet);
}

TEST(CommandInterpreter, ActionsGoToTheModemWithoutAResult) {
  Typed dial = type("ATS0=1DT example.org:2323\r");
  // S0=1 runs first and D takes the rest of the line. Just the echo comes out, since whether the
  // call succeeds is not known yet.
  EXPECT_EQ(dial.out, "ATS0=1DT example.org:2323\r");
  EXPECT_EQ(dial.modem_steps, 1);
  EXPECT_EQ(dial.last.action, CommandOutcome::Action::dial);
  // D is gone and so is the space, but the T stays, the form in which parse_dial_string() is given
  // its text.
  EXPECT_EQ(dial.last.dial, "Texample.org:2323");
  EXPECT_EQ(dial.settings.s[0], 1);

  Typed answer = type("ATA\r");
  EXPECT_EQ(answer.last.action, CommandOutcome::Action::answer);
  EXPECT_EQ(type("ATO\r").last.action, CommandOutcome::Action::online);

  Typed hang = type("ATH0\r");
  // H is both answered and passed on: the OK is already in the output when the outcome tells the
  // modem to hang up.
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
  // Phone digits, host, port and telnet mode; compared only when ok is true.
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
  // In numeric form the code for connect depends on the speed: 300 gives 1, 1200 gives 5, 2400
  // gives 10 and 9600 gives 12. The other results pass 0 because they have no speed to report.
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

// What each result set (X0 ... X4) makes of the results that not every set
// has.
TEST(Results, ResultSets) {
  struct Row {
    HayesResult result;
    // Indexed by the X number. The sets do not simply grow: NO DIALTONE appears at X2 and X4 but
    // is NO CARRIER at X3, while BUSY and NO ANSWER start at X3.
    const char* by_set[5];
  } rows[] = {
      {HayesResult::connect,
       {"CONNECT", "CONNECT 2400", "CONNECT 2400", "CONNECT 2400", "CONNECT 2400"}},
      {HayesResult::busy, {"NO CARRIER", "NO CARRIER", "NO CARRIER", "BUSY", "BUSY"}},
      {HayesResult::no_answer,
       {"NO CARRIER", "NO CARRIER", "NO CARRIER", "NO ANSWER", "NO ANSWER"}},
      {HayesResult::no_dialtone,
       {"NO CARRIER", "NO CARRIER", "NO DIALTONE", "NO CARRIER", "NO DIALTONE"}},
      {HayesResult::ring, {"RING", "RING", "RING", "RING", "RING"}},
      {HayesResult::no_carrier,
       {"NO CARRIER", "NO CARRIER", "NO CARRIER", "NO CARRIER", "NO CARRIER"}},
  };
  for (const Row& row : rows) {
    for (int set = 0; set <= 4; ++set) {
      HayesSettings s;
      s.results = set;
      EXPECT_EQ(format_result(row.result, s, 2400), std::string("\r\n") + row.by_set[set] + "\r\n")
          << "X" << set;
    }
  }
  HayesSettings numeric;
  numeric.verbal = false;
  numeric.results = 0;
  // The result set also decides the number: under X0, connect at 2400 falls back from 10 to 1, and
  // busy from 7 to 3, the code of NO CARRIER.
  EXPECT_EQ(format_result(HayesResult::connect, numeric, 2400), "1\r");
  EXPECT_EQ(format_result(HayesResult::busy, numeric, 2400), "3\r");
  // The command sets it.
  EXPECT_EQ(type("ATX0\r").settings.results, 0);
  EXPECT_EQ(type("ATX3\r").settings.results, 3);
  EXPECT_EQ(HayesSettings{}.results, 4);
}

TEST(CommandInterpreter, ExtendedCommandsAreKeptUpToALimit) {
  CommandInterpreter modem;
  for (size_t i = 0; i < kMaxExtended; ++i) {
    std::string line = "AT+X" + std::to_string(i) + "=1\r";
    ASSERT_EQ(type(line, modem).out, line + "\r\nOK\r\n");
  }
  // The store is full with X0 up to X followed by kMaxExtended - 1, so a new name is refused; a
  // name already there takes no further room and may change.
  EXPECT_EQ(type("AT+TOOMANY=1\r", modem).out, "AT+TOOMANY=1\r\r\nERROR\r\n");
  EXPECT_EQ(type("AT+X0=2\r", modem).out, "AT+X0=2\r\r\nOK\r\n");  // a kept one changes
  EXPECT_EQ(modem.settings().extended.size(), kMaxExtended);
  EXPECT_EQ(modem.settings().extended.at("X0"), "2");
}

TEST(CommandInterpreter, DialWithSemicolonAsksNothingOfTheLine) {
  Typed t = type("ATDTbbs.example.org;\r");
  // Without the semicolon the same text is a dial action; with it the interpreter answers OK by
  // itself and no outcome reaches the modem.
  EXPECT_EQ(t.modem_steps, 0);
  EXPECT_EQ(t.out, "ATDTbbs.example.org;\r\r\nOK\r\n");
}

}  // namespace
}  // namespace korvex::host
