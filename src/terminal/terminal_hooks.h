// The actions received bytes start but the terminal does not own: the
// in-band voice commands ESC [ n V and the download started by an incoming
// ZMODEM header. The receive parser finds them and hands them to its caller,
// which carries them out through these (carry_out, receive_request.h). The
// voice sessions and the transfer runner implement them; the "No..."
// versions stand in while nothing is configured.
#pragma once

#include "ui/ui_context.h"

namespace korvex::terminal {

// Each call gets the sequence's first two parameters and the interpreter's
// row and column (1-based), from which the cursor is put back afterwards.
class VoiceCommands {
 public:
  virtual ~VoiceCommands() = default;
  virtual void voice_answer_request(int p1, int p2, int row, int column) = 0;  // ESC [ 0 V
  virtual void voice_accept_rate(int p1, int p2, int row, int column) = 0;     // ESC [ 1 ; r V
  virtual void voice_listen(int p1, int p2, int row, int column) = 0;          // ESC [ 2 V
  virtual void voice_ended_by_peer(int p1, int p2, int row, int column) = 0;   // ESC [ 3 V
  virtual void secure_receive(int p1, int p2, int row, int column) = 0;        // ESC [ 4 V
};

// No voice session and no sound card: every voice command is ignored. Given
// a user interface, the stand-in tells the user on the status row for a
// moment when the other side asks for voice or secure voice; without one it
// is silent.
class NoVoiceCommands : public VoiceCommands {
 public:
  explicit NoVoiceCommands(ui::UiContext* ui = nullptr) : ui_(ui) {}
  void voice_answer_request(int, int, int, int) override;
  void voice_accept_rate(int, int, int, int) override {}
  void voice_listen(int, int, int, int) override {}
  void voice_ended_by_peer(int, int, int, int) override {}
  void secure_receive(int, int, int, int) override;

 private:
  ui::UiContext* ui_;
};

class TransferRunner {
 public:
  virtual ~TransferRunner() = default;
  // Runs the receive command line of the protocol driver and returns when it
  // has finished: true when the driver ran and ended with success, false
  // when it failed, was stopped or could not be run.
  virtual bool run_transfer_driver() = 0;
  // After the caller has put its screen back: writes the line the last run
  // ended with (what was transferred, or why not) over the cursor's row, and
  // forgets it. Nothing when there is none.
  virtual void show_outcome() {}
};

// No protocol driver: an incoming transfer is left to time out at the peer.
// Given a user interface, the stand-in says so on the status row for a
// moment; without one it is silent.
class NoTransferRunner : public TransferRunner {
 public:
  explicit NoTransferRunner(ui::UiContext* ui = nullptr) : ui_(ui) {}
  bool run_transfer_driver() override;

 private:
  ui::UiContext* ui_;
};

}  // namespace korvex::terminal
