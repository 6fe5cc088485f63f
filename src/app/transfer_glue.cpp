#include "app/transfer_glue.h"

#include "app/session.h"
#include "app/start_directory.h"

namespace korvex::app {

namespace {

constexpr uint8_t kScanAltN = 49;

}  // namespace

transfer::TransferContext transfer_context(Session& s) {
  return transfer::TransferContext{s.terminal,
                                   s.tables,
                                   s.derived.ReceiveCommand,
                                   s.derived.FileNameChars,
                                   s.flags.ProtocolIndex,
                                   s.flags.CaptureOn,
                                   s.flags.CaptureFile};
}

std::string driver_beside_program(HostServices& host) {
  if (host.driver_beside_program("GSZ")) return "GSZ ";
  if (host.driver_beside_program("DSZ")) return "DSZ ";
  return {};
}

std::string usable_driver_name(Session& s, bool& refused) {
  machine::Dos& dos = s.machine.dos;
  const std::string download_dir = dos.host_path(s.derived.DownloadPath);
  refused = false;
  for (const char* stem : {"GSZ", "DSZ"}) {
    if (!driver_present(dos, stem)) continue;
    const std::string program = dos.host_path(program_file(s.derived, stem));
    if (s.host.user_driver_may_run(program, download_dir)) return std::string(stem) + " ";
    refused = true;
  }
  return driver_beside_program(s.host);
}

bool DriverLauncher::run_driver(const std::vector<std::string>& argv) {
  last_line_.clear();
  failure_shown_ = true;
  if (s_.derived.DriverName.empty() || argv.empty() || argv[0].empty()) {
    report_program_problem(s_, "DSZ or GSZ Not Found! Only ASCII transfers are available.");
    return false;
  }
  LineProgram program = line_program_for(s_, argv);
  program.origin = ProgramOrigin::Driver;
  // The last whole line it shows is kept: the driver's summary.
  program.show_errors = [this, show = program.show_errors,
                         line = std::string()](std::string_view text) mutable {
    for (char c : text) {
      if (c == '\r' || c == '\n') {
        if (!line.empty()) last_line_ = line;
        line.clear();
      } else if (line.size() < 200) {
        line += c;
      }
    }
    if (show) show(text);
  };
  // The driver's abort key; every other key is the driver's and dropped.
  bool stopped = false;
  program.stop_wanted = [this, &stopped] {
    machine::Keyboard& keyboard = s_.machine.keyboard;
    bool stop = false;
    while (keyboard.key_waiting()) {
      if (keyboard.take_key() == uint16_t(kScanAltN << 8)) stop = true;
    }
    stopped = stopped || stop;
    return stop;
  };
  const LineRun run = run_program_on_line(s_, argv[0], program);
  // A run the user ended with Alt-N has nothing to tell them.
  failure_shown_ = !run.problem.empty() || stopped;
  return run.succeeded;
}

}  // namespace korvex::app
