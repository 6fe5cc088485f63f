// The end of the program by a signal: SIGINT, SIGTERM, SIGHUP (the window
// closed, the SSH link lost) and SIGQUIT, and the faults SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT and SIGPIPE. The handler does only async-signal-safe work,
// in this order: it wipes the secret files on disk (secret_files.h), stops
// the programs running on the line and waits for them to end
// (running_programs.h), wipes again whatever those left, sets the sizes in
// the headers of the WAV files being written (wav_headers.h), puts the user's
// terminal back (the restore set below), and then the program dies of the
// signal as if it had not been caught, so its parent sees why it ended.
//
// The handler does this work itself rather than have the program unwind to
// its orderly exit: a signal may come while the program waits where none of
// its loops runs (for a child's or the shell's end, in a blocking write to a
// line or a printer), and the orderly exit talks to the modem and waits out
// its guard times, on a terminal that may be gone. What must not be skipped
// is small, and safe to do from the handler whatever the program was doing.
//
// A termination signal that reaches another thread is passed on to the main
// thread, so that nothing the main thread does (writing a key file) runs
// alongside the cleanup; a fault is dealt with on the thread it happened on.
#pragma once

namespace korvex::host {

// Installs the handlers, once: the thread of the first call (the main
// thread, at the program's start) is the one termination signals are dealt
// with on. Later calls do nothing.
void install_fatal_signal_handlers();

// The user's terminal put back as it was found, async-signal-safe; nullptr
// while there is none to put back.
void set_terminal_restore(void (*restore)());

}  // namespace korvex::host
