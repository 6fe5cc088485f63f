// The transfer commands working on the session: their context made of the
// session's terminal, tables and state, and the driver found beside the
// program when the start directory has none.
#pragma once

#include <string>

#include "transfer/file_commands.h"

namespace korvex::app {

class Session;
class HostServices;

transfer::TransferContext transfer_context(Session& s);

// "DSZ " or "GSZ " when the host has that driver beside the program, GSZ
// first as in the start directory; else empty.
std::string driver_beside_program(HostServices& host);

}  // namespace korvex::app
