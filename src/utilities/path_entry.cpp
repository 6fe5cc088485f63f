// The drive/directory dialog, the file listing and the change of directory.
#include "utilities/path_entry.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ui/mouse_input.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"

namespace korvex::utilities {
namespace {

// Appended to a directory to test the directory itself: the code here takes 0 from probe_file as a
// directory that exists without such a file, -1 as a path or drive that cannot be reached, and 1
// as a file found.
constexpr const char* kProbeName = "TESTPATH.$$$";
constexpr int kQuestionRow = 12;
const std::string kPathChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890:\\-!.=&_$@%^()=|";

std::string upper(std::string text) {
  for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
  return text;
}

std::string with_backslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// The part up to and including the last backslash; empty without one.
std::string directory_part(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The drive question: the drive letter upper-cased, or 0 for the current
// drive and directory. `escaped` tells whether Esc ended it.
char ask_drive(ui::UiContext& ui, const std::string& title, bool& escaped) {
  std::vector<std::string> lines = {
      "", title, std::string("ENTER Drive. (Default is Current drive and ") + kDirectoryWord + ".)",
      ""};
  std::string drive;
  escaped = ui::prompt_for_text(ui, lines, 1, "ABCDEFGHIabcdefghi", false, drive) ==
            ui::FieldEnd::Cancelled;
  return drive.empty() ? 0 : char(std::toupper(uint8_t(drive[0])));
}

std::string ask_path(ui::UiContext& ui, const std::string& drive_text, bool directory_only,
                     bool& escaped) {
  std::vector<std::string> lines = {"",
                                    std::string("ENTER ") + kDirectoryWord +
                                        (directory_only ? " for " : " and/or file for ") +
                                        drive_text,
                                    ""};
  std::string answer = drive_text;
  escaped =
      ui::prompt_for_text(ui, lines, 60, kPathChars, false, answer) == ui::FieldEnd::Cancelled;
  const size_t first = answer.find_first_not_of(' ');
  if (first != std::string::npos && answer[first] == '\\') answer = answer.substr(first + 1);
  return upper(answer);
}

// Accepts a directory that exists (after an optional look at it): true when
// accepted, false when the user wants to choose again. `escaped` tells
// whether the view question was answered with Esc (which accepts).
bool view_and_confirm(ui::UiContext& ui, const std::string& candidate, bool& escaped) {
  const std::string esc(1, char(27));
  const std::string view = ui::ask_key(ui, "View " + candidate + " " + kDirectoryWord + " (y/N)",
                                       kQuestionRow, "YN" + esc);
  escaped = view == esc;
  if (view != "Y") return true;
  ui::clear_work_area(ui);
  int count = 0;
  list_directory(ui, candidate + "*.*", count);
  return ui::ask_key(ui, "Confirm " + candidate + "(Y/N)", kQuestionRow, "YN") == "Y";
}

// A missing directory in directory-only mode: created when the user agrees
// and the drive exists; true when it now exists.
bool offer_to_create(ui::UiContext& ui, const std::string& candidate) {
  if (candidate.size() < 2 || candidate[1] != ':') return false;
  if (ui::probe_file(ui, candidate.substr(0, 2) + "\\" + kProbeName) == -1) return false;
  const std::string esc(1, char(27));
  if (ui::ask_key(ui, "PATH NOT FOUND. Create (Y/N)", kQuestionRow, "YN" + esc) != "Y")
    return false;
  ui.machine().dos.make_dir(candidate.substr(0, candidate.size() - 1));
  ui::clear_work_area(ui);
  return ui::probe_file(ui, candidate + kProbeName) == 0;
}

std::string pad_right(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Lines up the extensions: README.TXT becomes README, two blanks and .TXT, 12 characters padded to
// 13. The first entry pads the part before the dot to 9 instead of 8, which gives the 13 directly.
std::string name_column(const std::string& name, bool first_entry) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return pad_right(name, 13);
  return pad_right(pad_right(name.substr(0, dot), first_entry ? 9 : 8) + name.substr(dot), 13);
}

// Nine places for the digits and 4 blanks make 13, so an entry takes 13 + 13 = 26 cells and three
// entries take 78 of the 80 columns.
std::string size_column(uint32_t size) {
  std::string digits = std::to_string(size);
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), ' ');
  return digits + "    ";
}

// The 1-based row the next character goes to.
int next_row(const ui::UiContext& ui) {
  // A row filled to its last cell can leave the cursor at column 80 of that same row, though the
  // next character goes one lower: stored row 4 then gives 4 + 1 + 1 = 6.
  const drivers::CursorWord c = ui.screen.CursorPos;
  return drivers::cursor_word_row(c) + 1 + (drivers::cursor_word_column(c) >= 80 ? 1 : 0);
}

}  // namespace

bool enter_path_and_file(ui::UiContext& ui, std::string& title, std::string& directory,
                         bool esc_leaves) {
  const bool directory_only = title.compare(0, 6, kDirectoryOnlyTitle) == 0;
  auto leave = [&directory] {
    directory.clear();
    return false;
  };
  for (;;) {
    std::string candidate;
    bool escaped = false;
    const char drive = ask_drive(ui, title, escaped);
    if (escaped && esc_leaves) return leave();
    if (drive != 0) {
      candidate = ask_path(ui, std::string(1, drive) + ":\\", directory_only, escaped);
      if (escaped && esc_leaves) return leave();
    } else {
      candidate = ui.machine().dos.current_dir();
    }

    int found = directory_only ? 0 : ui::probe_file(ui, candidate);
    if (found != 1) {
      candidate = with_backslash(candidate);
      found = ui::probe_file(ui, candidate + kProbeName);
    }
    if (found == 1) {
      const size_t slash = candidate.rfind('\\');
      if (slash == std::string::npos) {
        // A bare file name in the current directory of the drive.
        title = directory_only ? std::string() : candidate;
        directory = with_backslash(ui.machine().dos.current_dir());
      } else {
        title = directory_only ? std::string() : candidate.substr(slash + 1);
        directory = candidate.substr(0, slash + 1);
      }
      return true;
    }
    if (found == 0) {
      const bool accepted = view_and_confirm(ui, candidate, escaped);
      if (escaped && esc_leaves) return leave();
      if (accepted) {
        directory = candidate;
        return true;
      }
      continue;
    }
    if (directory_only && offer_to_create(ui, candidate)) {
      directory = candidate;
      return true;
    }
  }
}

void list_directory(ui::UiContext& ui, const std::string& pattern, int& count) {
  ui::clear_work_area(ui);
  count = 0;
  uint32_t total = 0;
  machine::Dos& dos = ui.machine().dos;
  const std::string of = pattern.size() > 3 ? pattern : dos.current_dir();
  ui::show_centered(ui, "Directory of " + of, 1);

  const std::string dir = directory_part(pattern);
  if (!dir.empty() && ui::probe_file(ui, dir + kProbeName) == -1) {
    ui::show_message_and_wait(ui, "Path or Drive Not Found!");
    return;
  }

  ui.screen.CursorPos = drivers::make_cursor(1, 0);
  machine::FindData search;
  for (int more = dos.find_first(search, pattern, 0); more == 1; more = dos.find_next(search)) {
    ++count;
    const std::string name = search.name;
    uint32_t size = search.size;
    if (ui::probe_file(ui, dir + name) == 1) size = ui.FindArea.size;
    total += size;
    ui::terminal_print(ui, name_column(name, count == 1) + size_column(size));
    // After three entries with sizes of up to nine digits the cursor stands in column 79, so 80 -
    // 79 + 1 = 2 blanks fill the row and the next entry needs no CR LF.
    if (count % 3 == 0) {
      const int column = drivers::cursor_word_column(ui.screen.CursorPos) + 1;
      if (column <= 80) ui::terminal_print(ui, std::string(size_t(80 - column + 1), ' '));
    }
    if (count % 63 == 0) ui::pause_for_key(ui);
  }

  if (count % 3 != 0) ui::terminal_print(ui, "\r\n");
  // Row 24 at the lowest, because the pause prompt uses row 25.
  const int row = std::min(next_row(ui), 24);
  ui::show_centered(
      ui,
      std::to_string(count) + " file(s) were found totaling " + std::to_string(total) + " Bytes.",
      row);
  ui::terminal_print(ui, "\r\n");
  ui::pause_for_key(ui);
}

// The first character is taken as the drive letter, so the text must begin with a drive. The drive
// is switched before the directory, and when that fails the directory is not tried.
void change_to_directory(ui::UiContext& ui, const std::string& directory) {
  machine::Dos& dos = ui.machine().dos;
  if (directory.empty() || directory == dos.current_dir()) return;
  if (!dos.set_current_drive(char(std::toupper(uint8_t(directory[0]))))) return;
  if (directory.size() > 3) dos.change_dir(directory);
}

}  // namespace korvex::utilities
