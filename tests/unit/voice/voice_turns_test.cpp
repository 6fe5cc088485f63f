/*
 * Runs whole listening and talking turns on the fake machine and compares what the card played,
 * what went down the line, the messages and the time taken. A turn blocks: push() with ESC [ 2 V,
 * or voice_talk_turn(), returns only when the turn is over. Keys, carrier loss and late bytes are
 * therefore scheduled beforehand, by host time or in the card's on_tick hook, and messages that
 * get overwritten are copied inside such hooks. The turns need VoiceMode at -1, which
 * established() sets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/voice_codec.h"
#include "unit/voice/voice_rig.h"
#include "voice/voice_rates.h"

namespace korvex::voice {
namespace {

constexpr uint8_t kBrightAttr = 7 ^ 8;
// Ticks the signal tone takes before the voice starts. Hooks add a position in the voice to it, at
// 8 ticks for each coded byte.
constexpr int64_t kToneTicks = 5168;

// 73 is odd, so the values repeat only after 256 bytes (11, 84, 157, 230, 47 and so on), which
// makes a lost or shifted byte visible.
std::vector<uint8_t> pattern_bytes(size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(uint8_t(i * 73 + 11));
  return bytes;
}

// 251 is prime, so the samples take each value from 0 to 250 once before they repeat: 0, 37, 74 up
// to 222, then 259 % 251 = 8.
std::vector<uint8_t> pattern_samples(size_t count) {
  std::vector<uint8_t> samples;
  for (size_t i = 0; i < count; ++i) samples.push_back(uint8_t((i * 37) % 251));
  return samples;
}

// The tone at raw levels, then the levels of the packed bytes from `level`.
std::vector<uint8_t> tone_then(const std::vector<uint8_t>& bytes, uint8_t level, uint8_t step) {
  std::vector<uint8_t> levels = drivers::signal_tone();
  const std::vector<uint8_t> voice =
      drivers::decode_levels(bytes.data(), bytes.size(), level, step);
  levels.insert(levels.end(), voice.begin(), voice.end());
  return levels;
}

TEST(VoiceListen, TheToneThenExactlyTheBytesThatFollowedTheCommand) {
  VoiceRig rig;
  rig.established(7600);
  rig.at(7, 11);
  // 300 bytes are 2400 samples; with the tone that makes 7568 ticks, about one second at 7600. The
  // key at 3000 ms thus comes after the last sample and well before the quiet-peer limit.
  const std::vector<uint8_t> voice = pattern_bytes(300);
  std::string first_message;
  uint8_t first_attr = 0;
  rig.card.on_tick = [&](int64_t t) {
    if (t != 1) return;
    first_message = rig.row(1);
    first_attr = rig.row_attr(1);
  };
  rig.fm.host.key("x", 3000);  // the listener's key, once the stream has stopped
  EXPECT_EQ(rig.push("\x1b[2V" + bytes_text(voice)), "");

  EXPECT_EQ(rig.card.outputs, tone_then(voice, 0, 3));
  EXPECT_EQ(rig.card.starts, std::vector<uint16_t>{156});
  EXPECT_EQ(first_message, "Normal Listen Mode.");
  EXPECT_EQ(first_attr, kBrightAttr);
  EXPECT_EQ(rig.row(1), "Press alt + t to talk.");
  EXPECT_EQ(rig.row_attr(1), kBrightAttr);
  EXPECT_EQ(rig.screen.TextAttr, 7);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(7, 11));
  EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(7, 11));
  EXPECT_EQ(rig.VoiceMode, -1);
  EXPECT_FALSE(rig.sampler.sampling());
  EXPECT_FALSE(rig.fm.machine.keyboard.key_waiting());  // not acted on
  EXPECT_EQ(rig.sent(), "");                            // no flow control while listening
}

TEST(VoiceListen, OutsideASessionTheCommandIsIgnored) {
  VoiceRig rig;
  EXPECT_EQ(rig.push("\x1b[2Vab"), "ab");
  EXPECT_TRUE(rig.card.starts.empty());
  EXPECT_EQ(rig.row(1), "");
}

// SoundBase 0 means no card is set up, while present = false keeps the address but nothing answers
// there. Both close the session without a message and leave the voice bytes to the terminal.
TEST(VoiceListen, WithoutACardTheSessionEndsAndTheBytesAreText) {
  for (bool configured : {false, true}) {
    SCOPED_TRACE(configured ? "the card does not answer" : "no card configured");
    VoiceRig rig;
    rig.established();
    if (configured) {
      rig.card.present = false;
    } else {
      rig.SoundBase = 0;
    }
    EXPECT_EQ(rig.push("\x1b[2Vhello"), "hello");
    EXPECT_EQ(rig.VoiceMode, 0);
    EXPECT_TRUE(rig.card.starts.empty());
    EXPECT_TRUE(rig.card.outputs.empty());
    EXPECT_EQ(rig.screen.TextAttr, 7);
    EXPECT_EQ(rig.row(1), "");
  }
}

TEST(VoiceListen, ALostCarrierEndsTheTurnAndTheSessionWithoutAKey) {
  VoiceRig rig;
  rig.established();
  const std::vector<uint8_t> voice = pattern_bytes(200);
  rig.card.on_tick = [&](int64_t t) {
    // 800 voice ticks are 100 of the 200 bytes, so the carrier drops halfway. The rest has already
    // been received and still has to be played.
    if (t == kToneTicks + 800) rig.line.msr = 0;
  };
  rig.push("\x1b[2V" + bytes_text(voice));
  EXPECT_EQ(rig.card.outputs, tone_then(voice, 0, 3));  // what had come is played out
  EXPECT_EQ(rig.row(1), "Carrier Lost. Voice Mode Ended.");
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_FALSE(rig.sampler.sampling());
}

TEST(VoiceListen, AQuietPeerEndsTheTurnTenSecondsAfterItsLastByte) {
  VoiceRig rig;
  rig.established();
  const std::vector<uint8_t> voice = pattern_bytes(100);
  int64_t last_tick_ms = 0;
  // Keeps the time of the last tick, so that the difference after push() is the silence the
  // listener sat through. With no key scheduled and the carrier up, only the quiet limit can end
  // this turn.
  rig.card.on_tick = [&](int64_t) { last_tick_ms = rig.fm.clock.monotonic_ms(); };
  rig.push("\x1b[2V" + bytes_text(voice));
  const int64_t waited = rig.fm.clock.monotonic_ms() - last_tick_ms;
  EXPECT_GE(waited, kQuietPeerMs);
  EXPECT_LT(waited, kQuietPeerMs + 200);
  EXPECT_EQ(rig.card.outputs, tone_then(voice, 0, 3));
  EXPECT_EQ(rig.row(1), "Press alt + t to talk.");
  EXPECT_EQ(rig.VoiceMode, -1);  // the session stands
}

TEST(VoiceTalk, TheCommandThenTheCodedInputThenTransmissionEndedForThreeSeconds) {
  VoiceRig rig;
  rig.established(7600);
  rig.at(9, 4);
  rig.card.inputs = pattern_samples(3 * 4096);
  std::string first_message;
  uint8_t first_attr = 0;
  int64_t last_tick_ms = 0;
  rig.card.on_tick = [&](int64_t t) {
    last_tick_ms = rig.fm.clock.monotonic_ms();
    if (t == 1) {
      first_message = rig.row(1);
      first_attr = rig.row_attr(1);
    }
    if (t == kToneTicks + 10) rig.fm.machine.keyboard.push_key_string("x");
  };
  std::string ended_message;
  // Tone and voice take 5168 + 4096 = 9264 ticks, about 1.2 s at 7600. The closing message then
  // stays up for kTalkEndMs, so 2500 ms falls inside it.
  rig.fm.host.then(2500, [&](machine::Machine&) { ended_message = rig.row(1); });
  rig.voice.voice_talk_turn();

  // The key is seen at the first look, after 512 bytes.
  const std::vector<uint8_t> coded = drivers::encode_samples(rig.card.inputs.data(), 4096, 63);
  EXPECT_EQ(rig.sent(), "\x1b[2V" + bytes_text(coded));
  EXPECT_EQ(rig.card.starts, std::vector<uint16_t>{156});
  EXPECT_EQ(first_message, "Say 'OVER' when through THEN press any key.");
  EXPECT_EQ(first_attr, kBrightAttr);
  EXPECT_EQ(ended_message, "Transmission ended.");
  const int64_t shown_ms = rig.fm.clock.monotonic_ms() - last_tick_ms;
  EXPECT_GE(shown_ms, kTalkEndMs);
  EXPECT_LT(shown_ms, kTalkEndMs + 200);
  EXPECT_EQ(rig.card.outputs, drivers::signal_tone());  // the talker hears its tone
  EXPECT_FALSE(rig.fm.machine.keyboard.key_waiting());  // the key was taken
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(9, 4));
  EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(9, 4));
  EXPECT_EQ(rig.screen.TextAttr, 7);
  EXPECT_EQ(rig.VoiceMode, -1);
  EXPECT_FALSE(rig.sampler.sampling());
}

// The command goes out in both cases. With SoundBase 0 the turn then returns at once and the
// talking prompt stays on row 1, which the empty message stands for; a card that does not answer
// still leads to the closing message and its wait.
TEST(VoiceTalk, WithoutACardThePeerIsToldButNoVoiceIsSent) {
  struct Case {
    const char* name;
    bool configured;
    const char* message;
    int64_t takes_ms;
  };
  const Case cases[] = {
      {"no card configured", false, "", 0},
      {"the card does not answer", true, "Transmission ended.", kTalkEndMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRig rig;
    rig.established();
    if (c.configured) {
      rig.card.present = false;
    } else {
      rig.SoundBase = 0;
    }
    const int64_t start = rig.fm.clock.monotonic_ms();
    rig.voice.voice_talk_turn();
    EXPECT_EQ(rig.sent(), "\x1b[2V");
    EXPECT_TRUE(rig.card.starts.empty());
    EXPECT_EQ(rig.row(1),
              c.message[0] != 0 ? c.message : "Say 'OVER' when through THEN press any key.");
    EXPECT_GE(rig.fm.clock.monotonic_ms() - start, c.takes_ms);
    EXPECT_LT(rig.fm.clock.monotonic_ms() - start, c.takes_ms + 200);
    EXPECT_EQ(rig.VoiceMode, -1);
  }
}

// The far side hangs up in the middle of a talking turn: the modem says NO
// CARRIER and, back in command state, echoes whatever still reaches it.
TEST(VoiceTalk, ALostCarrierStopsTheTalkerAtOnceAndNothingComesBackAsText) {
  VoiceRig rig;
  rig.established();
  rig.card.inputs = pattern_samples(4096);
  size_t sent_after_the_loss = 0;
  // Plays the modem in command state: once DCD is down it echoes what it gets, so a byte sent too
  // late would come back as terminal text.
  rig.line.on_send = [&](uint8_t byte) {
    if ((rig.line.msr & machine::kMsrDcd) != 0) return;
    ++sent_after_the_loss;
    rig.line.inject({byte});
  };
  constexpr int64_t kLossTick = kToneTicks + 100;  // in the voice's 13th byte
  rig.card.on_tick = [&](int64_t t) {
    if (t != kLossTick) return;
    rig.line.msr = 0;
    rig.line.inject_text("\r\nNO CARRIER\r\n");
  };
  std::string shown;
  // The loss comes at tick 5268, about 0.7 s at 8000, so at 2000 ms its message is already up.
  // Bytes that arrive then must also be gone when the turn returns.
  rig.fm.host.then(2000, [&](machine::Machine&) {
    shown = rig.row(1);
    rig.line.inject_text("\xb3\x07");  // an echo that comes late
  });
  rig.voice.voice_talk_turn();

  EXPECT_EQ(sent_after_the_loss, 0u);
  EXPECT_LT(rig.card.ticks - kLossTick, 8);  // within the byte (1 ms at 8000)
  // 100 voice ticks complete 12 bytes (96 samples); the 13th is cut off in the middle and not
  // sent.
  const std::vector<uint8_t> coded = drivers::encode_samples(rig.card.inputs.data(), 12 * 8, 63);
  EXPECT_EQ(rig.sent(), "\x1b[2V" + bytes_text(coded));
  EXPECT_EQ(shown, "Carrier Lost. Voice Mode Ended.");
  EXPECT_EQ(rig.row(1), "Carrier Lost. Voice Mode Ended.");
  EXPECT_EQ(rig.serial.comm_bytes_waiting(), 0u);  // nothing to show over it
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_FALSE(rig.sampler.sampling());
}

// The call has gone (or the cable brings no DCD): a modem in command state
// would echo ESC [ 2 V, and this side would take it for the peer's.
TEST(VoiceTalk, AltTWithoutACarrierSaysSoAndDoesNothing) {
  VoiceRig rig;
  rig.established();
  rig.at(8, 2);
  // The carrier is missing before the turn starts, so the turn is refused and the session kept; a
  // carrier lost during a turn ends the session instead.
  rig.line.msr = 0;
  const int64_t start = rig.fm.clock.monotonic_ms();
  rig.voice.voice_talk_turn();
  EXPECT_EQ(rig.sent(), "");
  EXPECT_EQ(rig.row(1), "No carrier: voice needs a connected call.");
  EXPECT_TRUE(rig.card.starts.empty());
  EXPECT_EQ(rig.fm.clock.monotonic_ms(), start);
  EXPECT_EQ(rig.VoiceMode, -1);  // kept for the next call, as a hang-up keeps it
  EXPECT_EQ(rig.tb.cursor_get(), rig.cursor_at(8, 2));
}

// A lost carrier ends a listening turn only if it was up when the turn began. With msr at 0 from
// the start the whole voice is played, and the key ends the turn.
TEST(VoiceListen, ACarrierThatWasNeverUpIsNotWatched) {
  VoiceRig rig;
  rig.established();
  rig.line.msr = 0;  // told to listen over a cable without DCD
  const std::vector<uint8_t> voice = pattern_bytes(100);
  rig.fm.host.key("x", 3000);
  rig.push("\x1b[2V" + bytes_text(voice));
  EXPECT_EQ(rig.card.outputs, tone_then(voice, 0, 3));
  EXPECT_EQ(rig.row(1), "Press alt + t to talk.");
  EXPECT_EQ(rig.VoiceMode, -1);
}

// A talker and a listener joined: what one sends the other plays.
TEST(VoiceTurn, TheListenerPlaysExactlyWhatTheTalkerCoded) {
  // Each rig has its own machine and clock, so the turns run one after the other: the talker
  // finishes, then its bytes, command included, go to the listener in one piece.
  VoiceRig talker, listener;
  talker.established();
  listener.established();
  talker.card.inputs = pattern_samples(2 * 4096);
  talker.card.on_tick = [&](int64_t t) {
    // One tick after the first look at the keyboard, so the key is seen at the second, after 2 *
    // 4096 = 8192 samples or 1024 bytes.
    if (t == kToneTicks + 512 * 8 + 1) talker.fm.machine.keyboard.push_key_string("x");
  };
  talker.voice.voice_talk_turn();
  listener.fm.host.key("y", 5000);
  listener.push(talker.sent());
  const std::vector<uint8_t> coded = drivers::encode_samples(talker.card.inputs.data(), 8192, 63);
  EXPECT_EQ(listener.card.outputs, tone_then(coded, 0, 3));
}

}  // namespace
}  // namespace korvex::voice
