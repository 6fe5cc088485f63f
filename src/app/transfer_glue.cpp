#include "app/transfer_glue.h"

#include "app/session.h"
#include "ui/key_input.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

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

std::string HostServices::run_on_line(const LineProgram&) {
  return "programs cannot be run on this host";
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

void DriverLauncher::run_driver(const std::vector<std::string>& argv) {
  std::string problem;
  if (s_.derived.DriverName.empty() || argv.empty() || argv[0].empty()) {
    problem = "DSZ or GSZ Not Found! Only ASCII transfers are available.";
  } else if (s_.serial.open_line() == nullptr) {
    problem = "The port is not open.";
  } else {
    LineProgram program = line_program_for(s_, argv);
    // The driver's abort key; every other key is the driver's and dropped.
    program.stop_wanted = [this] {
      machine::Keyboard& keyboard = s_.machine.keyboard;
      bool stop = false;
      while (keyboard.key_waiting()) {
        if (keyboard.take_key() == uint16_t(kScanAltN << 8)) stop = true;
      }
      return stop;
    };
    problem = s_.host.run_on_line(program);
    if (!problem.empty()) problem = argv[0] + ": " + problem;
  }
  if (!problem.empty()) {
    ui::terminal_print(s_.ui, "\r\n" + problem + "\r\n");
    ui::pause_for_key(s_.ui);
  }
}

}  // namespace korvex::app
