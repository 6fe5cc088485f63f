/*
 * Fills the transfer tables by position: one protocol number picks the name and both command
 * tails, so the three lists must keep the same order.
 */
#include "transfer/transfer_tables.h"

namespace korvex::transfer {

void init_transfer_tables(TransferTables& tables, std::string& TextChars,
                          terminal::HistoryBuffer& ReceiveHistory) {
  tables.BaudList = {"", " 9600", "19200", "38400", "57600", "115200", ""};
  tables.ProtocolNames = {"",         "ZMODEM  ", "YMODEM  ", "YMODEM-k", "XMODEM  ",
                          "XMODEM/C", "XMODEM/O", "QMODEM-g", "ASCII   ", ""};
  tables.ReceiveSuffix = {"", "z -mrr", "b", "b -g", "x", "c", "o", "x -g", "", ""};
  // Protocol 3 gives "sb -k" here; entry 8, ASCII, stays empty because no driver runs for it.
  tables.SendSuffix = {"", "z -mrr", "b", "b -k", "x", "x", "x -k", "x", "", ""};
  TextChars = std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890") +
              ":\\-!.=&_@" + " *?+()%$#{}[];:'" + "`" + "~<>,./^";
  ReceiveHistory.reset();
}

}  // namespace korvex::transfer
