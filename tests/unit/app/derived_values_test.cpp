/*
 * Checks the texts and numbers worked out from the configuration: port argument, menu row,
 * directories, dial prefix and the receive command. The small functions are tested on their own
 * first, then derive_from_config is run on a whole record to show that it combines them. That call
 * reads StartDir and DriverName from the same DerivedValues it fills, so they have to be set
 * beforehand. Driver detection is the one part here that needs a fake machine, because it looks at
 * files.
 */
#include "app/derived_values.h"

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace korvex::app {
namespace {

struct PortCase {
  int16_t base;
  int16_t irq;
  const char* arg;
  // Rows run from 1 to 8; 0 means the pair has no row of its own.
  int16_t number;
};

class PortPairs : public testing::TestWithParam<PortCase> {};

TEST_P(PortPairs, GiveTheDriverArgumentAndTheMenuRow) {
  const PortCase& c = GetParam();
  // The address is written in lower-case hex and the IRQ in signed decimal, so a pair of -1 and -1
  // gives "portx ffff,-1". The short form "port N" is for the four standard pairs: 0x3E8 with IRQ
  // 4 is "port 3", with IRQ 2 it becomes "portx 3e8,2".
  EXPECT_EQ(driver_port_arg(c.base, c.irq), c.arg);
  EXPECT_EQ(port_number(c.base, c.irq), c.number);
}

INSTANTIATE_TEST_SUITE_P(
    All, PortPairs,
    testing::Values(PortCase{0x3F8, 4, "port 1", 1}, PortCase{0x2F8, 3, "port 2", 2},
                    PortCase{0x3E8, 4, "port 3", 3}, PortCase{0x2E8, 3, "port 4", 4},
                    PortCase{0x3E8, 2, "portx 3e8,2", 5}, PortCase{0x2E8, 2, "portx 2e8,2", 6},
                    PortCase{0x3E8, 5, "portx 3e8,5", 7}, PortCase{0x2E8, 5, "portx 2e8,5", 8},
                    // A standard address with another IRQ is no standard pair.
                    PortCase{0x3F8, 3, "portx 3f8,3", 0}, PortCase{0x2F8, 4, "portx 2f8,4", 0},
                    PortCase{0x1234, 11, "portx 1234,11", 0},
                    // Foreign record contents still give a text.
                    PortCase{-1, -1, "portx ffff,-1", 0}, PortCase{0, 0, "portx 0,0", 0}));

// Without its backslash a root can be joined to a file name like other directories. C:\A is one
// letter longer than a root and must already stay whole.
TEST(StartDir, ARootLosesItsBackslashAndOtherDirectoriesStayAsTheyAre) {
  EXPECT_EQ(start_dir_from("C:\\"), "C:");
  EXPECT_EQ(start_dir_from("D:\\"), "D:");
  EXPECT_EQ(start_dir_from("C:\\TERM"), "C:\\TERM");
  EXPECT_EQ(start_dir_from("C:\\A"), "C:\\A");
}

TEST(ReceiveCommand, FromTheRootHasASingleBackslashBeforeTheDriver) {
  EXPECT_EQ(receive_command(start_dir_from("C:\\"), "DSZ ", "port 2", 57600),
            "C:\\DSZ port 2 speed 57600 rz -mrr");
  // The blank at the end of the driver name is what separates it from the port argument, and the
  // argument is put into lower case.
  EXPECT_EQ(receive_command("C:\\TERM", "GSZ ", "PORTX 3E8,5", 115200),
            "C:\\TERM\\GSZ portx 3e8,5 speed 115200 rz -mrr");
}

TEST(DeriveFromConfig, TrimsTheTextFieldsAndFormatsTheStatusTexts) {
  DerivedValues d;
  // The receive command is built from these two fields, so they must be filled before the
  // derivation.
  d.StartDir = "C:\\TERM";
  d.DriverName = "DSZ ";
  ConfigRecord r;
  r.PortBase = 0x2F8;
  r.PortIrq = 3;
  r.BaudRate = 19200;
  r.DialMode = 'P';
  // Blanks go from both ends, while the ^M inside stays as two characters and is not turned into a
  // CR here.
  r.InitString = "   AT&F^MATZ   ";
  r.DownloadDir = "  C:\\DL ";
  r.SampleRate = 12000;
  derive_from_config(d, r);
  EXPECT_EQ(d.ModemInit, "AT&F^MATZ");
  EXPECT_EQ(d.DownloadPath, "C:\\DL");
  EXPECT_EQ(d.DialPrefix, "ATDP");
  EXPECT_EQ(d.DriverPortArg, "port 2");
  EXPECT_EQ(d.PortNumber, 2);
  EXPECT_EQ(d.PortAddressText, "2F8");
  EXPECT_EQ(d.IrqText, "3");
  EXPECT_EQ(d.BaudText, "19200");
  EXPECT_EQ(d.ActiveSampleRate, 12000);
  EXPECT_EQ(d.ReceiveCommand, "C:\\TERM\\DSZ port 2 speed 19200 rz -mrr");
}

TEST(DeriveFromConfig, AnAllBlankInitStringBecomesEmpty) {
  DerivedValues d;
  ConfigRecord r;
  // There is no character for the trimming to stop at, so the whole text has to go.
  r.InitString = std::string(80, ' ');
  derive_from_config(d, r);
  EXPECT_EQ(d.ModemInit, "");
}

TEST(FileNameChars, PunctuationFirstThenLettersAndDigits) {
  const std::string chars = file_name_chars();
  // The equals sign stands twice among these 18 characters, so the list is not free of duplicates.
  EXPECT_EQ(chars.substr(0, 18), ":\\-!.=&_$@%^()=|`~");
  EXPECT_EQ(chars.substr(18), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890");
}

struct DriverCase {
  std::vector<std::string> files;
  // The name carries its trailing blank, ready for the receive command; empty means no driver was
  // found.
  const char* name;
};

class DriverDetection : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverDetection, GszWinsOverDsz) {
  fakes::FakeMachine fm;
  // Empty files will do, since detection goes by the name. Case does not matter and a name without
  // extension counts, but .TXT and .BAT do not.
  for (const std::string& f : GetParam().files) fm.dir.write_file(f, "");
  EXPECT_EQ(detect_driver_name(fm.dos), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(All, DriverDetection,
                         testing::Values(DriverCase{{}, ""}, DriverCase{{"DSZ.COM"}, "DSZ "},
                                         DriverCase{{"dsz.exe"}, "DSZ "},
                                         DriverCase{{"dsz"}, "DSZ "},
                                         DriverCase{{"GSZ.EXE"}, "GSZ "},
                                         DriverCase{{"DSZ.EXE", "GSZ.COM"}, "GSZ "},
                                         DriverCase{{"DSZ.TXT", "GSZ.BAT"}, ""}));

}  // namespace
}  // namespace korvex::app
