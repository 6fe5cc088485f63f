/*
 * Runs dos_shell with a lambda in place of the real shell and compares the state around the call.
 * The lambda records what a shell would find, and the checks afterwards cover the screen, cursor,
 * colour and current directory. Both tests start from the drawn key bar and from C:\HOME.
 */
#include "utilities/dos_shell.h"

#include <gtest/gtest.h>

#include "../ui/ui_fixture.h"
#include "ui/key_bar.h"
#include "ui/terminal_output.h"

namespace korvex::utilities {
namespace {

class DosShell : public ui::UiFixture {
 protected:
  void SetUp() override {
    ui::init_key_bar_labels(ui);
    ui::draw_key_bar(ui);
    // The files called x only bring their directories into being, so that DOS can change into
    // them.
    fm.dir.write_file("DL/x", "");
    fm.dir.write_file("TEMP/x", "");
    fm.dir.write_file("HOME/x", "");
    ASSERT_TRUE(fm.dos.change_dir("C:\\HOME"));
  }
  std::string page() const {
    // 80 columns by 25 rows at two bytes a cell, character and attribute, so a change of colour
    // alone also makes two pages differ.
    const uint8_t* p = fm.machine.video.page();
    return std::string(reinterpret_cast<const char*>(p), 80 * 25 * 2);
  }
};

TEST_F(DosShell, RunsInTheDownloadDirectoryAndComesBackToTheSameScreenAndDirectory) {
  screen.TextAttr = 0x1E;
  ui::terminal_print(ui, "CONNECT 19200\r\nWelcome to the board\r\n> ");
  const std::string before = page();
  const drivers::CursorWord cursor = screen.CursorPos;

  std::string shell_dir, dos_dir_in_shell, row1_in_shell;
  int runs = 0;
  dos_shell(ui, "C:\\DL", [&](const std::string& dir) {
    ++runs;
    shell_dir = dir;
    dos_dir_in_shell = fm.dos.current_dir();
    row1_in_shell = fm.row_text(1);
    // The user wanders off in the shell.
    fm.dos.change_dir("C:\\TEMP");
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(shell_dir, "C:\\DL");
  EXPECT_EQ(dos_dir_in_shell, "C:\\DL");
  EXPECT_EQ(row1_in_shell, "Type EXIT to return to VOXMURE VOICE TERMINAL" + std::string(35, ' '));
  EXPECT_EQ(fm.dos.current_dir(), "C:\\HOME");  // where the terminal was before the shell
  EXPECT_EQ(page(), before);
  EXPECT_EQ(screen.CursorPos, cursor);
  EXPECT_EQ(tb.cursor_get(), cursor);
  EXPECT_EQ(screen.TextAttr, 0x1E);
}

TEST_F(DosShell, MissingDownloadDirectoryIsReportedAndTheShellStillRuns) {
  const std::string before = page();
  std::string shell_dir;
  dos_shell(ui, "C:\\NOPE", [&](const std::string& dir) { shell_dir = dir; });
  EXPECT_FALSE(fm.errors.errors.empty());
  // With no C:\NOPE to change to, the shell gets the directory the terminal was already in.
  EXPECT_EQ(shell_dir, "C:\\HOME");
  EXPECT_EQ(page(), before);
}

}  // namespace
}  // namespace korvex::utilities
