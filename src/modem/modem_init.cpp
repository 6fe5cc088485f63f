/*
 * Turns an init string into single modem commands and plays them to the modem one after another.
 * modem_init splits the string first, escapes to command mode, then sends each command and waits
 * for its echo and its OK in that order. The waits give no result, so done becomes -1 even when
 * the modem never answered.
 */
#include "modem/modem_init.h"
#include "ui/conversions.h"

#include <cctype>

#include "modem/modem_send.h"
#include "modem/wait_for_text.h"
#include "ui/mouse_input.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

namespace korvex::modem {

namespace {
constexpr std::string_view kMarker = "^M";
constexpr int kEchoSeconds = 1;
constexpr int kOkSeconds = 2;
constexpr int kGuardMs = 1200;

}  // namespace

// " atz^m at&f" is upper-cased, trimmed and closed to "ATZ^M AT&F^M", which gives "ATZ\r" and
// "AT&F\r". An empty string becomes a lone marker and so gives one bare CR.
std::vector<std::string> split_init_commands(const std::string& init) {
  std::string text = init;
  for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
  text = ui::trim_spaces(text);
  // The loop takes only text that a marker follows; without this the last command would be
  // dropped.
  if (!text.ends_with(kMarker)) text += kMarker;
  std::vector<std::string> commands;
  size_t start = 0;
  while (commands.size() < kMaxInitCommands) {
    const size_t marker = text.find(kMarker, start);
    if (marker == std::string::npos) break;
    std::string piece = text.substr(start, marker - start);
    const size_t first = piece.find_first_not_of(' ');
    piece.erase(0, first == std::string::npos ? piece.size() : first);
    commands.push_back(piece + '\r');
    start = marker + kMarker.size();
  }
  return commands;
}

std::string auto_answer_init_string(const std::string& init) {
  // The marker test is made on the upper-cased text: "^m" counts too.
  std::string upper = init;
  for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
  std::string text = init;
  if (upper.find(kMarker) == std::string::npos) text += kMarker;
  return text + "ATS0=1^M";
}

void modem_init(terminal::TerminalContext& t, const std::string& init, int16_t& done) {
  ui::UiContext& ui = t.ui;
  ui::clear_work_area(ui);
  ui::terminal_print(ui, "Modem Initialization Sequence....\r\n");
  if (t.serial.comm_bytes_waiting() > 0) t.serial.comm_flush();
  ui.screen.CursorPos = drivers::make_cursor(1, 0);
  ui.tb.cursor_set(ui.screen.CursorPos);
  const std::vector<std::string> commands = split_init_commands(init);
  modem_send_slow(ui, t.serial, "+++");
  ui::delay_ms(ui, kGuardMs);
  for (const std::string& command : commands) {
    modem_send_slow(ui, t.serial, command);
    wait_for_text(t, command, kEchoSeconds);
    wait_for_text(t, "OK\r", kOkSeconds);
  }
  done = -1;
}

}  // namespace korvex::modem
