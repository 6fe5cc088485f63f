// The fixed tables of the file-transfer protocols: the line speeds the set-up
// offers, the protocol names of the menu and the command tails of the
// external protocol driver, plus the characters free-text fields accept.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminal_state.h"

namespace korvex::transfer {

// The ASCII protocol, built in; it has no driver command.
constexpr int kAsciiProtocol = 8;
constexpr int kProtocolCount = 8;
constexpr int kBaudCount = 5;

// Lists indexed from 1 (element 0 is empty), with one empty element after
// the last entry.
struct TransferTables {
  std::vector<std::string> BaudList;       // " 9600" ... "115200"
  std::vector<std::string> ProtocolNames;  // 8 characters each
  std::vector<std::string> ReceiveSuffix;  // after "r" in a receive command
  std::vector<std::string> SendSuffix;     // after "s" in a send command
};

// Fills the tables and `TextChars`, and sets the receive history to 40 spaces.
void init_transfer_tables(TransferTables& tables, std::string& TextChars,
                          terminal::HistoryBuffer& ReceiveHistory);

}  // namespace korvex::transfer
