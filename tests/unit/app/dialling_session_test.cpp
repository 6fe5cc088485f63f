// The directory, the dialler and the online session together in the main
// loop, against a dial modem on the virtual clock.
#include <gtest/gtest.h>

#include "app/command_keys.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "dialer/directory_file.h"
#include "unit/app/loop_rig.h"
#include "unit/app/session_on_line.h"
#include "unit/dialer/dialer_rig.h"

namespace korvex::app {
namespace {

using dialer::entry;

struct DiallingSessionRig {
  fakes::FakeMachine fm;
  dialer::DialModem modem{fm};
  NoHostServices host;
  Session s{fm.machine, modem, host, ""};

  DiallingSessionRig() {
    set_up_session_on_line(s);
    s.config.SampleRate = 8000;
    s.derived.ModemInit = "ATZ";
    s.derived.DialPrefix = "ATDT";
    s.derived.ActiveSampleRate = 5500;
    s.key_events.enable_help_and_quit(true);
    dialer::Directory d = dialer::blank_directory();
    d[0] = entry("One", "555-0001", "pw1");
    d[1] = entry("Two", "555-0002", "pw2");
    d[2] = entry("Three", "555-0003", "pw3");
    fm.dir.write_file("telenum.dat", dialer::serialise_directory(d));
  }
  std::string row(int r) const { return dialer::DialerRig::trimmed(fm.row_text(r)); }
  void press(const std::string& key) { fm.machine.keyboard.push_key_string(key); }
};

TEST(DiallingSession, TheSecondOfThreeConnectsAndTheOtherTwoAreDialledAgainAfterTheSession) {
  DiallingSessionRig rig;
  rig.modem.script("555-0001", {"\r\nBUSY\r\n", "\r\nCONNECT 9600\r\n"});
  rig.modem.script("555-0002", {"\r\nCONNECT 14400\r\n"});
  // F6, then entries 1 and 2 marked with Alt-Enter, and Enter on entry 3.
  rig.press(ext(scan::kF6));
  rig.fm.host.key(ext(0x1C), 100);
  rig.fm.host.key(ext(scan::kDown), 400);
  rig.fm.host.key(ext(0x1C));
  rig.fm.host.key(ext(scan::kDown), 400);
  rig.fm.host.key("\r");
  // In the session with Two: Alt-P, then the far side hangs up.
  std::string online_row1;
  rig.fm.host.then(40'000, [&](machine::Machine&) { online_row1 = rig.row(1); });
  rig.fm.host.key(ext(scan::kAltP));
  rig.fm.host.then(10'000, [&](machine::Machine&) { rig.modem.drop_carrier(); });
  // Later the session with One ends the same way.
  rig.fm.host.then(60'000, [&](machine::Machine&) { rig.modem.drop_carrier(); });

  offline_pass(rig.s);  // the directory, the passes and the session with Two
  EXPECT_EQ(online_row1, "On Line To Two");
  EXPECT_EQ(rig.modem.numbers(), (std::vector<std::string>{"555-0001", "555-0002"}));
  EXPECT_NE(rig.modem.sent.find("ATDT555-0002\rpw2\r"), std::string::npos);
  EXPECT_EQ(rig.s.dial.DialList, (std::vector<int16_t>{1, 3}));
  EXPECT_EQ(rig.s.flags.DialPending, 2);
  EXPECT_EQ(rig.s.flags.OnlineSession, 0);
  EXPECT_EQ(rig.s.derived.ActiveSampleRate, 8000);

  const uint32_t bells = rig.fm.machine.video.bells();
  offline_pass(rig.s);  // the bell, pass 1 over One and Three: One connects
  EXPECT_EQ(rig.fm.machine.video.bells(), bells + 1);
  ASSERT_EQ(rig.modem.numbers(), (std::vector<std::string>{"555-0001", "555-0002", "555-0001"}));
  EXPECT_EQ(rig.s.dial.DialList, std::vector<int16_t>{3});
  EXPECT_EQ(rig.s.dial.EntryPassword, "pw1");
  EXPECT_EQ(rig.s.flags.DialPending, 1);
  const dialer::Directory file = dialer::parse_directory(rig.fm.dir.read_file("telenum.dat"));
  for (int i : {0, 1, 2}) EXPECT_EQ(file[size_t(i)].LastOn, "12-23-2026") << i;
}

TEST(DiallingSession, APassOfTheResumedListStartsAgainAtPassOne) {
  DiallingSessionRig rig;
  rig.s.dial.Entries = dialer::parse_directory(rig.fm.dir.read_file("telenum.dat"));
  rig.s.dial.DialList = {1, 3};
  rig.s.flags.DialPending = 2;
  rig.s.dial.DialListed = 3;
  rig.s.flags.HungUp = -1;  // the session before hung up
  rig.modem.script("555-0003", {"\r\nCONNECT\r\n"});
  rig.modem.script("555-0001", {"\r\nBUSY\r\n"});
  rig.fm.host.then(30'000, [&](machine::Machine&) { rig.modem.drop_carrier(); });
  offline_pass(rig.s);
  EXPECT_EQ(rig.row(2), "Pass 1 Calling....Three 555-0003");
  EXPECT_EQ(rig.s.dial.DialList, std::vector<int16_t>{1});
}

TEST(DiallingSession, AltPBeforeAnyConnectionSendsABareCr) {
  DiallingSessionRig rig;
  utilities::open_port(rig.s.serial, rig.s.flags.PortOpen, 0x3F8, 57600, 4);
  rig.press(ext(scan::kAltP));
  offline_pass(rig.s);
  EXPECT_EQ(rig.modem.sent, "\r");
}

TEST(DiallingSession, F6FromTheRedialPauseDoesNotOpenTheDirectoryAgain) {
  DiallingSessionRig rig;
  rig.modem.script("555-0001", {"\r\nBUSY\r\n", "\r\nCONNECT\r\n"});
  rig.press(ext(scan::kF6));
  rig.fm.host.key("\r", 100);
  rig.fm.host.key(ext(scan::kF6), 12'000);  // in the 15 s pause, the port closed
  rig.fm.host.then(20'000, [&](machine::Machine&) { rig.modem.drop_carrier(); });
  offline_pass(rig.s);
  EXPECT_EQ(rig.modem.numbers(), (std::vector<std::string>{"555-0001", "555-0001"}));
  EXPECT_TRUE(rig.s.dial.DialList.empty());
}

}  // namespace
}  // namespace korvex::app
