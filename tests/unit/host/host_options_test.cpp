/*
 * Checks how parse_host_options splits an argument list into host settings, a list of errors and
 * the command tail made of whatever is left. Each test parses its own arguments and inspects the
 * returned HostOptions, so no state is shared between tests. Drives, lines and sound cards come
 * back as maps, keyed by drive letter or by port base, and the tests depend on different spellings
 * of one key meeting in one entry. One table covers arguments that must be refused, and the others
 * cover accepted forms together with the exact wiring each gives.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace korvex::host {
namespace {

// Host options may stand anywhere among the program's own arguments. Here "/v" and "x/B" lie on
// either side of them, keep their order and are joined by one space.
TEST(HostOptions, OptionsAreTakenOutAndTheRestFormsTheTail) {
  fakes::TempDir dir;
  HostOptions o = parse_host_options({"/v", "--drive", "d=" + dir.path(), "--no-mouse", "x/B"});
  EXPECT_TRUE(o.errors.empty());
  EXPECT_FALSE(o.mouse);
  // C is present without any --drive option for it, while the lower-case "d" in the argument is
  // stored under 'D'.
  EXPECT_EQ(o.drives.at('C'), "/");
  EXPECT_EQ(o.drives.at('D'), dir.path());
  EXPECT_EQ(o.command_tail, "/v x/B");
}

// In "--drive=C=dir/" the first equals sign ends the option name and the second ends the drive
// letter. The given directory replaces the default "/" for C, and its trailing slash is dropped.
TEST(HostOptions, EqualsFormAndRemapOfC) {
  fakes::TempDir dir;
  HostOptions o = parse_host_options({"--drive=C=" + dir.path() + "/"});
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(o.drives.at('C'), dir.path());
  EXPECT_EQ(o.command_tail, "");
}

TEST(HostOptions, BadOptionsAreReported) {
  // The first list spells out its type because the element type of the braced range is deduced
  // from it. Near misses matter here: port 65536 is one past the 16-bit range, "::1:23" lacks the
  // brackets that separate an IPv6 address from its port, "None" has the wrong case, and flags
  // such as --no-pacing take no value. Port 0 is refused for tcp, although listen accepts it in
  // the next test.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--drive"},
                                               {"--drive", "C"},
                                               {"--drive", "1=/"},
                                               {"--drive", "E=/no/such/dir/at/all"},
                                               {"--frobnicate"},
                                               {"--no-mouse=1"},
                                               {"--line", "3F8"},
                                               {"--line", "3F8=carrier-pigeon"},
                                               {"--line", "xyz=modem"},
                                               {"--line", "0=modem"},
                                               {"--line", "3F8=tty:"},
                                               {"--line", "3F8=tcp:host"},
                                               {"--line", "3F8=tcp:host:0"},
                                               {"--line", "3F8=tcp::23"},
                                               {"--line", "3F8=listen:65536"},
                                               {"--line", "3F8=listen:23x"},
                                               {"--line", "3F8=pty:x"},
                                               {"--line=2F8=modem:1"},
                                               {"--modem-listen", "abc"},
                                               {"--modem-listen", "::1:23"},
                                               {"--modem-listen", "65536"},
                                               {"--modem-listen", "-1"},
                                               {"--phonebook="},
                                               {"--no-pacing=yes"},
                                               {"--telnet", "maybe"},
                                               {"--telnet"},
                                               {"--sound"},
                                               {"--sound", "220"},
                                               {"--sound", "220=radio"},
                                               {"--sound", "xyz=audio"},
                                               {"--sound", "0=audio"},
                                               {"--sound", "=audio"},
                                               {"--sound", "220=audio:"},
                                               {"--sound", "220=none:x"},
                                               {"--sound", "220=wav"},
                                               {"--sound", "220=wav:"},
                                               {"--sound", "220=wav:,"},
                                               {"--sound", "220=wav:in.wav"},
                                               {"--sound", "220=wav:in.wav,raw"},
                                               {"--sound", "220=wav:a.wav,b.wav,c.wav"},
                                               {"--sound=220=wav:,,raw"},
                                               {"--printer"},
                                               {"--printer", "lpt1"},
                                               {"--printer", "file:"},
                                               {"--printer", "command:"},
                                               {"--printer", "command:   "},
                                               {"--printer", "None"}}) {
    HostOptions o = parse_host_options(args);
    // The count is exact, so a bad value must be reported once, not once for the option and again
    // for its value.
    EXPECT_EQ(o.errors.size(), 1u) << args[0];
  }
}

// Bases are hexadecimal with or without a 0x prefix or an h suffix, in either case.
TEST(HostOptions, LinesAreWiredByBase) {
  struct Case {
    std::string arg;
    uint16_t base;
    LineWiring wiring;
  };
  using K = LineWiring::Kind;
  for (const Case& c : {
           // The wiring lists kind, device path, host and port, and members that a kind does not
           // use stay empty or 0. For "tcp:[::1]:23" the brackets are removed, which leaves host
           // "::1" and port 23.
           Case{"3F8=modem", 0x3F8, {K::modem, "", "", 0}},
           Case{"0x2f8=tty:/dev/ttyUSB0", 0x2F8, {K::tty, "/dev/ttyUSB0", "", 0}},
           Case{"3e8h=tcp:bbs.example.org:2323", 0x3E8, {K::tcp, "", "bbs.example.org", 2323}},
           Case{"2E8=tcp:[::1]:23", 0x2E8, {K::tcp, "", "::1", 23}},
           Case{"3F8=listen:6400", 0x3F8, {K::listen, "", "", 6400}},
           Case{"3F8=listen:127.0.0.1:6400", 0x3F8, {K::listen, "", "127.0.0.1", 6400}},
           Case{"3F8=listen:127.0.0.1:0", 0x3F8, {K::listen, "", "127.0.0.1", 0}},
           Case{"280=pty", 0x280, {K::pty, "", "", 0}},
       }) {
    HostOptions o = parse_host_options({"--line", c.arg});
    // The message may index errors[0] because it is evaluated only when the assertion fails, which
    // means that the list is not empty.
    ASSERT_TRUE(o.errors.empty()) << c.arg << ": " << o.errors[0];
    // This has to be an ASSERT, since the next lines dereference begin(), which is invalid on an
    // empty map.
    ASSERT_EQ(o.lines.size(), 1u) << c.arg;
    EXPECT_EQ(o.lines.begin()->first, c.base) << c.arg;
    EXPECT_TRUE(o.lines.begin()->second == c.wiring) << c.arg;
  }
}

TEST(HostOptions, SoundCardsAreWiredByBase) {
  struct Case {
    std::string arg;
    uint16_t base;
    SoundWiring wiring;
  };
  using K = SoundWiring::Kind;
  for (const Case& c : {
           // The wiring lists kind, audio device, input file, output file and the raw flag. A wav
           // card may leave one of its two files out, as in "/tmp/in.wav," or ",out.wav,raw", but
           // the table of bad options refuses it when both are empty.
           Case{"220=audio", 0x220, {K::audio, "", "", "", false}},
           Case{"0x240=audio:USB Audio", 0x240, {K::audio, "USB Audio", "", "", false}},
           Case{"220=wav:in.wav,out.wav", 0x220, {K::wav, "", "in.wav", "out.wav", false}},
           Case{"220h=wav:/tmp/in.wav,", 0x220, {K::wav, "", "/tmp/in.wav", "", false}},
           Case{"220=wav:,out.wav,raw", 0x220, {K::wav, "", "", "out.wav", true}},
           Case{"220=wav:in.wav,out.wav,raw", 0x220, {K::wav, "", "in.wav", "out.wav", true}},
           Case{"280=none", 0x280, {K::none, "", "", "", false}},
       }) {
    HostOptions o = parse_host_options({"--sound", c.arg});
    ASSERT_TRUE(o.errors.empty()) << c.arg << ": " << o.errors[0];
    ASSERT_EQ(o.sound.size(), 1u) << c.arg;
    EXPECT_EQ(o.sound.begin()->first, c.base) << c.arg;
    EXPECT_TRUE(o.sound.begin()->second == c.wiring) << c.arg;
  }
  EXPECT_TRUE(parse_host_options({}).sound.empty());
  // "220" and "0x220" are the same base, so the second option replaces the first and one audio
  // card remains.
  HostOptions twice = parse_host_options({"--sound=220=none", "--sound", "0x220=audio", "/V"});
  ASSERT_TRUE(twice.errors.empty());
  ASSERT_EQ(twice.sound.size(), 1u);
  EXPECT_EQ(twice.sound.at(0x220).kind, K::audio);
  EXPECT_EQ(twice.command_tail, "/V");
}

// The two spellings of 3F8 must reach one map key. Otherwise both lines would remain and the size
// check would fail.
TEST(HostOptions, LaterLineForTheSameBaseWins) {
  HostOptions o = parse_host_options({"--line=3F8=pty", "--line", "0x3f8=listen:9", "/B"});
  ASSERT_TRUE(o.errors.empty());
  ASSERT_EQ(o.lines.size(), 1u);
  EXPECT_EQ(o.lines.at(0x3F8).kind, LineWiring::Kind::listen);
  EXPECT_EQ(o.command_tail, "/B");
}

TEST(HostOptions, ModemSettings) {
  HostOptions defaults = parse_host_options({});
  // This comparison would still pass if a default in ModemOptions changed, so the checks after it
  // fix the values themselves: port 2323, pacing on and automatic telnet.
  EXPECT_TRUE(defaults.modem == ModemOptions{});
  EXPECT_EQ(defaults.modem.listen_port, 2323);
  EXPECT_TRUE(defaults.modem.pacing);
  EXPECT_EQ(defaults.modem.telnet, TelnetMode::automatic);
  EXPECT_TRUE(defaults.lines.empty());

  HostOptions o = parse_host_options({"--modem-listen", "127.0.0.1:2424", "--phonebook=/tmp/pb.txt",
                                      "--no-pacing", "--telnet", "off"});
  ASSERT_TRUE(o.errors.empty()) << o.errors[0];
  EXPECT_EQ(o.modem.listen_address, "127.0.0.1");
  EXPECT_EQ(o.modem.listen_port, 2424);
  EXPECT_EQ(o.modem.phonebook, "/tmp/pb.txt");
  EXPECT_FALSE(o.modem.pacing);
  EXPECT_EQ(o.modem.telnet, TelnetMode::off);

  // Port 0 is a valid listening port and must be kept as 0, not replaced by the default 2323.
  HostOptions any_port = parse_host_options({"--modem-listen", "[::1]:0"});
  ASSERT_TRUE(any_port.errors.empty());
  EXPECT_EQ(any_port.modem.listen_address, "::1");
  EXPECT_EQ(any_port.modem.listen_port, 0);

  // A bare number is taken as the port, and the address stays empty.
  HostOptions port_only = parse_host_options({"--modem-listen=2525", "--telnet=on"});
  ASSERT_TRUE(port_only.errors.empty());
  EXPECT_EQ(port_only.modem.listen_address, "");
  EXPECT_EQ(port_only.modem.listen_port, 2525);
  EXPECT_EQ(port_only.modem.telnet, TelnetMode::on);
}

TEST(HostOptions, UsageNamesEveryOption) {
  const std::string usage = host_options_usage();
  // The list is kept by hand, so a new option is checked here only after its name has been added.
  for (const char* name : {"--drive", "--no-mouse", "--line", "--modem-listen", "--phonebook",
                           "--no-pacing", "--telnet", "--sound", "--printer", "--help"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace korvex::host
