// Leaving a session from wherever the program is: the quit question and the
// error trap can end the run from inside any dialog, and the set-up and F3
// restart it. Both unwind to Session::run, which carries them out (the
// orderly exit, or a restart with all state new).
#pragma once

namespace korvex::app {

struct ExitRequested {};
struct RestartRequested {};

}  // namespace korvex::app
