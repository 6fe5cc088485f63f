// The running terminal: every piece of shared run-time state, grouped by
// owner, and the objects that work on it. One Session lives from start step 1
// to the restart or the exit; a restart builds a new one on the same machine
// (the screen is kept, all state is new).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_record.h"
#include "app/derived_values.h"
#include "app/feature_hooks.h"
#include "app/key_events.h"
#include "dialer/dial_state.h"
#include "drivers/sampling_driver.h"
#include "drivers/screen_toolbox.h"
#include "drivers/serial_driver.h"
#include "machine/dos.h"
#include "machine/line.h"
#include "machine/machine.h"
#include "modem/hang_up.h"
#include "modem/paced_sender.h"
#include "script/macro_files.h"
#include "terminal/terminal_context.h"
#include "terminal/terminal_hooks.h"
#include "terminal/terminal_state.h"
#include "transfer/driver_runner.h"
#include "transfer/transfer_tables.h"
#include "ui/error_trap.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"
#include "ui/ui_context.h"
#include "voice/secure_context.h"
#include "voice/secure_state.h"
#include "voice/voice_sessions.h"

namespace korvex::app {

class Session;

// Where the command processor takes a program from.
enum class ProgramOrigin {
  // One of the terminal's companion programs: its install directory only.
  Companion,
  // The protocol driver: the user's own, in the directory its DOS name gives,
  // when the host's rule lets it run in the program's directory; else the
  // driver installed with the terminal.
  Driver,
};

// A program to run on the serial line.
struct LineProgram {
  // argv[0] is the host path its DOS name gave (the command processor finds
  // the program from it); the other arguments are passed as they are.
  std::vector<std::string> argv;
  ProgramOrigin origin = ProgramOrigin::Companion;
  std::string directory;  // host directory it runs in
  machine::SerialLine* line = nullptr;
  machine::LineReceiver* resume = nullptr;  // gets the line back afterwards
  // What the program writes to standard error, as it comes.
  std::function<void(std::string_view)> show_errors;
  // Asked whenever something may have changed; true ends the program.
  std::function<bool()> stop_wanted;
  // More NAME=value entries for the program's environment.
  std::vector<std::string> environment;
  // When set, the program gets the user's keys: a pipe as its descriptor 3
  // (KORVEX_KEYS=3 in its environment), into which the bytes this returns
  // are written. Asked like stop_wanted; stop_wanted is then not asked.
  std::function<std::string()> keys;
};

// How running a program on the line went.
struct LineRun {
  std::string problem;     // why it could not be run; empty when it ran
  bool succeeded = false;  // it ran and ended with exit status 0
};

// What the host does for the session beyond the machine's devices.
class HostServices {
 public:
  virtual ~HostServices() = default;
  // Runs the user's own shell on the real terminal with `dos_dir` as its
  // working directory; returns when the shell ends (the screen is redrawn).
  virtual void run_shell(const std::string& dos_dir) = 0;
  // The DOS path of the directory of files shipped with the program
  // (WELCOME.ZNQ, VOXMURE.DOC); empty when there is none, or when no drive
  // reaches it.
  virtual std::string shipped_data_dir() { return {}; }
  // Runs a program with the serial line handed over (its standard input and
  // output) and returns when it has ended; the caller's thread goes on
  // serving the screen meanwhile.
  virtual LineRun run_on_line(const LineProgram& program);
  // Whether a protocol driver of this name ("DSZ", "GSZ") is installed
  // beside the program, where the command processor finds it when the start
  // directory has none that may run.
  virtual bool driver_beside_program(const std::string&) { return false; }
  // Whether the user's own protocol driver that `host_path` names (the host
  // path of its DOS name in the start directory) may run while received
  // files go to the host directory `download_dir`. No host lets it unless it
  // says so.
  virtual bool user_driver_may_run(const std::string&, const std::string&) { return false; }
};

// The run-time flags of the main loop (-1 true, 0 false).
struct SessionFlags {
  int16_t PortOpen = 0;
  int16_t OnlineSession = 0;
  int16_t HungUp = -1;
  int16_t HalfDuplex = 0;
  int16_t AutoAnswer = 0;
  int16_t VoiceMode = 0;
  int16_t CaptureOn = 0;
  machine::FileHandle CaptureFile = 0;
  int16_t ProtocolIndex = 1;
  int16_t ModemInitDone = 0;
  int16_t DialPending = 0;
  // Sent by Alt-1 ... Alt-0 (index 1-10; element 0 unused); read from the
  // MACRO.* files at start (script/macro_files.h).
  script::MacroStrings MacroStrings;
};

// The driver launcher of a session: the command processor's part (the DOS
// program name to a host path, the current directory) and the hand-over,
// with Alt-N ending the driver and its messages on the screen.
class DriverLauncher : public transfer::DriverLauncher {
 public:
  explicit DriverLauncher(Session& s) : s_(s) {}
  bool run_driver(const std::vector<std::string>& argv) override;
  std::string last_line() const override { return last_line_; }
  bool failure_shown() const override { return failure_shown_; }

 private:
  Session& s_;
  std::string last_line_;
  bool failure_shown_ = false;
};

// The secure-voice programs of a session (KSEAL.EXE, KUNSEAL.EXE, QZ7): the
// command processor's part as for the protocol drivers, the line handed
// over, the user's keys passed on to the program, the line speed in its
// environment (KORVEX_LINE_BPS) and its messages on the screen.
class SecureLauncher : public voice::SecurePrograms {
 public:
  explicit SecureLauncher(Session& s) : s_(s) {}
  bool run_secure_program(const std::string& command) override;

 private:
  Session& s_;
};

// A program to run on the session's line: argv[0] (a DOS name) as the host
// path it gives, in the current directory, with the line handed over and
// back to the serial driver afterwards, its messages shown on the screen.
LineProgram line_program_for(Session& s, const std::vector<std::string>& argv);
// Runs it. When it could not (no port open, no such program), the user is
// told why, prefixed with `name`, and a key awaited.
LineRun run_program_on_line(Session& s, const std::string& name, const LineProgram& program);
// The text on the terminal screen on a line of its own, then a key.
void report_program_problem(Session& s, const std::string& problem);

// How a session ends.
enum class SessionEnd { Restart, Exit };

class Session {
 public:
  Session(machine::Machine& machine, machine::SerialPorts& ports, HostServices& host,
          const std::string& command_tail);
  // Closes what the session opened and takes its error trap off the DOS layer.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Start sequence, main loop, until a restart or the orderly exit.
  SessionEnd run();

  machine::Machine& machine;
  HostServices& host;
  std::string command_tail;

  drivers::Toolbox tb;
  ui::ScreenState screen;
  ui::SeedRecord seeds;
  // The pool was loaded from the seed file or filled by the typing test;
  // only such a pool is saved at the exit.
  bool seeds_ready = false;
  ConfigRecord config;
  DerivedValues derived;
  SessionFlags flags;
  dialer::DialState dial;
  // Line speeds, protocol names and driver command tails (built at start).
  transfer::TransferTables tables;

  ui::UiContext ui;
  ui::ErrorTrap trap;
  drivers::SerialDriver serial;
  terminal::TerminalState terminal_state;
  drivers::SamplingDriver sampler;
  voice::VoiceSessions voice;
  // Runs the protocol driver's command line with the line handed over.
  DriverLauncher launcher;
  transfer::DriverRunner transfer;
  terminal::TerminalContext terminal;
  // The main loop's answers to the far side's status requests, going out
  // paced while the loop goes on.
  modem::PacedSender answers;
  // The secure-voice choice, the programs and what the hand-off works on.
  voice::SecureState secure_state;
  SecureLauncher secure_launcher;
  voice::SecureContext secure;

  // The main loop's F1/F10 events (switched off by hang_up while it works)
  // and the features it starts; `features` points at the stand-ins until a
  // feature's own implementation is set.
  KeyEventSwitch key_events;
  FeatureHooks no_features;
  FeatureHooks* features = &no_features;
};

}  // namespace korvex::app
