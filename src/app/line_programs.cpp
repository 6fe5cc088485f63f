// The programs a session runs on its line: the command processor's part
// and how a failure to run one is told.
#include "app/session.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

namespace korvex::app {

LineRun HostServices::run_on_line(const LineProgram&) {
  return {"programs cannot be run on this host"};
}

LineProgram line_program_for(Session& s, const std::vector<std::string>& argv) {
  machine::Dos& dos = s.machine.dos;
  LineProgram program;
  program.argv = argv;
  if (!program.argv.empty()) program.argv[0] = dos.host_path(argv[0]);
  program.directory = dos.host_path(dos.current_dir());
  program.line = s.serial.open_line();
  program.resume = &s.serial;
  // Programs end their lines with LF alone; on this screen that only moves
  // down, so it gets its CR.
  program.show_errors = [&s, last = char(0)](std::string_view text) mutable {
    std::string shown;
    for (char c : text) {
      if (c == '\n' && last != '\r') shown += '\r';
      shown += c;
      last = c;
    }
    ui::terminal_print(s.ui, shown);
  };
  return program;
}

void report_program_problem(Session& s, const std::string& problem) {
  ui::terminal_print(s.ui, "\r\n" + problem + "\r\n");
  ui::pause_for_key(s.ui);
}

LineRun run_program_on_line(Session& s, const std::string& name, const LineProgram& program) {
  LineRun run{"The port is not open."};
  if (program.line != nullptr) {
    run = s.host.run_on_line(program);
    if (run.problem.empty()) return run;
    run.problem = name + ": " + run.problem;
  }
  report_program_problem(s, run.problem);
  return run;
}

}  // namespace korvex::app
