/*
 * Checks which serial line LinePorts hands out for a port base, and when it builds it. The tests
 * construct a LinePorts from a line map, modem settings and a modem factory, or from parsed host
 * options, then ask line_at() for bases. They tell the backends apart mainly by describe(), and
 * ModemMaker's record shows how often the factory ran. Lines are opened by the test, not by
 * line_at(), so the tty, pty and tcp descriptions are read only after open().
 */
#include "host/lines/line_ports.h"

#include <gtest/gtest.h>

#include "host/lines/virtual_modem.h"
#include "machine/null_line.h"
#include "unit/host/lines/line_test_support.h"

namespace korvex::host {
namespace {

using namespace testing;

// Stands in for the virtual modem; remembers the settings it was made with.
struct ModemMaker {
  std::vector<ModemOptions> made;
  LinePorts::ModemFactory factory() {
    // The lambda keeps a pointer to this ModemMaker, so the maker has to be declared before the
    // LinePorts that uses it and outlive it.
    return [this](const ModemOptions& options) {
      made.push_back(options);
      return std::make_unique<machine::NullLine>("virtual modem");
    };
  }
};

TEST(LinePorts, StandardBasesAreModemsAndOthersNeverReceive) {
  ModemMaker modems;
  ModemOptions settings;
  settings.listen_port = 2424;
  LinePorts ports({}, settings, modems.factory());
  for (uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8})
    EXPECT_EQ(ports.line_at(base).describe(), "virtual modem") << std::hex << base;
  ASSERT_EQ(modems.made.size(), 4u);
  EXPECT_EQ(modems.made[0].listen_port, 2424);

  machine::SerialLine& odd = ports.line_at(0x280);
  EXPECT_EQ(odd.describe(), "not connected");
  Collector got;
  odd.open(9600, &got);
  EXPECT_EQ(odd.modem_status(), 0);
  // An unwired line is ready at once, even with a zero timeout, so a sender is not held up by it.
  EXPECT_TRUE(odd.wait_transmitter(0));
  odd.send('x');
  EXPECT_EQ(got.bytes(), "");
  EXPECT_EQ(modems.made.size(), 4u);
}

TEST(LinePorts, EachBaseHasOneLineMadeWhenFirstAskedFor) {
  ModemMaker modems;
  LinePorts ports({}, {}, modems.factory());
  EXPECT_TRUE(modems.made.empty());
  machine::SerialLine& first = ports.line_at(0x2F8);
  EXPECT_EQ(&ports.line_at(0x2F8), &first);
  EXPECT_EQ(modems.made.size(), 1u);
}

TEST(LinePorts, OptionsPickTheBackend) {
  ModemMaker modems;
  LineMap lines;
  lines[0x3F8] = LineWiring{LineWiring::Kind::tty, "/dev/no-such-serial-device", "", 0};
  lines[0x2F8] = LineWiring{LineWiring::Kind::pty, "", "", 0};
  lines[0x280] = LineWiring{LineWiring::Kind::modem, "", "", 0};
  // free_port() has already closed its listener, so no peer is expected; only the description is
  // checked.
  lines[0x3E8] = LineWiring{LineWiring::Kind::tcp, "", "127.0.0.1", free_port()};
  LinePorts ports(lines, {}, modems.factory());

  machine::SerialLine& tty = ports.line_at(0x3F8);
  tty.open(9600, nullptr);
  EXPECT_EQ(tty.describe(), "/dev/no-such-serial-device: No such file or directory");
  machine::SerialLine& pty = ports.line_at(0x2F8);
  pty.open(9600, nullptr);
  // rfind with position 0 matches only at the start, which leaves the varying device number out of
  // the comparison.
  EXPECT_EQ(pty.describe().rfind("pty /dev/", 0), 0u) << pty.describe();
  machine::SerialLine& tcp = ports.line_at(0x3E8);
  tcp.open(9600, nullptr);
  EXPECT_EQ(tcp.describe().rfind("tcp 127.0.0.1:", 0), 0u) << tcp.describe();
  // A modem may be put on a non-standard base too.
  EXPECT_EQ(ports.line_at(0x280).describe(), "virtual modem");
  EXPECT_EQ(ports.line_at(0x2E8).describe(), "virtual modem");
  // One modem for 0x280, which the map names, and one for 0x2E8, which it leaves out.
  EXPECT_EQ(modems.made.size(), 2u);
}

TEST(LinePorts, WithoutAModemTheModemBasesAreUnwired) {
  LinePorts ports({}, {}, nullptr);
  machine::SerialLine& line = ports.line_at(0x3F8);
  line.open(9600, nullptr);
  EXPECT_EQ(line.modem_status(), 0);
  EXPECT_NE(line.describe().find("virtual modem"), std::string::npos);
}

TEST(LinePorts, HostOptionsWireTheBuiltInModemAndTheNamedLines) {
  // The base is read as hexadecimal: 2F8 wires 0x2F8, while 0x3F8 keeps its default.
  HostOptions options = parse_host_options({"--line", "2F8=pty"});
  ASSERT_TRUE(options.errors.empty());
  LinePorts ports(options);
  machine::SerialLine& modem = ports.line_at(0x3F8);
  EXPECT_NE(dynamic_cast<VirtualModem*>(&modem), nullptr) << modem.describe();
  machine::SerialLine& pty = ports.line_at(0x2F8);
  pty.open(9600, nullptr);
  EXPECT_EQ(pty.describe().rfind("pty /dev/", 0), 0u) << pty.describe();
}

}  // namespace
}  // namespace korvex::host
