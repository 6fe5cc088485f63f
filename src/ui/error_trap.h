// The error trap: every run-time error of the program ends up here. It shows
// the error number on the status row over the saved working area and waits;
// Esc asks whether to quit, anything else puts the screen back, and the
// failing operation's caller carries on with its next step.
#pragma once

#include <functional>

#include "machine/run_time_errors.h"
#include "ui/ui_context.h"

namespace korvex::ui {

class ErrorTrap : public machine::RunTimeErrors {
 public:
  explicit ErrorTrap(UiContext& ui) : ui_(ui) {}
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Makes this the receiver of the DOS layer's and the printer's failures.
  void install();

  void report(int error_number) override;

  // Asked when the user answers an error with Esc: the quit question. It
  // returns when the user chose to go on; until one is set, Esc just resumes.
  std::function<void()> ask_quit;

 private:
  UiContext& ui_;
  // How many reports are being shown. One report may arrive while another
  // is shown (from the quit question); beyond that errors are dropped, so an
  // error inside the trap can never recurse without end.
  int depth_ = 0;
};

}  // namespace korvex::ui
