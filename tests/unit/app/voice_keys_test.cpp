// The voice sessions inside a whole session: the keys, the peer's commands
// through the session's terminal, the rate of Alt-U, and the welcome sample
// that the set-up's volume test finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/setup_dialogs.h"
#include "app/start_directory.h"
#include "drivers/voice_codec.h"
#include "fakes/fake_sound.h"
#include "terminal/receive_step.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

constexpr int64_t kKeyGapMs = 2000;

// Builds the expected card output: the signal tone, then the packed voice decoded from the given
// start level and step. The step matches the high byte of PlayVolume: 0x0200 goes with 2 and
// 0x0700 with 7.
std::vector<uint8_t> tone_then(const std::vector<uint8_t>& packed, uint8_t level, uint8_t step) {
  std::vector<uint8_t> levels = drivers::signal_tone();
  const std::vector<uint8_t> voice =
      drivers::decode_levels(packed.data(), packed.size(), level, step);
  levels.insert(levels.end(), voice.begin(), voice.end());
  return levels;
}

// The session's own features: what the main loop runs while nothing else is
// plugged in.
struct VoiceLoopRig : LoopRig {
  VoiceLoopRig() { s.features = &s.no_features; }
  // Steps the terminal until the serial buffer is empty, so whatever a command sets off, playing
  // included, has finished when this returns. The port has to be open first.
  void push(const std::string& bytes) {
    line.inject_text(bytes);
    while (s.serial.comm_bytes_waiting() > 0) terminal::receive_step(s.terminal);
  }
};

TEST(VoiceKeys, AltVRequestsAndThePeersOfferEstablishesTheSession) {
  VoiceLoopRig rig;
  rig.open_port();
  rig.s.config.SoundBase = 0x220;
  rig.line.msr = machine::kMsrDcd;
  rig.press(ext(0x2F));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "\x1b[0V \x1b[1;80V");
  EXPECT_EQ(rig.row(1), "Request For Voice Transmission Sent!");
  rig.push("\x1b[1;76V");
  EXPECT_EQ(rig.s.flags.VoiceMode, -1);
  EXPECT_EQ(rig.s.derived.ActiveSampleRate, 7600);
  EXPECT_EQ(rig.row(1), "Rate Established at 7600.");
}

// After NO CARRIER the modem is in command state and echoes what it gets:
// the request would come back as the peer's answer and establish a session
// with nobody there; ESC [ 2 V would come back as the peer's listen command.
TEST(VoiceKeys, AfterNoCarrierAltVAndAltTSaySoAndSendNothing) {
  VoiceLoopRig rig;
  rig.open_port();
  rig.s.config.SoundBase = 0x220;
  rig.line.msr = 0;
  rig.line.on_send = [&](uint8_t byte) { rig.line.inject({byte}); };
  struct Case {
    const char* name;
    int16_t mode;
    uint8_t scan;
  };
  for (const Case& c :
       {Case{"Alt-V", 0, 0x2F}, Case{"Alt-V in a session", -1, 0x2F}, Case{"Alt-T", -1, 0x14}}) {
    SCOPED_TRACE(c.name);
    rig.s.flags.VoiceMode = c.mode;
    const int64_t start = rig.fm.clock.monotonic_ms();
    rig.press(ext(c.scan));
    offline_pass(rig.s);
    while (rig.s.serial.comm_bytes_waiting() > 0) offline_pass(rig.s);
    EXPECT_EQ(rig.row(1), "No carrier: voice needs a connected call.");
    EXPECT_EQ(rig.sent(), "");
    EXPECT_EQ(rig.s.flags.VoiceMode, c.mode);
    EXPECT_TRUE(rig.fm.sound_device->starts.empty());
    EXPECT_LT(rig.fm.clock.monotonic_ms() - start, 100);
  }
}

TEST(VoiceKeys, AltTOutsideASessionDoesNothing) {
  VoiceLoopRig rig;
  rig.open_port();
  rig.s.config.SoundBase = 0x220;
  const int64_t start = rig.fm.clock.monotonic_ms();
  rig.press(ext(0x14));
  offline_pass(rig.s);
  EXPECT_EQ(rig.fm.clock.monotonic_ms(), start);
  EXPECT_EQ(rig.row(1), "");
  EXPECT_EQ(rig.sent(), "");
  EXPECT_TRUE(rig.fm.sound_device->starts.empty());
}

// Without a card that answers (none at the base, a device that is not
// there, none set up) the voice keys say why and do nothing else: nothing
// is sent to the peer, no card is started, the cursor stays.
TEST(VoiceKeys, WithoutACardTheVoiceKeysSayWhy) {
  struct Case {
    const char* name;
    uint8_t key;
    int16_t base;
    bool device_present;
    bool in_session;
    const char* says;
  };
  const Case cases[] = {
      {"Alt-R, nothing at 240", 0x13, 0x240, true, false,
       "No sound card answers at 240: see --sound."},
      {"Alt-R, no device", 0x13, 0x220, false, false, "No sound card answers at 220: see --sound."},
      {"Alt-R, none set up", 0x13, 0, true, false, "No sound card is set up: see F3 SET UP."},
      {"Alt-V", 0x2F, 0x240, true, false, "No sound card answers at 240: see --sound."},
      {"Alt-T in a session", 0x14, 0x220, false, true,
       "No sound card answers at 220: see --sound."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceLoopRig rig;
    rig.open_port();
    rig.s.config.SoundBase = c.base;
    rig.fm.sound_device->present = c.device_present;
    rig.s.flags.VoiceMode = c.in_session ? -1 : 0;
    rig.at_cursor(5, 7);
    rig.press(ext(c.key));
    offline_pass(rig.s);
    EXPECT_EQ(rig.row(1), c.says);
    EXPECT_EQ(rig.sent(), "");
    EXPECT_TRUE(rig.fm.sound_device->starts.empty());
    EXPECT_EQ(rig.s.screen.CursorPos, drivers::make_cursor(4, 6));
    EXPECT_EQ(rig.s.flags.VoiceMode, c.in_session ? -1 : 0);
  }
}

TEST(VoiceKeys, AltVEndsASessionWithoutACard) {
  VoiceLoopRig rig;
  rig.open_port();
  rig.line.msr = machine::kMsrDcd;
  rig.s.config.SoundBase = 0x240;
  rig.s.flags.VoiceMode = -1;
  rig.press(ext(0x2F));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent(), "\x1b[3V");
  EXPECT_EQ(rig.s.flags.VoiceMode, 0);
  EXPECT_EQ(rig.row(1), "Voice Mode Ended.");
}

TEST(VoiceKeys, AltTTalksOnTheConfiguredCardAtTheRateOfAltU) {
  VoiceLoopRig rig;
  rig.open_port();
  rig.line.msr = machine::kMsrDcd;
  rig.s.config.SoundBase = 0x220;
  rig.s.config.SampleRate = 8000;
  // Four backspaces remove the proposed 8000 before the new rate is typed.
  rig.fm.host.type("\b\b\b\b7600\r");
  change_sampling_rate(rig.s);
  rig.s.flags.VoiceMode = -1;
  // The key is tied to an exact tick instead of a scripted delay because the number of bytes sent
  // depends on when it arrives. It has to be found at the first key check, which leaves
  // kTalkKeyCheckBytes after the four bytes of the command.
  rig.fm.sound_device->on_tick = [&](int64_t t) {
    if (t == 5168 + 1) rig.fm.machine.keyboard.push_key_string("x");
  };
  rig.press(ext(0x14));
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent().substr(0, 4), "\x1b[2V");
  EXPECT_EQ(rig.sent().size(), 4u + drivers::kTalkKeyCheckBytes);
  // 156 belongs to the rate 7600. At 8000 the card is started with 149, as in the set-up test
  // below, so a rate left unchanged would be noticed.
  EXPECT_EQ(rig.fm.sound_device->starts, std::vector<uint16_t>{156});
  EXPECT_EQ(rig.row(1), "Transmission ended.");
}

TEST(VoiceKeys, ThePeersListenCommandPlaysOnTheSessionsCard) {
  VoiceLoopRig rig;
  rig.open_port();
  rig.line.msr = machine::kMsrDcd;
  rig.s.config.SoundBase = 0x220;
  rig.s.config.PlayVolume = 0x0200;
  rig.s.flags.VoiceMode = -1;
  const std::vector<uint8_t> voice = {0xF0, 0x0F, 0x33};
  // Must be queued before push, because the playing happens inside receive_step and this key ends
  // it.
  rig.fm.host.key("x", 3000);
  rig.push("\x1b[2V" + std::string(voice.begin(), voice.end()));
  EXPECT_EQ(rig.fm.sound_device->outputs, tone_then(voice, 0, 2));
  EXPECT_EQ(rig.row(1), "Press alt + t to talk.");
}

// Which WELCOME.ZNQ the program uses: the start directory's when it has
// one, else the shipped one.
struct FileCase {
  const char* name;
  bool in_start;
  const char* shipped_dir;
  bool in_shipped;
  const char* expected;
};

TEST(ShippedFiles, TheStartDirectorysCopyFirstThenTheShippedOne) {
  // With no copy anywhere the start directory's path is still returned, so a caller gets a path
  // and not proof of a file. A trailing backslash on the shipped directory must not be doubled.
  const FileCase cases[] = {
      {"both", true, "C:\\SHIP", true, "C:\\START\\WELCOME.ZNQ"},
      {"shipped only", false, "C:\\SHIP", true, "C:\\SHIP\\WELCOME.ZNQ"},
      {"shipped dir with a backslash", false, "C:\\SHIP\\", true, "C:\\SHIP\\WELCOME.ZNQ"},
      {"neither", false, "C:\\SHIP", false, "C:\\START\\WELCOME.ZNQ"},
      {"no shipped dir", false, "", false, "C:\\START\\WELCOME.ZNQ"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopRig rig;
    rig.s.derived.StartDir = "C:\\START";
    rig.s.derived.ShippedDataDir = c.shipped_dir;
    // The OTHER files make both directories exist, so that a case without a sample differs only in
    // the sample.
    rig.fm.dir.write_file("START/OTHER", "");
    rig.fm.dir.write_file("SHIP/OTHER", "");
    if (c.in_start) rig.fm.dir.write_file("START/WELCOME.ZNQ", "a");
    // Written in lower case to show that the lookup ignores case; the path returned keeps the
    // spelling asked for.
    if (c.in_shipped) rig.fm.dir.write_file("SHIP/welcome.znq", "b");
    EXPECT_EQ(start_or_shipped_file(rig.s.ui, rig.s.derived, "WELCOME.ZNQ"), c.expected);
  }
}

struct ShippedHost : HostServices {
  void run_shell(const std::string&) override {}
  std::string shipped_data_dir() override { return "C:\\SHIPPED\\DATA"; }
};

TEST(ShippedFiles, TheFirstSetUpPlaysTheShippedWelcomeSample) {
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  ShippedHost host;
  // The two 0x20 bytes at the end are not expected in the output: only the first three bytes are
  // decoded below.
  const std::vector<uint8_t> sample = {0x0F, 0xF0, 0x5A, 0x20, 0x20};
  fm.dir.write_file("SHIPPED/DATA/WELCOME.ZNQ", std::string(sample.begin(), sample.end()));
  Session s(fm.machine, ports, host, "");
  // Port menu, sound card 220, rate 8000, volume 7 (the proposal), accepted.
  for (const char* key : {"\r", "\r", "\r", "\r", "Y"}) fm.host.key(key, kKeyGapMs);
  // run() does not return here. The fake throws when the program waits for a key and the script is
  // used up, and the session can still be examined after that.
  EXPECT_THROW(s.run(), fakes::FakeStall);  // at the baud menu
  EXPECT_EQ(s.derived.ShippedDataDir, "C:\\SHIPPED\\DATA");
  EXPECT_EQ(fm.sound_device->outputs, tone_then({0x0F, 0xF0, 0x5A}, 128, 7));
  EXPECT_EQ(fm.sound_device->starts, std::vector<uint16_t>{149});
  EXPECT_EQ(s.config.PlayVolume, 0x0700);
  EXPECT_EQ(s.config.SoundBase, 0x220);
}

}  // namespace
}  // namespace korvex::app
