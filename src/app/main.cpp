// korvex: the VOXMURE voice terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/session.h"
#include "host/audio/host_sound_cards.h"
#include "host/audio/sound_wiring.h"
#include "host/fatal_signals.h"
#include "host/host_clock.h"
#include "host/host_options.h"
#include "host/host_printer.h"
#include "host/host_random.h"
#include "host/host_shell.h"
#include "host/line_program.h"
#include "host/lines/line_ports.h"
#include "host/posix_dos.h"
#include "host/program_lookup.h"
#include "host/shipped_data.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"

namespace {

// The directory korvex was started in, where its own files live. Empty, with
// what is wrong in `problem`, when there is none to work in.
std::string start_directory(std::string& problem) {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) {
    const int error = errno;
    problem = error == ENOENT
                  ? "the current directory no longer exists (it has been deleted)"
                  : std::string("the current directory cannot be found: ") + std::strerror(error);
    return {};
  }
  std::string dir = cwd;
  std::free(cwd);
  return dir;
}

// The protocol driver (dsz) resolves the DOS paths it is given to send with
// the terminal's own drive mapping, which it finds here.
void export_drive_map(const korvex::host::DriveMap& drives) {
  std::string text;
  for (const auto& [letter, dir] : drives) {
    if (!text.empty()) text += ';';
    text += std::string(1, letter) + "=" + dir;
  }
  setenv("KORVEX_DRIVES", text.c_str(), 1);
}

// The protocol driver keeps the terminal's own files from being replaced
// by received ones when it stores them in the start directory, which it
// finds here.
void export_start_dir(const std::string& start_dir) {
  setenv("KORVEX_START_DIR", start_dir.c_str(), 1);
}

// The secure-voice program plays through the card the terminal has at its
// sound base, which it finds in the terminal's own sound map here.
void export_sound_map(const korvex::host::SoundMap& sound) {
  setenv("KORVEX_SOUND", korvex::host::format_sound_map(sound).c_str(), 1);
}

class ShellServices : public korvex::app::HostServices {
 public:
  ShellServices(korvex::host::HostShell& shell, const korvex::host::PosixDos& dos,
                korvex::machine::HostPort& host)
      : shell_(shell),
        host_(host),
        data_dir_(dos.dos_path_of(korvex::host::shipped_data_dir())),
        install_dir_(korvex::host::install_dir()) {}
  void run_shell(const std::string& dos_dir) override { shell_.run(dos_dir); }
  std::string shipped_data_dir() override { return data_dir_; }

  // The program comes from where host/program_lookup.h says: a companion
  // from the install directory only, the protocol driver by the rule for a
  // user's own driver (looked at again for every run: the file may have
  // changed since the start).
  korvex::app::LineRun run_on_line(const korvex::app::LineProgram& program) override {
    using namespace korvex::host;
    ChildCommand command{program.argv, program.directory, program.environment};
    UserDriver passed_over;
    command.argv[0] =
        program.origin == korvex::app::ProgramOrigin::Driver
            ? protocol_driver(program.argv[0], program.directory, install_dir_, &passed_over)
            : companion_program(program.argv[0], install_dir_);
    const std::string refusal = passed_over.path.empty()
                                    ? std::string()
                                    : passed_over.path + " is not run: " + passed_over.refusal;
    if (command.argv[0].empty()) {
      return {refusal.empty() ? "program not found" : "program not found (" + refusal + ")"};
    }
    if (!refusal.empty() && program.show_errors) {
      program.show_errors(refusal + "; the bundled " + program_stem(command.argv[0]) +
                          " runs instead.\r\n");
    }
    const ChildOutcome outcome =
        run_line_program(host_, {*program.line, *program.resume, command, program.show_errors,
                                 program.stop_wanted, program.keys});
    if (!outcome.started) return {outcome.error};
    return {"", outcome.signal == 0 && outcome.exit_code == 0};
  }

  bool driver_beside_program(const std::string& name) override {
    return !korvex::host::companion_program(name, install_dir_).empty();
  }

  bool user_driver_may_run(const std::string& host_path, const std::string& download_dir) override {
    const korvex::host::UserDriver driver = korvex::host::find_user_driver(host_path, download_dir);
    return !driver.path.empty() && driver.refusal.empty();
  }

 private:
  korvex::host::HostShell& shell_;
  korvex::machine::HostPort& host_;
  std::string data_dir_;  // found once: the drives do not change while running
  std::string install_dir_;
};

// One machine for the whole run; a new session for every restart, so each
// one starts with all state new and the screen as the last one left it.
void run(korvex::host::TerminalHost& terminal, const korvex::host::HostOptions& options,
         const std::string& start_dir) {
  using namespace korvex;
  host::HostClock clock;
  host::PosixDos dos(options.drives, start_dir);
  host::HostSoundCards sound(options.sound);
  host::HostPrinter printer(options.printer);
  host::HostRandom random;
  machine::Machine machine(clock, dos, terminal, &sound, &printer, &random);
  terminal.bind(machine);
  host::LinePorts ports(options);
  host::HostShell shell(terminal, dos, machine.video);
  ShellServices services(shell, dos, terminal);

  for (;;) {
    app::Session session(machine, ports, services, options.command_tail);
    if (session.run() == app::SessionEnd::Exit) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // From the start, a signal that ends the program wipes the key files,
  // stops the program running on the line and puts the terminal back.
  korvex::host::install_fatal_signal_handlers();
  const korvex::host::HostOptions options =
      korvex::host::parse_host_options(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help) {
    std::fputs(korvex::host::host_options_usage().c_str(), stdout);
    return 0;
  }
  if (!options.errors.empty()) {
    for (const std::string& e : options.errors) std::fprintf(stderr, "korvex: %s\n", e.c_str());
    std::fputs(korvex::host::host_options_usage().c_str(), stderr);
    return 2;
  }
  export_drive_map(options.drives);
  export_sound_map(options.sound);
  std::string problem;
  const std::string start_dir = start_directory(problem);
  if (start_dir.empty()) {
    std::fprintf(stderr, "korvex: %s; start it in a directory that exists\n", problem.c_str());
    return 1;
  }
  export_start_dir(start_dir);
  try {
    korvex::host::TerminalHost terminal(options.mouse);
    run(terminal, options, start_dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvex: %s\n", e.what());
    return 1;
  }
  return 0;
}
