#include "app/session.h"

namespace korvex::app {

bool SecureLauncher::run_secure_program(const std::string& command) {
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
  return run_program_on_line(s_, command, program).problem.empty();
}

}  // namespace korvex::app
