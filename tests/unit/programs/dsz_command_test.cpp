/*
 * Checks the translation of a DSZ command line into a call of lrzsz. A line is split into words
 * and parsed into a DszCommand, from which lrzsz_options builds the program name and options,
 * while the file names stay apart in paths. The parser reports a bad line through its error text,
 * and an empty error means that the other fields can be used. One table holds lines that must be
 * accepted with their exact result, another holds lines that must be refused.
 */
#include "dsz_command.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvex::dsz {
namespace {

// Splits at white space the way a shell would without quotes, so an empty line gives no words at
// all and a path with a blank in it cannot be written in these tables.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& w : v) out += (out.empty() ? "" : " ") + w;
  return out;
}

// One accepted line and its expected result. For "port 2 speed 57600 sb -k d:/up/report.txt" the
// options are "sz --ymodem -vv --1k" and the path is "d:/up/report.txt"; port and speed appear in
// neither.
struct Good {
  const char* line;
  const char* lrzsz;  // the options given to lrzsz
  const char* paths;
};

// Every protocol and direction the terminal's transfer tables produce, after
// the driver name.
const Good kGood[] = {
    {"port 2 speed 57600 rz -mrr", "rz --zmodem -vv --restricted --keep-uppercase", ""},
    {"port 2 speed 57600 rb", "rz --ymodem -vv --restricted --keep-uppercase", ""},
    {"port 2 speed 57600 rb -g", "rz --ymodem -vv --restricted --keep-uppercase", ""},
    {"port 2 speed 57600 rx", "rz --xmodem -vv --restricted --keep-uppercase", ""},
    {"port 2 speed 57600 rc", "rz --xmodem -vv --restricted --keep-uppercase --with-crc", ""},
    {"port 2 speed 57600 ro", "rz --xmodem -vv --restricted --keep-uppercase --with-crc", ""},
    {"port 2 speed 57600 rx -g", "rz --xmodem -vv --restricted --keep-uppercase --with-crc", ""},
    {"port 2 speed 57600 sz -mrr c:/a/b/x.zip", "sz --zmodem -vv --resume", "c:/a/b/x.zip"},
    {"port 2 speed 57600 sb d:/up/report.txt", "sz --ymodem -vv", "d:/up/report.txt"},
    {"port 2 speed 57600 sb -k d:/up/report.txt", "sz --ymodem -vv --1k", "d:/up/report.txt"},
    {"port 2 speed 57600 sx c:/x.zip", "sz --xmodem -vv", "c:/x.zip"},
    {"port 2 speed 57600 sx -k c:/x.zip", "sz --xmodem -vv --1k", "c:/x.zip"},
    {"portx 3e8,5 speed 115200 rz -mrr", "rz --zmodem -vv --restricted --keep-uppercase", ""},
    {"port 1 speed 9600 sz -mrr c:/dl/*.txt c:/y.bin", "sz --zmodem -vv --resume",
     "c:/dl/*.txt c:/y.bin"},
    {"speed 19200 port 4 rx name.dat", "rz --xmodem -vv --restricted --keep-uppercase", "name.dat"},
    {"rz", "rz --zmodem -vv --restricted --keep-uppercase", ""},
    {"--drive D=/tmp PORT 3 SPEED 38400 RZ -MRR", "rz --zmodem -vv --restricted --keep-uppercase",
     ""},
};

TEST(DszCommand, EveryTableLineParsesToItsLrzszCall) {
  for (const Good& g : kGood) {
    const DszCommand c = parse_dsz_command(words(g.line));
    // A refused line ends the test here, because the options of a failed parse would say nothing.
    ASSERT_EQ(c.error, "") << g.line;
    EXPECT_EQ(join(lrzsz_options(c)), g.lrzsz) << g.line;
    EXPECT_EQ(join(c.paths), g.paths) << g.line;
  }
}

TEST(DszCommand, PortAndSpeedAreRead) {
  DszCommand c = parse_dsz_command(words("portx 3e8,5 speed 115200 rb"));
  // The address after portx is read as hexadecimal without a prefix, and the interrupt after the
  // comma follows it.
  EXPECT_EQ(c.port_address, 0x3e8u);
  EXPECT_EQ(c.port_irq, 5);
  EXPECT_EQ(c.speed, 115200u);
  c = parse_dsz_command(words("port 2 speed 57600 sb -k d:/up/report.txt"));
  EXPECT_EQ(c.port, 2);
  EXPECT_TRUE(c.send);
  EXPECT_TRUE(c.one_k);
  EXPECT_EQ(c.protocol, Protocol::Ymodem);
  c = parse_dsz_command(words("--drive=D=/srv --drive E=/mnt rz"));
  // Both spellings of the option are taken and their order is kept. In --drive=D=/srv only the
  // first equals sign separates, so the value is D=/srv.
  EXPECT_EQ(join(c.drive_options), "D=/srv E=/mnt");
}

// The lines cover missing, malformed, repeated and out-of-range values: port 4 is accepted in the
// table above, 0 and 5 are refused here. Options must suit the protocol and direction, so -g goes
// with rb and rx but not with rz, rc or sb. File names are refused for rz and rb, where the sender
// supplies them, while rx takes one at most and sz needs at least one.
TEST(DszCommand, BadLinesAreRefusedWithAMessage) {
  const char* bad[] = {
      "",
      "port 2 speed 57600",
      "port 5 speed 57600 rz",
      "port 0 rz",
      "port x rz",
      "port",
      "portx 3e8 rz",
      "portx zz,5 rz",
      "portx 3e8,99 rz",
      "speed fast rz",
      "speed 12 rz",
      "speed 99999999 rz",
      "port 1 port 2 rz",
      "speed 9600 speed 9600 rz",
      "port 2 speed 57600 rq",
      "port 2 speed 57600 rz -g",
      "port 2 speed 57600 rz -mr",
      "port 2 speed 57600 rz file.txt",
      "port 2 speed 57600 rb -k",
      "port 2 speed 57600 rb name",
      "port 2 speed 57600 rx a b",
      "port 2 speed 57600 rc -g",
      "port 2 speed 57600 sz",
      "port 2 speed 57600 sz -mrr",
      "port 2 speed 57600 sb -g x",
      "port 2 speed 57600 sx a b",
      "port 2 speed 57600 sx -mrr a",
      "--bogus rz",
      "--drive",
  };
  for (const char* line : bad) {
    const DszCommand c = parse_dsz_command(words(line));
    EXPECT_NE(c.error, "") << '"' << line << '"';
    // A bad line must not pass for a request for help.
    EXPECT_FALSE(c.help) << line;
  }
}

TEST(DszCommand, HelpWinsAndTellsTheNearestVariants) {
  EXPECT_TRUE(parse_dsz_command(words("--help")).help);
  // Help is recognised even when a valid command follows it.
  EXPECT_TRUE(parse_dsz_command(words("-h rz")).help);
  const std::string usage = dsz_usage("dsz");
  for (const char* topic :
       {"YMODEM-g", "XMODEM/O", "QMODEM-g", "-mrr", "XMODEM.DAT", "KORVEX_DRIVES"}) {
    EXPECT_NE(usage.find(topic), std::string::npos) << topic;
  }
}

}  // namespace
}  // namespace korvex::dsz
