#include "drivers/sampling_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/voice_codec.h"
#include "fakes/fake_line.h"
#include "fakes/fake_machine.h"
#include "fakes/fake_sound.h"

namespace korvex::drivers {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCard = fakes::FakeSoundCards::kBase;
constexpr uint16_t kDivisor149 = 149;

class SamplingDriverTest : public ::testing::Test {
 protected:
  SamplingDriverTest() {
    serial.comm_open(57600, kCom1, 4);
    line.msr = machine::kMsrDcd;
  }
  // A key arrives at the given tick of the current sampling run.
  void key_at_tick(int64_t tick) {
    card.on_tick = [this, tick](int64_t t) {
      if (t == tick) fm.machine.keyboard.push_key_string("x");
    };
  }
  void open() { ASSERT_EQ(driver.sound_open(kCard, kDivisor149), -1); }
  // Puts bytes into the ring as the line's reader thread would.
  void receive(const std::vector<uint8_t>& bytes) { line.inject(bytes); }

  fakes::FakeMachine fm;
  fakes::FakeSampleDevice& card = *fm.sound_device;
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kCom1);
  SerialDriver serial{ports};
  SamplingDriver driver{fm.machine, serial};
};

TEST_F(SamplingDriverTest, OpenResetsTheCardTurnsTheSpeakerOffAndStartsTheClock) {
  open();
  EXPECT_TRUE(driver.sampling());
  EXPECT_EQ(card.speaker_changes, std::vector<bool>{false});
  EXPECT_EQ(card.starts, std::vector<uint16_t>{kDivisor149});
  driver.sound_close();
  EXPECT_FALSE(driver.sampling());
  EXPECT_EQ(card.speaker_changes, (std::vector<bool>{false, false}));
  EXPECT_EQ(card.stops, 1);
  driver.sound_close();  // again: harmless
  EXPECT_EQ(card.stops, 1);
}

TEST_F(SamplingDriverTest, NoCardConfiguredOrNoAnswerOpensNothing) {
  EXPECT_EQ(driver.sound_open(0, kDivisor149), 0);
  EXPECT_EQ(driver.sound_open(0x240, kDivisor149), 0);  // nothing at that address
  card.present = false;
  EXPECT_EQ(driver.sound_open(kCard, kDivisor149), 0);
  EXPECT_TRUE(card.starts.empty());
  EXPECT_TRUE(card.speaker_changes.empty());
  // Closing after a failed open must not wait on a silent card's busy bit.
  driver.sound_close();
  EXPECT_EQ(card.stops, 0);
}

// Talking: the first samples of the input and the first byte sent.
struct CodingCase {
  std::vector<uint8_t> samples;
  uint8_t first_byte;
};

class TalkCodingTest : public SamplingDriverTest,
                       public ::testing::WithParamInterface<CodingCase> {};

TEST_P(TalkCodingTest, EachSampleIsOneBitThatSaysItRose) {
  card.inputs = GetParam().samples;
  open();
  key_at_tick(1);
  driver.sound_talk();
  ASSERT_EQ(line.sent.size(), kTalkKeyCheckBytes);
  EXPECT_EQ(line.sent[0], GetParam().first_byte);
}

INSTANTIATE_TEST_SUITE_P(Samples, TalkCodingTest,
                         ::testing::Values(
                             // From 63: 100 rose; 100 again is not a rise; 101 rose; 100 fell.
                             CodingCase{{100, 100, 101, 100, 100, 100, 100, 100}, 0xA0},
                             CodingCase{{62, 63, 64, 65, 66, 67, 68, 69},
                                        0x7F},  // 62 < 63 gives the first 0
                             CodingCase{{255, 0, 255, 0, 255, 0, 255, 0}, 0xAA},
                             CodingCase{{63, 63, 63, 63, 63, 63, 63, 63}, 0x00}));

TEST_F(SamplingDriverTest, TalkLooksAtTheKeyboardEvery512BytesAndNeverWaitsToSend) {
  open();
  key_at_tick(512 * 8 + 1);  // just after the first look
  line.transmitter_busy = true;
  driver.sound_talk();
  EXPECT_EQ(serial.bytes_overwritten(), 2u * kTalkKeyCheckBytes);
  for (int limit : line.wait_limits_us) ASSERT_EQ(limit, 0);
  EXPECT_EQ(card.ticks, 2 * 512 * 8);
  EXPECT_TRUE(fm.machine.keyboard.key_waiting());  // the key is left for the caller
}

TEST_F(SamplingDriverTest, TalkSendsNoByteCodedAfterTheCarrierIsLostIfWatched) {
  open();
  card.on_tick = [this](int64_t t) {
    if (t == 100) line.msr = 0;
  };
  driver.sound_talk(TurnWatch{true, 0});
  EXPECT_EQ(driver.last_turn_end(), TurnEnd::CarrierLost);
  EXPECT_EQ(line.sent.size(), 12u);  // the 13th byte held tick 100
  EXPECT_EQ(card.ticks, 13 * 8);
}

// Listening: volume words, ring bytes and the levels played.
struct LevelCase {
  uint16_t volume;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> levels;
};

class ListenLevelTest : public SamplingDriverTest,
                        public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ListenLevelTest, BitsStepTheLevelWithinTheLimits) {
  receive(GetParam().bytes);
  fm.machine.keyboard.push_key_string("x");  // waits until the ring has run empty
  open();
  driver.sound_listen(GetParam().volume);
  EXPECT_EQ(card.outputs, GetParam().levels);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ListenLevelTest,
    ::testing::Values(
        // Step 7 from 250: up gives 255, not 257; then down.
        LevelCase{0x07FA, {0x80}, {255, 248, 241, 234, 227, 220, 213, 206}},
        // Step 7 from 3: down gives 0.
        LevelCase{0x0703, {0x00}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Step 0 plays with step 1.
        LevelCase{0x0064, {0xF0}, {101, 102, 103, 104, 103, 102, 101, 100}},
        // The level carries on from byte to byte.
        LevelCase{0x0100, {0xFF, 0x00}, {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0}}));

TEST_F(SamplingDriverTest, ListenPlaysWhatKeepsArrivingBeforeTheKeyCounts) {
  // The key comes at once, but the peer goes on sending one byte every eight
  // ticks for 100 bytes: all of it is played, then the key ends the turn.
  receive({0xFF});
  int sent = 1;
  card.on_tick = [&](int64_t t) {
    if (t == 2) fm.machine.keyboard.push_key_string("x");
    if (t % 8 == 4 && sent < 100) {
      receive({uint8_t(sent % 2 ? 0x0F : 0xF0)});
      ++sent;
    }
  };
  open();
  driver.sound_listen(0x0180);
  EXPECT_EQ(card.outputs.size(), 800u);
  EXPECT_EQ(serial.ring().ring_count.load(), 0);
  EXPECT_FALSE(driver.sampling());  // listening ends sampling mode
  EXPECT_EQ(card.speaker_changes, (std::vector<bool>{false, true, false, false}));
}

TEST_F(SamplingDriverTest, ListenWithWatchEndsOnLostCarrierOrAQuietPeer) {
  open();
  fm.host.then(5000, [this](machine::Machine&) { line.msr = 0; });
  driver.sound_listen(0x0100, TurnWatch{true, 0});
  EXPECT_EQ(driver.last_turn_end(), TurnEnd::CarrierLost);

  line.msr = machine::kMsrDcd;
  receive({0x55, 0xAA});
  open();
  const int64_t start = fm.clock.monotonic_ms();
  driver.sound_listen(0x0100, TurnWatch{true, 10'000});
  EXPECT_EQ(driver.last_turn_end(), TurnEnd::Quiet);
  EXPECT_EQ(card.outputs.size(), 16u);
  EXPECT_GE(fm.clock.monotonic_ms() - start, 10'000);
  EXPECT_LT(fm.clock.monotonic_ms() - start, 10'100);
}

TEST_F(SamplingDriverTest, RecordingStoppedAfter3000BytesLeaves3072) {
  open();
  key_at_tick(3000 * 8);
  driver.sound_record();
  ReceiveRing& ring = serial.ring();
  EXPECT_EQ(ring.ring_count.load(), 3072);
  EXPECT_EQ(ring.ring_head, 3072);
  EXPECT_EQ(ring.ring_tail, 0);
}

TEST_F(SamplingDriverTest, RecordingExactly16384BytesWrapsToZero) {
  open();
  key_at_tick(16383 * 8 + 1);
  driver.sound_record();
  EXPECT_EQ(serial.ring().ring_count.load(), 0);
  EXPECT_EQ(serial.ring().ring_head, 0);
}

TEST_F(SamplingDriverTest, RecordingCodesFrom127AndPlaysBackWhatItRecorded) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 1024 * 8; ++i) samples.push_back(uint8_t((i * 37) % 251));
  card.inputs = samples;
  open();
  key_at_tick(1);
  driver.sound_record();
  const std::vector<uint8_t> expected = encode_samples(samples.data(), samples.size(), 127);
  ASSERT_EQ(serial.ring().ring_count.load(), 1024);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), serial.ring().receive_ring.begin()));

  driver.sound_listen(0x0300);  // the key is still waiting
  EXPECT_EQ(card.outputs, decode_levels(expected.data(), expected.size(), 0, 3));
}

TEST_F(SamplingDriverTest, WhileRecordingTheLineKeepsWhatItReceives) {
  open();
  size_t room_during = 1;
  card.on_tick = [&](int64_t t) {
    if (t == 100) room_during = line.receiver_room();
    if (t == 8 * 1024) fm.machine.keyboard.push_key_string("x");
  };
  driver.sound_record();
  EXPECT_EQ(room_during, 0u);
  EXPECT_EQ(line.receiver_room(), 0u);  // still held while the recording waits to be played
  driver.sound_listen(0x0100);
  EXPECT_GT(line.receiver_room(), 0u);
  EXPECT_GE(line.ready_calls.load(), 1);
  EXPECT_EQ(serial.ring().dropped.load(), 0u);
}

TEST_F(SamplingDriverTest, PlayBufferPackedStartsAtTheMiddleAndRawPlaysTheBytes) {
  open();
  const std::vector<uint8_t> packed = {0xC0};
  driver.sound_play_buffer(0x0200, packed.data(), packed.size(), kPackedSamples);
  EXPECT_EQ(card.outputs, (std::vector<uint8_t>{130, 132, 130, 128, 126, 124, 122, 120}));
  card.outputs.clear();
  const std::vector<uint8_t> raw = {9, 200, 17};
  driver.sound_play_buffer(0x0200, raw.data(), raw.size(), kRawSamples);
  EXPECT_EQ(card.outputs, raw);
  EXPECT_TRUE(driver.sampling());  // playing a buffer does not end sampling mode
}

TEST_F(SamplingDriverTest, TheToneIs5168SamplesOfTheRisingAndFallingSweep) {
  open();
  driver.play_tone(0x0700);
  ASSERT_EQ(card.outputs.size(), 5168u);
  EXPECT_EQ(std::vector<uint8_t>(card.outputs.begin(), card.outputs.begin() + 7),
            (std::vector<uint8_t>{127, 127, 127, 127, 127, 127, 130}));
  EXPECT_EQ(card.outputs[258], 255);  // 43 steps of six, then fifty at the top
  EXPECT_EQ(card.outputs[308], 254);
  EXPECT_EQ(card.outputs[1291], 125);  // the end of the first sweep
  EXPECT_TRUE(std::equal(card.outputs.begin(), card.outputs.begin() + 1292,
                         card.outputs.begin() + 3 * 1292));
  EXPECT_EQ(signal_tone().size(), 5168u);
  // At 1193182 / 149 ticks a second the tone lasts about 0.65 s.
  EXPECT_NEAR(double(card.ticks) * 149 / 1193182, 0.645, 0.001);
}

TEST_F(SamplingDriverTest, TheClockKeepsExactTimeOverAMinuteOfSamples) {
  open();
  const int64_t start = fm.clock.monotonic_ms();
  const std::vector<uint8_t> minute(8008 * 60, 128);
  driver.sound_play_buffer(0x0100, minute.data(), minute.size(), kRawSamples);
  // 480480 ticks of 149 / 1193182 s: 60.0004 s.
  EXPECT_EQ(fm.clock.monotonic_ms() - start, 60000);
}

}  // namespace
}  // namespace korvex::drivers
