/*
 * Runs a table of opening bytes through guess_telnet(), which tells a telnet peer from a raw one
 * or says that it needs more bytes.
 */
#include "host/lines/telnet_detect.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex::host {
namespace {

using namespace telnet;

struct GuessCase {
  const char* name;
  std::vector<uint8_t> first;
  TelnetGuess guess;
};

class Guesses : public ::testing::TestWithParam<GuessCase> {};

TEST_P(Guesses, FromTheFirstBytes) {
  const GuessCase& c = GetParam();
  // The "nothing yet" case passes a size of 0, and data() of an empty vector may be null, so the
  // function must not read then.
  EXPECT_EQ(guess_telnet(c.first.data(), c.first.size()), c.guess) << c.name;
}

// IAC with WILL, WONT, DO or DONT settles on telnet before the option arrives, as the two-byte
// WONT case shows. IAC SB has to wait for its option, because kCallProgress there means raw while
// 24 means telnet. Other bytes after IAC count as raw.
INSTANTIATE_TEST_SUITE_P(
    Table, Guesses,
    ::testing::Values(GuessCase{"nothing yet", {}, TelnetGuess::undecided},
                      GuessCase{"lone IAC", {kIac}, TelnetGuess::undecided},
                      GuessCase{"IAC SB without option", {kIac, kSb}, TelnetGuess::undecided},
                      GuessCase{"text", {'W', 'e', 'l'}, TelnetGuess::raw},
                      GuessCase{"NUL", {0}, TelnetGuess::raw},
                      GuessCase{"IAC WILL", {kIac, kWill, kEcho}, TelnetGuess::telnet},
                      GuessCase{"IAC WONT", {kIac, kWont}, TelnetGuess::telnet},
                      GuessCase{"IAC DO", {kIac, kDo, kSga}, TelnetGuess::telnet},
                      GuessCase{"IAC DONT", {kIac, kDont, 0}, TelnetGuess::telnet},
                      GuessCase{"IAC SB of an option", {kIac, kSb, 24}, TelnetGuess::telnet},
                      // An echo of this modem's own call-progress signal is no telnet.
                      GuessCase{
                          "own signal back", {kIac, kSb, kCallProgress, 'R'}, TelnetGuess::raw},
                      GuessCase{"doubled IAC is data", {kIac, kIac}, TelnetGuess::raw},
                      GuessCase{"IAC NOP", {kIac, 241}, TelnetGuess::raw},
                      GuessCase{"IAC GA", {kIac, kGa}, TelnetGuess::raw}));

}  // namespace
}  // namespace korvex::host
