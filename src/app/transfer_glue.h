// The transfer commands working on the session: their context made of the
// session's terminal, tables and state, and which protocol driver runs.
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

// The name of the driver that runs ("GSZ ", "DSZ " or empty), once the
// download directory is known: the user's own GSZ, else DSZ, in the start
// directory when the host lets it run with received files going to the
// download directory; else driver_beside_program. `refused` tells whether a
// driver of the user's was passed over.
std::string usable_driver_name(Session& s, bool& refused);

}  // namespace korvex::app
