/*
 * Checks the lists that init_transfer_tables fills for baud rates, protocol names and command
 * tails, along with the text characters and the cleared history. The lists are indexed from 1,
 * with empty entries at both ends.
 */
#include "transfer/transfer_tables.h"

#include <gtest/gtest.h>

namespace korvex::transfer {
namespace {

TEST(TransferTables, HoldTheFixedEntriesFromOneWithAnEmptyOneAfterTheLast) {
  TransferTables t;
  std::string text_chars;
  terminal::HistoryBuffer history;
  // Text put in beforehand shows that the call really resets the history to blanks.
  history.append("CONNECT 57600");
  init_transfer_tables(t, text_chars, history);

  const std::vector<std::string> bauds{"", " 9600", "19200", "38400", "57600", "115200", ""};
  EXPECT_EQ(t.BaudList, bauds);
  // This has to be an ASSERT: the lines below index up to kProtocolCount + 1 and must not run on a
  // shorter list.
  ASSERT_EQ(t.ProtocolNames.size(), size_t(kProtocolCount + 2));
  for (int p = 1; p <= kProtocolCount; ++p) EXPECT_EQ(t.ProtocolNames[p].size(), 8u) << p;
  EXPECT_EQ(t.ProtocolNames[3], "YMODEM-k");
  EXPECT_EQ(t.ProtocolNames[kAsciiProtocol], "ASCII   ");
  EXPECT_EQ(t.ProtocolNames[kProtocolCount + 1], "");
  // The receive and send tails differ exactly where the protocols do.
  const std::vector<std::string> receive{"", "z -mrr", "b", "b -g", "x", "c", "o", "x -g", "", ""};
  const std::vector<std::string> send{"", "z -mrr", "b", "b -k", "x", "x", "x -k", "x", "", ""};
  EXPECT_EQ(t.ReceiveSuffix, receive);
  EXPECT_EQ(t.SendSuffix, send);

  EXPECT_EQ(text_chars,
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890:\\-!.=&_@ "
            "*?+()%$#{}[];:'`~<>,./^");
  EXPECT_EQ(history.text(), std::string(40, ' '));
}

}  // namespace
}  // namespace korvex::transfer
