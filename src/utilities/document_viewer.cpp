#include "utilities/document_viewer.h"

#include <algorithm>
#include <vector>

#include "ui/conversions.h"
#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"
#include "utilities/document_lines.h"

namespace korvex::utilities {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int kPromptRow = 24;
constexpr int kSearchWidth = 40;

// The line as the screen shows it: a bell or a backspace in it (binary
// junk) is a dot, so that it neither rings nor writes over the line.
std::string shown_text(std::string line) {
  for (char& ch : line)
    if (ch == '\a' || ch == '\b') ch = '.';
  return line;
}

// What the printer gets after the lines of printed page `page`.
std::string print_footer(int64_t page) {
  return std::string(kCrLf) + std::string(30, ' ') + "Page " + std::to_string(page) + kCrLf +
         kCrLf + kCrLf + kCrLf + kCrLf + kCrLf;
}

// The viewer's state while it is open.
struct Viewer {
  Viewer(ViewerContext& context, machine::FileHandle file)
      : c(context), lines(context.ui.machine().dos, file) {}

  ViewerContext& c;
  DocumentLines lines;
  // Page k starts at starts[k]; 0 while not known. Element 0 unused.
  std::vector<int64_t> starts{0, 1};
  int64_t page = 1;  // the page on screen
  std::string search;

  void record_start(int64_t k, int64_t position) {
    if (size_t(k) >= starts.size()) starts.resize(size_t(k) + 1, 0);
    starts[size_t(k)] = position;
  }
  // Makes page k the next one shown.
  void go_to(int64_t k) {
    page = std::max<int64_t>(1, k);
    lines.seek(starts[size_t(page)]);
  }

  // Shows the page that starts at the reading position; true when it is the
  // document's last.
  bool show_page() {
    record_start(page, lines.position());
    std::string line;
    for (int n = 0; n < kPageLines && lines.next(line); ++n)
      ui::terminal_print(c.ui, shown_text(line) + kCrLf);
    return lines.at_end() || page >= c.max_pages;
  }

  // Reads on below the page on screen to the first line holding the text,
  // recording the start of every page it enters, and makes the page where it
  // stopped (the match, or the last page) the next one shown.
  void find_below() {
    const std::string wanted = ui::upper_case(search);
    int64_t line_number = page * kPageLines;  // the last line read
    int64_t stop_page = page;
    std::string line;
    for (;;) {
      const int64_t next_page = line_number / kPageLines + 1;
      if (line_number % kPageLines == 0) {
        if (next_page > c.max_pages) break;
        record_start(next_page, lines.position());
      }
      if (!lines.next(line)) break;
      ++line_number;
      stop_page = next_page;
      if (ui::upper_case(line).find(wanted) != std::string::npos) break;
    }
    go_to(stop_page);
  }

  void find() {
    std::vector<std::string> prompt{"", "ENTER TEXT TO FIND NONE TO QUIT", ""};
    ui::prompt_for_text(c.ui, prompt, kSearchWidth, c.TextChars, false, search);
    if (search.empty()) {
      go_to(page);
      return;
    }
    // The reading stopped below the page on screen when it was shown.
    find_below();
  }

  void print() {
    lines.seek(1);
    ui::show_message_and_wait(c.ui, "Get Printer Ready!");
    machine::Printer& printer = c.ui.machine().printer;
    if (printer.open_job()) {
      bool ok = printer.write(std::string(kCrLf) + kCrLf + kCrLf);
      int64_t printed = 0;
      std::string line;
      while (ok && lines.next(line)) {
        ok = printer.write(line + kCrLf);
        if (ok && ++printed % kPrintPageLines == 0)
          ok = printer.write(print_footer(printed / kPrintPageLines));
      }
      if (ok && printer.write(std::string("\f") + kCrLf)) printer.close_job();
    }
    go_to(page - 1);
  }
};

bool last_char_is(const std::string& key, char ch) {
  return !key.empty() && key.back() == ch;
}

}  // namespace

void view_document(ViewerContext& c) {
  ui::UiContext& ui = c.ui;
  // The whole of rows 1-24 is the viewer's, also when it is opened from a
  // split screen (chat); the split is put back with the screen.
  ui::ScreenState& screen = ui.screen;
  const int rows = screen.TerminalRows;
  const int top = screen.ScrollTop;
  screen.TerminalRows = 24;
  screen.ScrollTop = 0;
  ui::SavedScreen saved = ui::save_screen(ui);
  auto leave = [&] {
    ui::restore_screen(ui, saved);
    screen.TerminalRows = rows;
    screen.ScrollTop = top;
  };
  machine::Dos& dos = ui.machine().dos;
  machine::FileHandle file = 0;
  if (ui::probe_file(ui, c.document) >= 1) {
    // Opened for input first: a file that has gone since the probe is then
    // reported missing instead of being created by the binary open.
    const machine::FileHandle guard = dos.open(c.document, machine::FileMode::Input);
    if (guard != 0) {
      file = dos.open(c.document, machine::FileMode::Binary);
      dos.close(guard);
    }
  }
  if (file == 0) {
    ui::show_message_and_wait(ui, "VOXMURE.DOC Not Found in " + c.start_dir + " !");
    leave();
    return;
  }

  Viewer v(c, file);
  ui::clear_work_area(ui);
  // P, Esc, PgUp, PgDn and F; I and Q on their own too, so that they page.
  const std::string valid_keys = std::string("P\x1b") + ui::extended_key(ui::kScanPgUp) +
                                 ui::extended_key(ui::kScanPgDn) + "FIQ";
  for (;;) {
    const bool last = v.show_page();
    if (last) ui.machine().video.ring_bell();
    const std::string key =
        ui::ask_key(ui, "<ESC> to End. <P>rint <F>ind <Pg Up> <Pg Dn>.", kPromptRow, valid_keys);
    if (key == "F") {
      v.find();
    } else if (last_char_is(key, 'I')) {
      v.go_to(v.page - 1);
    } else if (key == "P") {
      v.print();
    } else if (ui::is_key(key, ui::kEsc) || last) {
      ui::clear_work_area(ui);
      break;
    } else {
      ++v.page;  // the reading stopped where the next page starts
    }
    ui::clear_work_area(ui);
  }

  dos.close(file);
  leave();
  ui::flush_input(ui);
}

}  // namespace korvex::utilities
