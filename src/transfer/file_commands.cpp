/*
 * Opens and closes the capture file, and transfers files either through the external driver or by
 * its own byte loops for ASCII. Driver transfers lend their command line to the shared
 * ReceiveCommand string for one run; ASCII transfers bypass the runner and work on the file and
 * the line directly. Questions are drawn over the terminal, so the screen is saved before the
 * first one and put back afterwards.
 */
#include "transfer/file_commands.h"

#include <utility>
#include <vector>

#include "modem/modem_send.h"
#include "terminal/receive_step.h"
#include "transfer/command_lines.h"
#include "ui/key_bar.h"
#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"
#include "utilities/path_entry.h"

namespace korvex::transfer {

namespace {

constexpr int kCaptureWidth = 30;
constexpr int kSendNameWidth = 12;
constexpr int kBufferedRecord = 2048;
// The send name may have wildcards, which the file-name characters lack.
constexpr const char* kWildcards = "*?";

machine::Dos& dos_of(TransferContext& c) {
  return c.terminal.ui.machine().dos;
}

std::string ask_name(TransferContext& c, std::vector<std::string> lines, int width,
                     const std::string& more_chars = "") {
  std::string name;
  ui::prompt_for_text(c.terminal.ui, lines, width, c.FileNameChars + more_chars, false, name);
  return name;
}

// Runs one command line through the runner with the hand-over of the
// receive command: it is back in place before anything else runs.
void run_command(TransferContext& c, std::string command) {
  // DriverRunner keeps a reference to a command string, so swapping the text in place is what
  // hands it this command. The second swap returns the normal command, which must come back intact
  // because later send and receive commands are cut from it.
  std::swap(command, c.ReceiveCommand);
  c.terminal.transfer.run_transfer_driver();
  std::swap(command, c.ReceiveCommand);
}

}  // namespace

void capture_toggle(TransferContext& c) {
  ui::UiContext& ui = c.terminal.ui;
  if (c.CaptureOn == 0 && ui.PortOpen != 0) {
    ui::SavedScreen saved = ui::save_screen(ui);
    const std::string name =
        ask_name(c, {"", "ENTER APPEND CAPTURE FILE PATH/NAME", ""}, kCaptureWidth);
    if (!name.empty()) {
      c.CaptureFile = dos_of(c).open(name, machine::FileMode::Append, kBufferedRecord);
      // On is any non-zero value. It is set only for a handle above 0, so an empty name or a
      // failed open leaves capture off.
      if (c.CaptureFile > 0) c.CaptureOn = -1;
    }
    ui::restore_screen(ui, saved);
  } else if (c.CaptureOn != 0) {
    c.CaptureOn = 0;
    if (c.CaptureFile > 0) dos_of(c).close(c.CaptureFile);
    c.CaptureFile = 0;
    ui::draw_key_bar(ui);  // without the capture mark
  }
}

void upload(TransferContext& c) {
  ui::UiContext& ui = c.terminal.ui;
  ui::SavedScreen saved = ui::save_screen(ui);
  for (;;) {
    std::string title = "Select Send Directory";
    std::string directory;
    // Esc in any of the questions ends the upload, as an empty name does.
    if (!utilities::enter_path_and_file(ui, title, directory, true)) break;
    const std::string name = ask_name(c,
                                      {"", "Send What File From " + directory + "-Wildcards OK-",
                                       "ENTER with no name to end.", ""},
                                      kSendNameWidth, kWildcards);
    if (name.empty()) break;
    // With no match the loop starts over from the directory question, not just the name.
    if (ui::probe_file(ui, directory + name) < 1) {
      ui::show_message_and_wait(ui, kFileNotFound);
      continue;
    }
    if (c.ProtocolIndex == kAsciiProtocol) {
      // This path returns before the restore at the end, so the screen is put back here; no driver
      // ran, so there is no outcome to show.
      ui::restore_screen(ui, saved);
      ascii_upload(c, directory + name);
      return;
    }
    run_command(c, send_command_for(c.tables, c.ReceiveCommand, c.ProtocolIndex, directory, name));
    break;
  }
  ui::restore_screen(ui, saved);
  c.terminal.transfer.show_outcome();
}

void download(TransferContext& c) {
  ui::UiContext& ui = c.terminal.ui;
  if (c.ProtocolIndex == kAsciiProtocol) {
    ascii_download(c);
    return;
  }
  ui::SavedScreen saved = ui::save_screen(ui);
  run_command(c, receive_command_for(c.tables, c.ReceiveCommand, c.ProtocolIndex));
  ui::restore_screen(ui, saved);
  // Comes after the restore, which would otherwise wipe the line.
  c.terminal.transfer.show_outcome();
}

bool has_wildcards(const std::string& path) {
  return path.find_first_of(kWildcards) != std::string::npos;
}

void send_ascii_file(machine::Dos& dos, const std::string& path,
                     const std::function<void(const std::string&)>& send) {
  // Opening such a name would create a file of that name.
  if (has_wildcards(path)) return;
  const machine::FileHandle file = dos.open(path, machine::FileMode::Binary, 1);
  if (file <= 0) return;
  const int64_t length = dos.length(file);
  // File positions count from 1. A 600-byte file gives 2 records, read at 1 and 257, then 88
  // single bytes at 513 to 600; an empty file sends nothing.
  const int64_t records = length / kAsciiRecord;
  std::string data;
  for (int64_t r = 0; r < records; ++r) {
    if (!dos.read_bytes(file, r * kAsciiRecord + 1, kAsciiRecord, data)) break;
    send(data);
  }
  for (int64_t position = records * kAsciiRecord + 1; position <= length; ++position) {
    if (!dos.read_bytes(file, position, 1, data)) break;
    send(data);
  }
  dos.close(file);
}

void ascii_upload(TransferContext& c, const std::string& path) {
  ui::UiContext& ui = c.terminal.ui;
  // The message does not end the call: send_ascii_file turns the same name down without opening
  // it, and the bell and the clearing still follow.
  if (has_wildcards(path)) {
    ui::SavedScreen saved = ui::save_screen(ui);
    ui::show_message_and_wait(ui, kAsciiOneFile);
    ui::restore_screen(ui, saved);
  }
  send_ascii_file(dos_of(c), path,
                  [&c](const std::string& piece) { modem::modem_send(c.terminal.serial, piece); });
  ui.machine().video.ring_bell();
  ui::clear_work_area(ui);
}

void ascii_download(TransferContext& c) {
  ui::UiContext& ui = c.terminal.ui;
  ui::SavedScreen saved = ui::save_screen(ui);
  const drivers::CursorWord cursor = saved.cursor;
  const std::string name = ask_name(c, {"", "ENTER DOWNLOAD FILE PATH/NAME", ""}, kCaptureWidth);
  ui::restore_screen(ui, saved);
  if (name.empty()) return;
  ui.machine().video.ring_bell();
  ui::show_centered(ui, kHaltDownload, 1);
  // Showing the hint may move the cursor, so it goes back to where received text left off.
  ui.screen.CursorPos = cursor;
  ui.tb.cursor_set(cursor);

  machine::Dos& dos = dos_of(c);
  const machine::FileHandle file = dos.open(name, machine::FileMode::Output, kBufferedRecord);
  for (;;) {
    machine::Keyboard& keyboard = ui.machine().keyboard;
    const bool key_waiting = keyboard.key_waiting();
    // The key is taken before the receive step but tested after the write, so text that arrives in
    // the same pass as Esc still reaches the file.
    const uint16_t key = key_waiting ? keyboard.take_key() : 0;
    const std::string text = terminal::receive_step(c.terminal);
    if (!text.empty() && file > 0) dos.write(file, text);
    if (key_waiting && (key & 0xFF) == uint8_t(ui::kEsc)) break;
    // Idles only when the pass found no key, no text and no waiting bytes; empty text alone does
    // not prove that the line is quiet.
    if (!key_waiting && text.empty() && c.terminal.serial.comm_bytes_waiting() == 0) ui.tb.idle();
  }
  if (file > 0) dos.close(file);
}

}  // namespace korvex::transfer
