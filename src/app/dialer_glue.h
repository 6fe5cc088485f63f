// The phone directory and the dialler working on the session: their context
// made of the session's state, the main loop's key dispatcher and the
// secure-connect choice of the features.
#pragma once

#include "dialer/dialer_context.h"

namespace korvex::app {

class Session;

// telenum.dat lives with the program's other files in the start directory.
dialer::DialerContext dialer_context(Session& s);

}  // namespace korvex::app
