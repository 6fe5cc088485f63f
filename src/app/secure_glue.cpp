#include "app/session.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

namespace korvex::app {

bool SecureLauncher::run_secure_program(const std::string& command) {
  std::string problem;
  if (s_.serial.open_line() == nullptr) {
    problem = "The port is not open.";
  } else {
    LineProgram program = line_program_for(s_, {command});
    program.environment.push_back("KORVEX_LINE_BPS=" + std::to_string(s_.config.BaudRate));
    // The user's keys go to the program as the bytes they type; keys that
    // type nothing (function keys, arrows) are dropped.
    program.keys = [this] {
      machine::Keyboard& keyboard = s_.machine.keyboard;
      std::string bytes;
      while (keyboard.key_waiting()) {
        const uint8_t typed = uint8_t(keyboard.take_key() & 0xFF);
        if (typed != 0) bytes += char(typed);
      }
      return bytes;
    };
    problem = s_.host.run_on_line(program);
    if (!problem.empty()) problem = command + ": " + problem;
  }
  if (problem.empty()) return true;
  ui::terminal_print(s_.ui, "\r\n" + problem + "\r\n");
  ui::pause_for_key(s_.ui);
  return false;
}

}  // namespace korvex::app
