/*
 * Shows a run-time error on the status row and resumes or asks about quitting, with the screen
 * saved around it. The DOS layer and the printer report here once `install` has run.
 */
#include "ui/error_trap.h"

#include <string>

#include "ui/screen_save.h"
#include "ui/widgets.h"

namespace korvex::ui {

namespace {
constexpr int kMaxDepth = 2;

// The destructor lowers the count however `report` is left, even by an exception.
struct DepthGuard {
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  int& depth_;
};
}  // namespace

void ErrorTrap::install() {
  ui_.machine().dos.set_error_trap(this);
  ui_.machine().printer.set_error_trap(this);
}

void ErrorTrap::report(int error_number) {
  if (depth_ >= kMaxDepth) return;
  DepthGuard guard(depth_);
  SavedScreen saved = save_screen(ui_);
  std::string message =
      "Error-" + std::to_string(error_number) + " Consult VOXMURE.DOC <ESC> to Exit.";
  confirm_on_status_line(ui_, message);
  // The answer comes back in `message`, where "*" stands for Esc.
  if (message == "*" && ask_quit) ask_quit();
  restore_screen(ui_, saved);
}

}  // namespace korvex::ui
