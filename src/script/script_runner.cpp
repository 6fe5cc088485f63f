/*
 * Reads a script line by line and carries out each line through a table of handlers. run_script
 * owns the script handle and the loop; run_line splits a line into word and argument and calls the
 * matching handler. Handlers pass state on through the Run record: FILE sets the name that SAVE,
 * SNAP and PRINTF write to, WAIT and SAVE set aborted, which stops the loop, and DESTROY sets a
 * flag acted on after the script is closed. IF reads ahead on the same handle, so the loop resumes
 * after the skipped lines.
 */
#include "script/script_runner.h"

#include <array>
#include <string_view>

#include "modem/modem_send.h"
#include "script/script_codes.h"
#include "script/script_waits.h"
#include "ui/conversions.h"
#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

namespace korvex::script {

namespace {

using machine::FileHandle;
using machine::FileMode;

constexpr std::string_view kEndIf = "END IF";
constexpr std::string_view kNot = "NOT ";
constexpr std::string_view kNewFileSuffix = "/N";
constexpr std::string_view kDateMark = "DATE$";
constexpr const char* kLineEnd = "\r\n";

// One run of a script: nothing carries over to the next.
struct Run {
  Run(terminal::TerminalContext& terminal, machine::Dos& dos_layer) : t(terminal), dos(dos_layer) {}

  terminal::TerminalContext& t;
  machine::Dos& dos;
  FileHandle script = 0;
  std::string ScriptFile;  // upper-cased; empty until a FILE names one
  // Set by a FILE with /N and used up by the next open_script_file.
  bool new_file = false;
  bool destroy = false;
  bool aborted = false;
};

bool is_end_if(const std::string& line) {
  return ui::upper_case(ui::trim_spaces(line)) == kEndIf;
}

std::string expanded(std::string text) {
  expand_codes(text);
  return text;
}

// Opens the output file for a SAVE or SNAP: anew once after FILE ... /N,
// else for appending. 0 when there is no file or it cannot be opened.
FileHandle open_script_file(Run& r) {
  if (r.ScriptFile.empty()) return 0;
  const FileMode mode = r.new_file ? FileMode::Output : FileMode::Append;
  // Cleared before the open, so a failed open uses up the /N too and later ones append.
  r.new_file = false;
  return r.dos.open(r.ScriptFile, mode);
}

// Codes are expanded before the text is parsed into alternatives. The record handle is 0 for WAIT,
// and for SAVE without a usable file; the wait runs all the same.
void wait(Run& r, const std::string& argument, bool save) {
  const WaitTexts texts = parse_wait_texts(r.t.ui.tb, expanded(argument));
  FileHandle record = save ? open_script_file(r) : 0;
  r.aborted = wait_for_texts(r.t, texts, record);
  r.dos.close(record);
}

void do_delay(Run& r, const std::string& argument) {
  uint32_t tenths = 0;
  int16_t small = 0;
  ui::parse_number(r.t.ui.tb, argument, tenths, small);
  delay_tenths(r.t, tenths);
}

void do_wait(Run& r, const std::string& argument) {
  wait(r, argument, false);
}

void do_save(Run& r, const std::string& argument) {
  wait(r, argument, true);
}

void do_snap(Run& r, const std::string&) {
  if (r.ScriptFile.empty()) return;
  // snapshot_screen takes a name, not a handle, so a file that must start anew is emptied first by
  // opening it for output and closing it.
  if (r.new_file) {
    const FileHandle file = open_script_file(r);
    if (file == 0) return;  // reported; the snapshot would fail the same way
    r.dos.close(file);
  }
  ui::snapshot_screen(r.t.ui, r.ScriptFile);
}

void do_file(Run& r, const std::string& argument) {
  std::string name = ui::upper_case(argument);
  // "log.txt /n" becomes "LOG.TXT /N", loses the suffix and is trimmed to "LOG.TXT". With "/N"
  // alone the name is empty, and nothing is written until another FILE.
  r.new_file = name.ends_with(kNewFileSuffix);
  if (r.new_file) name = ui::trim_spaces(name.substr(0, name.size() - kNewFileSuffix.size()));
  r.ScriptFile = name;
}

void do_printf(Run& r, const std::string& argument) {
  std::string text = expanded(argument);
  const size_t date = text.find(kDateMark);
  if (date != std::string::npos) text.replace(date, kDateMark.size(), ui::today_text(r.t.ui));
  if (r.ScriptFile.empty()) return;
  // Appends whatever new_file says and leaves it set, so a later SAVE or SNAP still starts the
  // file anew, these lines included.
  const FileHandle file = r.dos.open(r.ScriptFile, FileMode::Append);
  if (file == 0) return;
  r.dos.write(file, text + kLineEnd);
  r.dos.close(file);
}

void do_echo(Run& r, const std::string& argument) {
  ui::terminal_print(r.t.ui, expanded(argument));
}

void do_blast(Run& r, const std::string& argument) {
  modem::modem_send_slow(r.t.ui, r.t.serial, expanded(argument));
}

void do_kill(Run& r, const std::string& argument) {
  if (ui::probe_file(r.t.ui, argument) == 1) r.dos.remove(argument);
}

void do_ren(Run& r, const std::string& argument) {
  const size_t bar = argument.find('|');
  if (bar == std::string::npos) return;
  const std::string from = ui::trim_spaces(argument.substr(0, bar));
  const std::string to = ui::trim_spaces(argument.substr(bar + 1));
  if (from.empty() || to.empty()) return;
  // The new name must probe as exactly 0; any other answer blocks the rename.
  if (ui::probe_file(r.t.ui, from) == 1 && ui::probe_file(r.t.ui, to) == 0) {
    r.dos.rename(from, to);
  }
}

// Nested IFs are not counted: the first END IF ends the skip, and without one the rest of the
// script is consumed. Skipped lines never reach run_line, so an empty one does not end the script.
void skip_to_end_if(Run& r) {
  std::string line;
  while (!r.dos.at_end(r.script) && r.dos.read_line(r.script, line)) {
    if (is_end_if(line)) return;
  }
}

void do_if(Run& r, const std::string& argument) {
  std::string_view text = argument;
  bool negated = false;
  // Only the prefix is matched without regard to case; the text after it is compared as written. A
  // lone "NOT" is itself the text to look for.
  if (argument.size() > kNot.size() && ui::upper_case(argument.substr(0, kNot.size())) == kNot) {
    negated = true;
    text.remove_prefix(kNot.size());
  }
  // For "IF NOT BUSY" with a history ending in BUSY this is true != true, so the condition fails
  // and the block is skipped.
  const bool holds = r.t.state.ReceiveHistory.ends_with(text) != negated;
  if (!holds) skip_to_end_if(r);
}

void do_destroy(Run& r, const std::string&) {
  r.destroy = true;
}

// With needs_argument set, run_line ends the script before the handler is called, so handlers need
// no test for an empty argument.
struct Command {
  std::string_view word;
  bool needs_argument;
  void (*run)(Run&, const std::string&);
};

constexpr std::array<Command, 13> kCommands{{
    {"DELAY", true, do_delay},
    {"WAIT", true, do_wait},
    {"SAVE", true, do_save},
    {"SNAP", false, do_snap},
    {"FILE", true, do_file},
    {"PRINTF", true, do_printf},
    {"ECHO", true, do_echo},
    {"BLAST", true, do_blast},
    {"KILL", true, do_kill},
    {"REN", true, do_ren},
    {"IF", true, do_if},
    {"DESTROY", false, do_destroy},
    {kEndIf, false, [](Run&, const std::string&) {}},  // reached outside a skip
}};

// Carries out one line; false when the line ends the script at once.
bool run_line(Run& r, const std::string& raw) {
  const std::string line = ui::trim_spaces(raw);
  if (line.empty()) return false;
  const size_t space = line.find(' ');
  // END IF holds a space itself; without this test it would be split into the word END and the
  // argument IF. As the line is trimmed, text always follows the first space.
  const bool has_argument = space != std::string::npos && !is_end_if(line);
  const std::string word =
      has_argument ? ui::upper_case(line.substr(0, space)) : ui::upper_case(line);
  const std::string argument = has_argument ? ui::trim_spaces(line.substr(space + 1)) : "";
  for (const Command& command : kCommands) {
    if (command.word != word) continue;
    if (command.needs_argument && !has_argument) return false;
    command.run(r, argument);
    return true;
  }
  return true;  // no command: ignored
}

}  // namespace

bool run_script(terminal::TerminalContext& t, const std::string& file_name) {
  ui::UiContext& ui = t.ui;
  const drivers::CursorWord cursor = ui.screen.CursorPos;
  const drivers::CursorWord bios_cursor = ui.tb.cursor_get();
  ui::show_centered(ui, "Starting " + file_name, 1);
  ui.screen.CursorPos = cursor;
  ui.tb.cursor_set(bios_cursor);

  Run r(t, ui.machine().dos);
  r.script = r.dos.open(file_name, FileMode::Input);
  if (r.script == 0) return false;  // reported by the DOS layer
  bool ended_at_once = false;
  std::string line;
  // aborted is tested first, so no further line is read after a failed wait.
  while (!r.aborted && !r.dos.at_end(r.script) && r.dos.read_line(r.script, line)) {
    if (!run_line(r, line)) {
      ended_at_once = true;
      break;
    }
  }
  // Closed before the removal below, so that DESTROY does not delete a file still open here.
  r.dos.close(r.script);
  // A command lacking its argument leaves here as well, so a DESTROY seen earlier is then not
  // acted on.
  if (ended_at_once) return false;
  if (r.destroy && ui::probe_file(ui, file_name) == 1) r.dos.remove(file_name);
  if (r.aborted) ui::terminal_print(ui, "Aborting " + file_name);
  return r.aborted;
}

}  // namespace korvex::script
