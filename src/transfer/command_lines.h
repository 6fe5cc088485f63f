// The protocol driver's command lines: the receive and send forms cut from
// the ZMODEM receive command, and the argument vector a command line becomes
// when the driver is run (no shell: every word is passed as it stands).
#pragma once

#include <string>
#include <vector>

#include "transfer/transfer_tables.h"

namespace korvex::transfer {

// The receive command of protocol 1-7: the receive command without its last
// six characters ("z -mrr") + the protocol's receive tail.
std::string receive_command_for(const TransferTables& tables, const std::string& receive_command,
                                int protocol);

// The send command of protocol 1-7: the receive command without its last
// seven characters ("rz -mrr") + "s" + the send tail + " " + the directory
// (ending in a backslash) and the name, both in lower case, every backslash
// turned into a forward slash.
std::string send_command_for(const TransferTables& tables, const std::string& receive_command,
                             int protocol, const std::string& directory, const std::string& name);

// The argument vector of a driver command line. The program is everything
// before the first " port " or " portx " word (a start directory may hold
// blanks); without one, the first word. The other words are split at blanks,
// except that after a send command word (sz, sb, sx) and its options (words
// starting with "-") the rest of the line is one argument, the path, blanks
// and all. Nothing in the line is interpreted: quotes, ";", "$", "|" and
// the like are passed on as they are.
std::vector<std::string> driver_arguments(const std::string& command_line);

}  // namespace korvex::transfer
