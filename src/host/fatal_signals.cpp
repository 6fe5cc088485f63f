#include "host/fatal_signals.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "host/audio/wav_headers.h"
#include "host/running_programs.h"
#include "host/secret_files.h"

namespace korvex::host {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// SIGPIPE too: a write to a pipe or socket that nobody reads any more.
constexpr std::array<int, 6> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE};
// How long the programs on the line have to end after SIGTERM.
constexpr int kStopGraceMs = 2000;

// What the handler needs; a handler can reach nothing but globals.
struct SignalState {
  std::atomic<bool> installed{false};
  pthread_t main_thread{};
  std::atomic<void (*)()> restore{nullptr};
  // A stack of its own for the handler, so that a stack overflow still
  // cleans up.
  alignas(16) char handler_stack[64 * 1024] = {};
};
SignalState g_signals;

bool is_ending_signal(int sig) {
  for (int ending : kEndingSignals) {
    if (sig == ending) return true;
  }
  return false;
}

extern "C" void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  if (is_ending_signal(sig) && !pthread_equal(pthread_self(), g_signals.main_thread)) {
    // The main thread does the work; this one goes on until the end.
    pthread_kill(g_signals.main_thread, sig);
    errno = saved_errno;
    return;
  }
  wipe_held_secret_files();
  stop_running_programs(kStopGraceMs);
  // What a program wrote before it ended (a key tool's result).
  wipe_held_secret_files();
  finish_held_wav_headers();
  if (void (*restore)() = g_signals.restore.load()) restore();
  errno = saved_errno;
  // Die of the signal as if it had never been caught: the default action
  // takes over as soon as the handler returns (or, for a fault, when the
  // instruction runs again).
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_fatal_signal_handlers() {
  if (g_signals.installed.exchange(true)) return;
  g_signals.main_thread = pthread_self();
  stack_t stack{};
  stack.ss_sp = g_signals.handler_stack;
  stack.ss_size = sizeof g_signals.handler_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  // No second signal breaks into the cleanup; it ends the program after it.
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndingSignals) sigaction(sig, &action, nullptr);
  for (int sig : kFaultSignals) sigaction(sig, &action, nullptr);
}

void set_terminal_restore(void (*restore)()) {
  g_signals.restore.store(restore);
}

}  // namespace korvex::host
