// The terminal's main loop: it owns the screen and the serial port from the
// end of the start-up to the restart or the exit. Each pass reads at most one
// key, dispatches it or sends it, and feeds the receive parser what the ring
// holds (for a slice of time at most), carrying out what the received bytes
// ask for: a voice command, the download, an answer (which goes out paced
// while the loop goes on). The keyboard is thus looked at once per batch of
// received bytes, and the screen drawn when the bytes at hand are used up.
// A pass with nothing to do sleeps until a key, bytes, or the deadline of an
// unfinished sequence or of the next answer byte.
#pragma once

#include <string>

namespace korvex::app {

class Session;

// Runs the offline loop for ever; the session leaves it only through
// ExitRequested (the quit question) or RestartRequested (F3, the set-up).
void run_main_loop(Session& s);

// One pass of the offline loop: the key (the seed fed, an extended key
// dispatched, an ordinary one sent while the port is open), the bytes
// waiting while the port is open, the next dialling pass while entries are
// pending, and the online loop once a call has connected. A pass with
// nothing to do lets the host sleep.
void offline_pass(Session& s);

// A dialled call has connected: the connect script, the secure request when
// a key was chosen, then keys and the bytes waiting each pass (received text
// captured while capture is on) until the carrier drops or the line is hung
// up. Afterwards every file is closed, the line hung up if it is not yet,
// and capture and the online session end.
void online_loop(Session& s);

// A key as the loops handle it: an extended key dispatched (after what is
// left of an answer has gone out), any other sent (behind such an answer).
// (The F1 and F10 events were served when the key was read.)
void handle_key(Session& s, const std::string& key);

}  // namespace korvex::app
