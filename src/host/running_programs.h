// The programs running with the serial line handed over (line_child.h), kept
// where a signal handler can reach them, so that when a signal ends the
// terminal it stops them too: they run in process groups of their own,
// which neither the terminal's hang-up nor the keyboard's signals reach.
//
// A start is announced before the program is spawned and its pid noted right
// after. Once the stop has begun no start is allowed any more, and the stop
// waits for a spawn under way, so a program spawned at that very moment is
// never missed.
#pragma once

#include <sys/types.h>

namespace korvex::host {

inline constexpr int kMaxRunningPrograms = 4;

// Before a spawn: the program's place in the list, or -1 when no program
// may start (the stop has begun, or the list is full).
int announce_program_start();
// The spawn worked: the program's pid, which is also its process group.
void program_started(int place, pid_t pid);
// The spawn failed, or the program has ended and is about to be reaped.
void program_gone(int place);

// Async-signal-safe. Lets no program start any more, sends SIGTERM to the
// group of each one running, SIGKILL to those still there after `grace_ms`,
// and returns once all have ended (or a second after the SIGKILL).
void stop_running_programs(int grace_ms);

}  // namespace korvex::host
