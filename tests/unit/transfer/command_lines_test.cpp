/*
 * Checks how the command lines for the external transfer driver are built and then split into
 * arguments. receive_command_for and send_command_for both start from the ZMODEM receive command,
 * cut off its protocol part and add the tail that the tables hold for the protocol.
 * driver_arguments turns such a line into a list in which the program path and the file path each
 * stay whole.
 */
#include "transfer/command_lines.h"

#include <gtest/gtest.h>

namespace korvex::transfer {
namespace {

const std::string kReceive = "C:\\TERM\\DSZ port 2 speed 57600 rz -mrr";
const std::string kPrefix = "C:\\TERM\\DSZ port 2 speed 57600 ";

// init_transfer_tables also fills the text characters and the history, which these tests do not
// need.
TransferTables tables() {
  TransferTables t;
  std::string text_chars;
  terminal::HistoryBuffer history;
  init_transfer_tables(t, text_chars, history);
  return t;
}

TEST(CommandLines, EveryProtocolReceivesAndSendsWithItsTail) {
  struct Case {
    int protocol;
    const char* receiving;
    const char* sending;
  };
  // The two directions differ in more than the first letter: protocol 3 receives with -g but sends
  // with -k, and protocol 5 receives with rc but sends with sx.
  const Case cases[] = {
      {1, "rz -mrr", "sz -mrr c:/a/b/x.zip"}, {2, "rb", "sb c:/a/b/x.zip"},
      {3, "rb -g", "sb -k c:/a/b/x.zip"},     {4, "rx", "sx c:/a/b/x.zip"},
      {5, "rc", "sx c:/a/b/x.zip"},           {6, "ro", "sx -k c:/a/b/x.zip"},
      {7, "rx -g", "sx c:/a/b/x.zip"},
  };
  const TransferTables t = tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    EXPECT_EQ(receive_command_for(t, kReceive, c.protocol), kPrefix + c.receiving);
    EXPECT_EQ(send_command_for(t, kReceive, c.protocol, "C:\\A\\B\\", "X.ZIP"),
              kPrefix + c.sending);
  }
  // ZMODEM receives with the receive command unchanged.
  EXPECT_EQ(receive_command_for(t, kReceive, 1), kReceive);
}

TEST(CommandLines, SendPathsAreLowerCaseWithForwardSlashesAndWildcardsKept) {
  const TransferTables t = tables();
  // Only the file path is changed; the program path in front keeps its capitals and backslashes.
  EXPECT_EQ(send_command_for(t, kReceive, 3, "D:\\UP\\", "Report.TXT"),
            "C:\\TERM\\DSZ port 2 speed 57600 sb -k d:/up/report.txt");
  EXPECT_EQ(send_command_for(t, kReceive, 1, "C:\\UP\\", "Data.TXT"),
            kPrefix + "sz -mrr c:/up/data.txt");
  EXPECT_EQ(send_command_for(t, kReceive, 4, "C:\\UP\\", "*.TX?"), kPrefix + "sx c:/up/*.tx?");
}

TEST(CommandLines, ACommandTooShortToCutGivesJustTheTail) {
  const TransferTables t = tables();
  // The r of rb is what remains of the receive command after the cut, so an empty command gives
  // only b. The s of sb is added when sending and is there in any case.
  EXPECT_EQ(receive_command_for(t, "", 2), "b");
  EXPECT_EQ(send_command_for(t, "rz", 2, "C:\\", "A"), "sb c:/a");
}

TEST(CommandLines, ArgumentsAreTheWordsAndTheSendPathStaysWhole) {
  struct Case {
    std::string line;
    std::vector<std::string> argv;
  };
  // Splitting at each blank would not do, since both the program path and the file path may
  // contain some. Lines without words give an empty list, not one empty argument.
  const Case cases[] = {
      {kReceive, {"C:\\TERM\\DSZ", "port", "2", "speed", "57600", "rz", "-mrr"}},
      {"C:\\TERM\\GSZ portx 3e8,5 speed 9600 rb -g",
       {"C:\\TERM\\GSZ", "portx", "3e8,5", "speed", "9600", "rb", "-g"}},
      // A start directory with blanks is still one program.
      {"C:\\MY TERM\\DSZ port 1 speed 19200 rx",
       {"C:\\MY TERM\\DSZ", "port", "1", "speed", "19200", "rx"}},
      // Blanks and shell characters in the path are one argument, as written.
      {kPrefix + "sz -mrr c:/up/my file; rm -rf $(x) | y.txt",
       {"C:\\TERM\\DSZ", "port", "2", "speed", "57600", "sz", "-mrr",
        "c:/up/my file; rm -rf $(x) | y.txt"}},
      {kPrefix + "sb -k c:/up/'q\"`.txt",
       {"C:\\TERM\\DSZ", "port", "2", "speed", "57600", "sb", "-k", "c:/up/'q\"`.txt"}},
      {kPrefix + "sx c:/a/b/x.zip",
       {"C:\\TERM\\DSZ", "port", "2", "speed", "57600", "sx", "c:/a/b/x.zip"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(driver_arguments(c.line), c.argv);
  }
}

}  // namespace
}  // namespace korvex::transfer
