/*
 * Runs PortAudioDevice behind a SoundBlaster card, first with no device to open and then on an
 * ALSA null device. Whether the device works is seen as a program would see it, by the card's
 * answer to a reset, and the reason is read from describe(). HOME is redirected before a device is
 * built because ALSA looks for .asoundrc there, and file descriptor 2 is captured because
 * libraries can write to it directly.
 */
#include "host/audio/portaudio_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_test_support.h"
#include "fakes/fake_machine.h"
#include "machine/sound_blaster.h"

namespace korvex::host {
namespace {

using machine::kDspReadData;
using machine::kDspWrite;

TEST(PortAudioDevice, WithoutADeviceTheCardDoesNotAnswerAndNothingReachesTheTerminal) {
  fakes::TempDir home;
  testing::ScopedEnv env("HOME", home.path());
  // The devices live in inner blocks, so anything printed while they are destroyed is still
  // captured.
  testing::StderrCapture stderr_text;
  {
    PortAudioDevice named("no such device anywhere");
    machine::SoundBlaster card(named);
    EXPECT_FALSE(testing::answers_reset(card));
    EXPECT_NE(named.describe().find("no audio output device named"), std::string::npos)
        << named.describe();
  }
  // With sound hardware present the default device could open and the card would answer, so this
  // part runs only without it.
  if (testing::no_sound_hardware()) {
    PortAudioDevice default_device;
    machine::SoundBlaster card(default_device);
    EXPECT_FALSE(testing::answers_reset(card));
    EXPECT_NE(default_device.describe().find("no audio output device"), std::string::npos)
        << default_device.describe();
  }
  stderr_text.restore();
  EXPECT_EQ(stderr_text.text(), "");
}

TEST(PortAudioDevice, AStreamOnAnAlsaNullDeviceCarriesTheSamples) {
  fakes::TempDir home;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before ALSA reads it.
  std::ofstream(home.path() + "/.asoundrc") << "pcm.!default { type null }\n";
  testing::ScopedEnv env("HOME", home.path());
  testing::StderrCapture stderr_text;
  {
    PortAudioDevice device;
    machine::SoundBlaster card(device);
    ASSERT_TRUE(testing::answers_reset(card)) << device.describe();
    // Counted before the ticks start, to be compared once they have stopped.
    const size_t threads = testing::thread_count();
    card.start_ticks(149);
    EXPECT_NE(device.describe().find("Hz"), std::string::npos) << device.describe();
    card.out(kDspWrite, machine::kDspSpeakerOn);
    // What the null device records is whatever its buffer held: only the
    // count is checked.
    for (int i = 0; i < 2000; ++i) {
      card.out(kDspWrite, machine::kDspDirectAdc);
      ASSERT_NE(card.in(machine::kDspReadStatus)&0x80, 0);
      card.in(kDspReadData);
    }
    for (int i = 0; i < 2000; ++i) {
      card.wait_tick();
      card.out(kDspWrite, machine::kDspDirectDac);
      card.out(kDspWrite, uint8_t(i));
    }
    card.out(kDspWrite, machine::kDspSpeakerOff);
    card.stop_ticks();
    EXPECT_EQ(testing::thread_count(), threads);  // the stream's thread is gone
    // Each of the 2000 samples read and 2000 written takes a tick of its own.
    EXPECT_GE(device.counters().ticks, 4000u);
    // Paced by the stream, not by the host clock.
    EXPECT_EQ(device.describe().find("host clock"), std::string::npos) << device.describe();
  }
  stderr_text.restore();
  EXPECT_EQ(stderr_text.text(), "");
}

}  // namespace
}  // namespace korvex::host
