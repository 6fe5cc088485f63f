/*
 * Checks how two sides agree on a sample rate and how a voice session opens and closes. Alt+V is a
 * direct method call, while the peer's ESC [ n V commands are pushed through the fake line, so
 * that the terminal parses them and calls the voice sessions. Results are read from the rig's
 * VoiceMode (0 idle, -1 in a session) and ActiveSampleRate, from row 1 of the screen and from the
 * bytes sent. Offers carry the rate in hundreds.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "unit/voice/voice_rig.h"
#include "voice/voice_rates.h"

namespace korvex::voice {
namespace {

constexpr uint8_t kBrightAttr = 7 ^ 8;

struct DivisorCase {
  int rate;
  uint16_t divisor;
};

// The quotient is cut, not rounded: 1193000 / 7600 is 156.97 and gives 156. Rates outside 3000 to
// 20000 are moved to the nearer limit first, so 0 never becomes a divisor and -5 gives the 397 of
// 3000.
TEST(VoiceRates, TheDivisorIs1193000OverTheRateKeptInRange) {
  const DivisorCase cases[] = {
      {8000, 149},
      {7600, 156},
      {10000, 119},
      {3000, 397},
      {20000, 59},
      // A configuration file can hold anything: the rate is kept in range.
      {0, 397},
      {-5, 397},
      {2999, 397},
      {32767, 59},
  };
  for (const DivisorCase& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(timer_divisor(c.rate), c.divisor);
  }
}

// A requester at one rate, a responder at another: the request, the
// answer, and the rate each side ends at.
struct TwoSidesCase {
  int16_t requester_rate;
  int16_t responder_rate;
  const char* request_r;
  const char* answer_r;
  int16_t requester_ends;
  int16_t responder_ends;
};

class TwoSides : public ::testing::TestWithParam<TwoSidesCase> {};

// The responder gets the request and the offer behind it in one push. It answers ESC [ 0 V with
// its own rate before it reads the offer, which is why the pair 7600 and 8000 answers 80 although
// the responder ends at 7600.
TEST_P(TwoSides, BothEndAtTheLowerRateRoundedDownByTheOffer) {
  const TwoSidesCase& c = GetParam();
  VoiceRig a, b;
  a.ActiveSampleRate = c.requester_rate;
  b.ActiveSampleRate = c.responder_rate;

  a.voice.voice_request_or_end();
  const std::string request = a.take_sent();
  EXPECT_EQ(request, std::string("\x1b[0V \x1b[1;") + c.request_r + "V");
  EXPECT_EQ(b.push(request), " ");  // the space after ESC [ 0 V is an ordinary character
  const std::string answer = b.take_sent();
  EXPECT_EQ(answer, std::string("\x1b[1;") + c.answer_r + "V");
  a.push(answer);
  // An offer is not answered with another offer; otherwise the two sides would keep replying to
  // each other.
  EXPECT_EQ(a.take_sent(), "");
  EXPECT_EQ(b.take_sent(), "");

  EXPECT_EQ(a.ActiveSampleRate, c.requester_ends);
  EXPECT_EQ(b.ActiveSampleRate, c.responder_ends);
  EXPECT_EQ(a.VoiceMode, -1);
  EXPECT_EQ(b.VoiceMode, -1);
  EXPECT_EQ(a.row(1), "Rate Established at " + std::to_string(c.requester_ends) + ".");
  EXPECT_EQ(b.row(1), "Rate Established at " + std::to_string(c.responder_ends) + ".");
  // The cursor is where the terminal had it, after the space on B.
  EXPECT_EQ(a.screen.CursorPos, a.cursor_at(10, 20));
  EXPECT_EQ(b.screen.CursorPos, b.cursor_at(10, 21));
  EXPECT_EQ(b.tb.cursor_get(), b.cursor_at(10, 21));
}

INSTANTIATE_TEST_SUITE_P(Rates, TwoSides,
                         ::testing::Values(TwoSidesCase{8000, 7600, "80", "76", 7600, 7600},
                                           TwoSidesCase{7600, 8000, "76", "80", 7600, 7600},
                                           // 8050 is offered as 80: the other side can end at
                                           // 8000 while this one stays at 8050.
                                           TwoSidesCase{8050, 9000, "80", "90", 8050, 8000},
                                           TwoSidesCase{20000, 3000, "200", "30", 3000, 3000}),
                         [](const auto& info) {
                           return std::to_string(info.param.requester_rate) + "And" +
                                  std::to_string(info.param.responder_rate);
                         });

// One offer from the peer and what it leaves.
struct OfferCase {
  const char* name;
  const char* bytes;
  int16_t mode_before;
  bool accepted;
  int16_t rate_after;  // from 8000
};

class Offers : public ::testing::TestWithParam<OfferCase> {};

// The rig starts at 8000 and an accepted offer leaves the lower of the two rates: 30 gives 3000,
// while 250 means 25000 and leaves 8000. A missing parameter is refused like 0.
TEST_P(Offers, OffersBelow3000AreRefusedAndTheSessionStaysAsItWas) {
  const OfferCase& c = GetParam();
  VoiceRig rig;
  rig.VoiceMode = c.mode_before;
  rig.at(4, 9);
  rig.push(c.bytes);
  EXPECT_EQ(rig.ActiveSampleRate, c.rate_after);
  EXPECT_EQ(rig.VoiceMode, c.accepted ? -1 : c.mode_before);
  if (c.accepted) {
    EXPECT_EQ(rig.row(1), "Rate Established at " + std::to_string(c.rate_after) + ".");
  } else {
    EXPECT_NE(rig.row(1).find(" refused: "), std::string::npos) << rig.row(1);
  }
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(4, 9));
  EXPECT_EQ(rig.sent(), "");
}

// 99999 keeps its low 8 bits, 99999 - 390 * 256 = 159, so it counts as an offer of 15900, which is
// accepted and leaves the lower 8000.
INSTANTIATE_TEST_SUITE_P(Peer, Offers,
                         ::testing::Values(OfferCase{"Zero", "\x1b[1;0V", 0, false, 8000},
                                           OfferCase{"Missing", "\x1b[1V", 0, false, 8000},
                                           OfferCase{"Below3000", "\x1b[1;29V", 0, false, 8000},
                                           OfferCase{"BelowInASession", "\x1b[1;29V", -1, false,
                                                     8000},
                                           OfferCase{"Lowest", "\x1b[1;30V", 0, true, 3000},
                                           OfferCase{"AboveTheRange", "\x1b[1;250V", 0, true, 8000},
                                           // Parameters are read in 8 bits: 99999 arrives as 159.
                                           OfferCase{"Huge", "\x1b[1;99999V", 0, true, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceOffers, TheRefusalNamesTheRateOffered) {
  VoiceRig rig;
  rig.push("\x1b[1;29V");
  EXPECT_EQ(rig.row(1), "Rate offer of 2900 refused: 3000 - 20000 is acceptable.");
}

// Calls the method directly because the terminal's 8-bit parameters could not carry most of these
// values. 21474837 * 100 is 2147483700, just past INT_MAX, so a plain int product would overflow;
// 201 is the first offer above the 20000 limit.
TEST(VoiceOffers, AnyNumberAnInterpreterCouldPassKeepsTheRateInRange) {
  for (int p2 : {INT_MAX, INT_MIN, -1, 21474837, 200, 201}) {
    SCOPED_TRACE(p2);
    VoiceRig rig;
    rig.voice.voice_accept_rate(1, p2, 1, 1);
    EXPECT_GE(rig.ActiveSampleRate, kMinSampleRate);
    EXPECT_LE(rig.ActiveSampleRate, kMaxSampleRate);
    // Comparing with 0 is enough because the positive values in the list are all above 30, the
    // lowest accepted offer.
    EXPECT_EQ(rig.VoiceMode, p2 > 0 ? -1 : 0);
  }
}

// The fake line stays open with its carrier up, so only port_open can stop the call. Mode -1 is
// tried too, since a closed port must not end a session either.
TEST(VoiceRequest, AltVWithThePortClosedDoesNothing) {
  for (int16_t mode : {int16_t(0), int16_t(-1)}) {
    VoiceRig rig;
    rig.VoiceMode = mode;
    rig.port_open = 0;  // the flag decides, not the driver
    rig.voice.voice_request_or_end();
    EXPECT_EQ(rig.sent(), "");
    EXPECT_EQ(rig.row(1), "");
    EXPECT_EQ(rig.VoiceMode, mode);
  }
}

// The call has gone: a modem in command state would echo the request, and
// this side would take it for the peer's answer.
TEST(VoiceRequest, AltVWithoutACarrierSaysSoAndDoesNothing) {
  for (int16_t mode : {int16_t(0), int16_t(-1)}) {
    SCOPED_TRACE(mode);
    VoiceRig rig;
    rig.VoiceMode = mode;
    rig.line.msr = machine::kMsrDsr | machine::kMsrCts;
    rig.voice.voice_request_or_end();
    EXPECT_EQ(rig.sent(), "");
    EXPECT_EQ(rig.row(1), "No carrier: voice needs a connected call.");
    EXPECT_EQ(rig.row_attr(1), 7);
    EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(10, 20));
    EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(10, 20));
    EXPECT_EQ(rig.VoiceMode, mode);
  }
}

// One method does both jobs, chosen by VoiceMode. A request alone does not open the session, so
// the offer pushed in the middle is what makes the second call end a session instead of sending
// another request.
TEST(VoiceRequest, AltVRequestsThenEndsTheSession) {
  VoiceRig rig;
  rig.voice.voice_request_or_end();
  EXPECT_EQ(rig.take_sent(), "\x1b[0V \x1b[1;80V");
  EXPECT_EQ(rig.row(1), "Request For Voice Transmission Sent!");
  EXPECT_EQ(rig.row_attr(1), kBrightAttr);
  EXPECT_EQ(rig.screen.TextAttr, 7);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(10, 20));
  EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(10, 20));
  EXPECT_EQ(rig.VoiceMode, 0);  // until the peer's offer comes

  rig.push("\x1b[1;76V");
  EXPECT_EQ(rig.VoiceMode, -1);
  EXPECT_EQ(rig.ActiveSampleRate, 7600);

  // A new position, so that a cursor restored from the first call would show up as wrong.
  rig.at(12, 3);
  rig.voice.voice_request_or_end();
  EXPECT_EQ(rig.take_sent(), "\x1b[3V");
  EXPECT_EQ(rig.row(1), "Voice Mode Ended.");
  EXPECT_EQ(rig.row_attr(1), 7);
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(12, 3));
  EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(12, 3));
}

TEST(VoicePeer, AnsweringARequestOffersThisSidesRateBrightly) {
  VoiceRig rig;
  // 10050 is offered as 100, yet this side stays at 10050: answering a request changes neither the
  // rate nor the mode, which wait for the peer's offer.
  rig.ActiveSampleRate = 10050;
  rig.at(6, 30);
  rig.push("\x1b[0V");
  EXPECT_EQ(rig.sent(), "\x1b[1;100V");
  EXPECT_EQ(rig.row(1), "Voice transmisson request recognized! Confirming Speed...");
  EXPECT_EQ(rig.row_attr(1), kBrightAttr);
  EXPECT_EQ(rig.screen.TextAttr, 7);
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_EQ(rig.ActiveSampleRate, 10050);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(6, 30));
}

TEST(VoicePeer, TheEndCommandEndsTheSession) {
  VoiceRig rig;
  rig.established();
  rig.at(5, 7);
  rig.push("\x1b[3V");
  EXPECT_EQ(rig.row(1), "Voice end command received!");
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(5, 7));
  EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(5, 7));
  // No end command goes back, so two sides cannot bounce it between them.
  EXPECT_EQ(rig.sent(), "");
}

// The secure request is the secure hand-off's (secure_receive_test.cpp);
// voice sessions with none attached leave it alone.
TEST(VoicePeer, WithoutSecureVoiceAttachedTheSecureRequestIsIgnored) {
  VoiceRig rig;
  rig.established();
  const int64_t start = rig.fm.clock.monotonic_ms();
  rig.push("\x1b[4V");
  EXPECT_EQ(rig.row(1), "");
  EXPECT_EQ(rig.VoiceMode, -1);
  EXPECT_EQ(rig.sent(), "");
  EXPECT_EQ(rig.fm.clock.monotonic_ms(), start);
}

// VoiceMode is 0 in a new rig, so the turn must return before it sends the command, writes a
// message, starts the card or waits.
TEST(VoiceTalk, AltTWithoutASessionDoesNothing) {
  VoiceRig rig;
  const int64_t start = rig.fm.clock.monotonic_ms();
  rig.voice.voice_talk_turn();
  EXPECT_EQ(rig.sent(), "");
  EXPECT_EQ(rig.row(1), "");
  EXPECT_TRUE(rig.card.starts.empty());
  EXPECT_EQ(rig.fm.clock.monotonic_ms(), start);
}

}  // namespace
}  // namespace korvex::voice
