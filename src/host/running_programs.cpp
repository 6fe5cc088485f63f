#include "host/running_programs.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace korvex::host {

namespace {

enum State : int { kFree, kSpawning, kRunning };

struct Place {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> pid{0};
};

// A signal handler can reach nothing but globals: the program's one list of
// running programs.
Place g_places[kMaxRunningPrograms];
std::atomic<int> g_stopping{0};

constexpr int kSpawnWaitMs = 1000;
constexpr int kKillWaitMs = 1000;
constexpr int kNapMs = 5;

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

void nap() {
  timespec t{0, kNapMs * 1'000'000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Signals each program still in `pids`.
void signal_all(const pid_t (&pids)[kMaxRunningPrograms], int sig) {
  for (pid_t pid : pids) {
    if (pid > 0) kill(-pid, sig);
  }
}

// Whether every program in `pids` has ended; those that have are taken out.
// One is reaped here when its own thread has not done so yet: the process is
// about to end, and nothing waits for the outcome any more.
bool all_ended(pid_t (&pids)[kMaxRunningPrograms]) {
  bool all = true;
  for (int i = 0; i < kMaxRunningPrograms; ++i) {
    const pid_t pid = pids[i];
    if (pid <= 0) continue;
    const Place& place = g_places[i];
    bool ended = place.state.load() != kRunning || place.pid.load() != pid;
    if (!ended) {
      int status = 0;
      const pid_t reaped = waitpid(pid, &status, WNOHANG);
      ended = reaped == pid || (reaped < 0 && errno == ECHILD);
    }
    if (ended) {
      pids[i] = 0;
    } else {
      all = false;
    }
  }
  return all;
}

bool wait_until_ended(pid_t (&pids)[kMaxRunningPrograms], int64_t deadline_ms) {
  for (;;) {
    if (all_ended(pids)) return true;
    if (now_ms() >= deadline_ms) return false;
    nap();
  }
}

}  // namespace

int announce_program_start() {
  for (int i = 0; i < kMaxRunningPrograms; ++i) {
    int expected = kFree;
    if (!g_places[i].state.compare_exchange_strong(expected, kSpawning)) continue;
    if (g_stopping.load() != 0) {
      g_places[i].state.store(kFree);
      return -1;
    }
    return i;
  }
  return -1;
}

void program_started(int place, pid_t pid) {
  if (place < 0 || place >= kMaxRunningPrograms) return;
  g_places[place].pid.store(pid);
  g_places[place].state.store(kRunning);
}

void program_gone(int place) {
  if (place < 0 || place >= kMaxRunningPrograms) return;
  g_places[place].pid.store(0);
  g_places[place].state.store(kFree);
}

void stop_running_programs(int grace_ms) {
  g_stopping.store(1);
  // From here on no start is announced; one announced before ends its spawn
  // in moments.
  const int64_t start = now_ms();
  for (const Place& place : g_places) {
    while (place.state.load() == kSpawning && now_ms() - start < kSpawnWaitMs) nap();
  }
  pid_t pids[kMaxRunningPrograms] = {};
  for (int i = 0; i < kMaxRunningPrograms; ++i) {
    if (g_places[i].state.load() == kRunning) pids[i] = g_places[i].pid.load();
  }
  signal_all(pids, SIGTERM);
  if (wait_until_ended(pids, now_ms() + grace_ms)) return;
  signal_all(pids, SIGKILL);
  wait_until_ended(pids, now_ms() + kKillWaitMs);
}

}  // namespace korvex::host
