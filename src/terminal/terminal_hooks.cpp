#include "terminal/terminal_hooks.h"

#include "ui/widgets.h"

namespace korvex::terminal {

namespace {

void tell(ui::UiContext* ui, const char* text) {
  if (ui != nullptr) ui::show_notice(*ui, text);
}

}  // namespace

void NoVoiceCommands::voice_answer_request(int, int, int, int) {
  tell(ui_, "The other side asks for voice, which is not available yet.");
}

void NoVoiceCommands::secure_receive(int, int, int, int) {
  tell(ui_, "The other side asks for secure voice, which is not available yet.");
}

bool NoTransferRunner::run_transfer_driver() {
  tell(ui_, "The other side sends a file; receiving files is not available yet.");
  return false;
}

}  // namespace korvex::terminal
