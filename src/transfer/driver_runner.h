// The transfer runner: runs the protocol driver's command line (the one in
// `ReceiveCommand`) on a cleared screen, in the download directory, and
// returns to the directory that was current before.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminal_hooks.h"
#include "ui/ui_context.h"

namespace korvex::transfer {

// Runs a driver with the serial line handed over to it. argv[0] is the
// program as the command line names it (a DOS path); it runs in the current
// directory, and the call returns when it has ended: true when it ended
// with success (exit status 0). The launcher tells the user itself when the
// program cannot be run.
class DriverLauncher {
 public:
  virtual ~DriverLauncher() = default;
  virtual bool run_driver(const std::vector<std::string>& argv) = 0;
  // The last line the last run showed (its summary); empty when none.
  virtual std::string last_line() const { return {}; }
  // Whether the last run's failure needs no pause: told and waited for
  // already, or the user's own doing (the abort key).
  virtual bool failure_shown() const { return false; }
};

inline constexpr const char* kNukeHint = "Alt + n to Nuke the file transfer process!";

// Remembers the current drive and directory in `saved`, then makes the
// download directory current.
void enter_download_dir(ui::UiContext& ui, const std::string& download_path, std::string& saved);

class DriverRunner : public terminal::TransferRunner {
 public:
  DriverRunner(ui::UiContext& ui, const std::string& receive_command,
               const std::string& download_path, DriverLauncher& launcher)
      : ui_(ui),
        receive_command_(receive_command),
        download_path_(download_path),
        launcher_(launcher) {}

  // Clears the whole screen, goes to the download directory, shows the abort
  // hint on row 22, runs the command line and goes back. The screen is left
  // as the driver left it; the caller restores it. When the driver failed
  // its messages stay until a key. True when the driver succeeded.
  bool run_transfer_driver() override;
  void show_outcome() override;

 private:
  ui::UiContext& ui_;
  const std::string& receive_command_;
  const std::string& download_path_;
  DriverLauncher& launcher_;
  std::string outcome_;
};

}  // namespace korvex::transfer
