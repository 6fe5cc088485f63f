#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/voice/secure_rig.h"
#include "voice/key_stream.h"
#include "voice/secure_steps.h"
#include "voice/secure_voice.h"
#include "voice/voice_rates.h"

namespace korvex::voice {
namespace {

const std::string kRequest = "\x1b[0V \x1b[1;80V";
const std::string kEnd = "\x1b[3V";

std::vector<uint8_t> counting_bytes(uint8_t first, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(uint8_t(first + i * 7));
  return bytes;
}

// The end of every request: the end message on row 1, half-duplex typing,
// no voice session, nothing chosen any more, no key file left.
void expect_the_end(SecureRig& rig) {
  EXPECT_EQ(rig.row(1), kSecureEndMessage);
  EXPECT_EQ(rig.HalfDuplex, -1);
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_EQ(rig.state.SecureChoice, 0);
  EXPECT_FALSE(rig.fm.dir.exists(kSessionKeyFile));
  EXPECT_FALSE(rig.fm.dir.exists(kUnsealedKeyFile));
}

TEST(SecureRequest, NothingChosenDoesNothing) {
  SecureRig rig;
  secure_request(rig.secure);
  EXPECT_EQ(rig.sent(), "");
  EXPECT_EQ(rig.row(1), "");
  EXPECT_EQ(rig.HalfDuplex, 0);
}

TEST(SecureRequest, APublicKeyIsWrappedSentAndHandedToQz7) {
  SecureRig rig;
  rig.state.SecureChoice = 2;
  rig.state.KeySize = 128;
  const std::vector<uint8_t> key = counting_bytes(0x11, 31);
  rig.fm.random.queue(key);
  rig.programs.leave(kSealCommand, [](const std::string& plain) { return sealed(plain, 128); });
  rig.peer_sends_at(300, "\x1b[1;76V");
  rig.peer_sends_at(2000, "GO");
  rig.seeds.PoolIndex() = 7;
  for (int slot = 1; slot <= 63; ++slot) rig.seeds.set_SeedPool(slot, int16_t(slot));
  const ui::SeedRecord pool_before = rig.seeds;
  rig.at(6, 9);

  secure_request(rig.secure);

  ASSERT_EQ(rig.programs.commands(), (std::vector<std::string>{"KSEAL.EXE", "QZ7"}));
  // KSEAL got the key's position and the session key from the random source.
  const std::string plain = std::string(1, '\x02') + std::string(key.begin(), key.end());
  EXPECT_EQ(rig.programs.runs[0].key_file, plain);
  EXPECT_EQ(rig.programs.runs[0].key_file_mode, 0600);
  // The wrapped block went out after ESC [ 4 V, then the end of voice.
  EXPECT_EQ(rig.sent(), kRequest + "\x1b[4V" + sealed(plain, 128) + kEnd);
  // QZ7 found its parameter file: the line, the card, the rate agreed, the
  // key's stream, the volume step, the calling side's letter.
  const std::string& parameters = rig.programs.runs[1].key_file;
  const std::vector<std::string> lines = SecureRig::lines_of(parameters);
  ASSERT_EQ(lines.size(), 104u);
  EXPECT_EQ(lines[0], "3F8");
  EXPECT_EQ(lines[1], "4");
  EXPECT_EQ(lines[2], "220");
  EXPECT_EQ(lines[3], "7600");
  EXPECT_EQ(SecureRig::stream_of(parameters), SecureRig::stream_of_key(key));
  EXPECT_EQ(lines[102], "3");
  EXPECT_EQ(lines[103], "O");
  EXPECT_EQ(rig.programs.runs[1].key_file_mode, 0600);
  // The seed pool was fed once and stirred.
  EXPECT_EQ(rig.seeds.PoolIndex(), 9);
  EXPECT_NE(rig.seeds.words, pool_before.words);
  expect_the_end(rig);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(6, 9));
}

TEST(SecureRequest, APassPhraseSendsPAndIsForgotten) {
  SecureRig rig;
  rig.state.SecureChoice = kPassPhraseChoice;
  rig.state.SecurePhrase = "open sesame";
  rig.peer_sends_at(300, "\x1b[1;80V");
  rig.peer_sends_at(500, "GO");
  secure_request(rig.secure);
  EXPECT_EQ(rig.programs.commands(), std::vector<std::string>{"QZ7"});
  EXPECT_EQ(rig.sent(), kRequest + "\x1b[4VP" + kEnd);
  EXPECT_EQ(SecureRig::stream_of(rig.programs.runs[0].key_file),
            SecureRig::stream_of_key(phrase_key("open sesame")));
  EXPECT_EQ(rig.state.SecurePhrase, "");
  EXPECT_EQ(rig.fm.random.calls, 0);
  expect_the_end(rig);
}

TEST(SecureRequest, NoRateOfferIn10SecondsMakesAndSendsNoKey) {
  SecureRig rig;
  rig.state.SecureChoice = 1;
  rig.state.KeySize = 64;
  const int64_t start = rig.fm.clock.monotonic_ms();
  secure_request(rig.secure);
  const int64_t waited = rig.fm.clock.monotonic_ms() - start;
  EXPECT_GE(waited, kRateOfferWaitMs);
  EXPECT_LT(waited, kRateOfferWaitMs + 1000);
  EXPECT_EQ(rig.sent(), kRequest);
  EXPECT_TRUE(rig.programs.runs.empty());
  EXPECT_EQ(rig.fm.random.calls, 0);
  expect_the_end(rig);
}

TEST(SecureRequest, NoGoIn40SecondsStillRunsQz7) {
  SecureRig rig;
  rig.state.SecureChoice = kPassPhraseChoice;
  rig.state.SecurePhrase = "x";
  rig.peer_sends_at(300, "\x1b[1;80V");
  const int64_t start = rig.fm.clock.monotonic_ms();
  int64_t qz7_at = -1;
  rig.programs.actions[kSecureVoiceCommand] = [&] { qz7_at = rig.fm.clock.monotonic_ms(); };
  secure_request(rig.secure);
  EXPECT_GE(qz7_at - start, 300 + kGoWaitMs);
  EXPECT_LT(qz7_at - start, 300 + kGoWaitMs + 1000);
  EXPECT_EQ(rig.programs.commands(), std::vector<std::string>{"QZ7"});
  expect_the_end(rig);
}

// Keys typed while the request waits are not the programs': QZ7 starts
// with an empty keyboard, and its messages come below the one on row 1.
TEST(SecureRequest, ProgramsStartWithAnEmptyKeyboard) {
  SecureRig rig;
  rig.state.SecureChoice = 1;
  rig.state.KeySize = 64;
  bool keys_waiting_at_kseal = true;
  drivers::CursorWord cursor_at_kseal = 0;
  rig.programs.actions[kSealCommand] = [&] {
    keys_waiting_at_kseal = rig.fm.machine.keyboard.key_waiting();
    cursor_at_kseal = rig.screen.CursorPos;
  };
  rig.peer_sends_at(300, "\x1b[1;80V");
  rig.fm.host.key("\x1b", 0);
  rig.fm.host.key("x", 500);  // after the message that no key went out
  secure_request(rig.secure);
  EXPECT_FALSE(keys_waiting_at_kseal);
  EXPECT_EQ(cursor_at_kseal, rig.cursor_at(3, 1));
}

// The "GO" of an earlier call still ends the history: only a new one counts.
TEST(SecureRequest, AnEarlierGoDoesNotEndTheWait) {
  SecureRig rig;
  rig.t.state.ReceiveHistory.append("xGO");
  rig.state.SecureChoice = kPassPhraseChoice;
  rig.state.SecurePhrase = "x";
  rig.peer_sends_at(300, "\x1b[1;80V");
  rig.peer_sends_at(5000, "GO");
  const int64_t start = rig.fm.clock.monotonic_ms();
  int64_t qz7_at = -1;
  rig.programs.actions[kSecureVoiceCommand] = [&] { qz7_at = rig.fm.clock.monotonic_ms(); };
  secure_request(rig.secure);
  EXPECT_GE(qz7_at - start, 5300);
  EXPECT_LT(qz7_at - start, 6300);
}

// Whatever KSEAL leaves that is not a wrapped block of the key's size is
// never sent: the user is told, the peer's voice session is ended, and
// nothing else happens.
TEST(SecureRequest, WithoutAWrappedBlockNoKeyGoesOut) {
  struct Case {
    const char* what;
    std::function<void(FakePrograms&)> kseal;
  };
  const Case cases[] = {
      {"the plain key left", [](FakePrograms&) {}},
      {"emptied",
       [](FakePrograms& p) { p.leave(kSealCommand, [](const std::string&) { return ""; }); }},
      {"deleted",
       [](FakePrograms& p) {
         p.actions[kSealCommand] = [&p] { std::remove((p.dir.path() + "/S.KEY").c_str()); };
       }},
      {"a block of another size",
       [](FakePrograms& p) {
         p.leave(kSealCommand, [](const std::string& plain) { return sealed(plain, 64); });
       }},
      {"the right length with a wrong first byte",
       [](FakePrograms& p) {
         p.leave(kSealCommand, [](const std::string& plain) {
           std::string block = sealed(plain, 128);
           block[0] = 31;
           return block;
         });
       }},
      {"could not be run", [](FakePrograms& p) { p.cannot_run.insert(kSealCommand); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SecureRig rig;
    rig.state.SecureChoice = 1;
    rig.state.KeySize = 128;
    c.kseal(rig.programs);
    rig.peer_sends_at(300, "\x1b[1;80V");
    std::string shown;
    rig.fm.host.then(500, [&](machine::Machine&) { shown = rig.row(12); });
    rig.fm.host.key("x", 100);
    secure_request(rig.secure);
    EXPECT_EQ(shown, "The key could not be wrapped: no key was sent.");
    EXPECT_EQ(rig.programs.commands(), std::vector<std::string>{"KSEAL.EXE"});
    EXPECT_EQ(rig.sent(), kRequest + kEnd);
    expect_the_end(rig);
  }
}

// The peer's own secure request, arriving while ours waits for the rate
// offer or for "GO" (both sides pressed Alt-S, or a far side that is up to
// something), does not run the called side inside ours: our S.KEY stays for
// our QZ7, which runs once, and no "GO" goes out.
TEST(SecureRequest, APeerRequestInOurWaitsIsNotTaken) {
  for (const int64_t at : {int64_t(100), int64_t(1000)}) {
    SCOPED_TRACE(at);
    SecureRig rig;
    rig.state.SecureChoice = kPassPhraseChoice;
    rig.state.SecurePhrase = "open sesame";
    rig.fm.host.type("other\r");
    rig.peer_sends_at(at, "\x1b[4VP");
    rig.peer_sends_at(300, "\x1b[1;80V");
    rig.peer_sends_at(2000, "GO");
    secure_request(rig.secure);
    EXPECT_EQ(rig.programs.commands(), std::vector<std::string>{"QZ7"});
    EXPECT_EQ(SecureRig::lines_of(rig.programs.runs[0].key_file).back(), "O");
    EXPECT_EQ(rig.sent(), kRequest + "\x1b[4VP" + kEnd);
    expect_the_end(rig);
  }
}

}  // namespace
}  // namespace korvex::voice
