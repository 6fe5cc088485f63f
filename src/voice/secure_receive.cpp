// The called side of the hand-off, started by the peer's ESC [ 4 V.
#include <optional>

#include "modem/modem_send.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"
#include "voice/key_record.h"
#include "voice/secure_steps.h"
#include "voice/secure_voice.h"
#include "voice/voice_messages.h"

namespace korvex::voice {

namespace {

constexpr uint8_t kPassPhraseMode = 'P';
constexpr int kProblemRow = 2;
// How long the called user has to type the pass phrase: the caller waits
// kGoWaitMs for "GO" and then gives its QZ7 the handshake time.
constexpr int64_t kPhraseWaitMs = 60'000;

// Bytes from the line, each within the time limit of the wait, while the
// carrier holds (when it was up as the wait began).
class LineBytes {
 public:
  explicit LineBytes(SecureContext& c) : c_(c), watch_carrier_(c.t.serial.comm_carrier() != 0) {}

  // The next byte; none when the time is up or the carrier dropped, with
  // `problem` saying which.
  std::optional<uint8_t> next(int64_t deadline_ms) {
    machine::Clock& clock = c_.t.ui.machine().clock;
    for (;;) {
      const int16_t got = c_.t.serial.comm_read_byte();
      if (got < -1) return uint8_t(got & 0xFF);
      if (got == -1 || (watch_carrier_ && c_.t.serial.comm_carrier() == 0)) {
        problem = kRequestCarrierLostMessage;
        return std::nullopt;
      }
      if (clock.monotonic_ms() >= deadline_ms) {
        problem = "The secure request did not arrive in time.";
        return std::nullopt;
      }
      c_.t.ui.tb.idle_until_ms(deadline_ms);
    }
  }
  std::string problem;

 private:
  SecureContext& c_;
  bool watch_carrier_;
};

// Step 3 for a pass phrase: what the user typed, or nothing (with `refusal`
// saying why) when the user left the prompt with Esc, the carrier dropped
// (when it was up as the prompt began) or the time ran out first.
std::optional<std::string> typed_phrase(SecureContext& c, std::string& refusal) {
  ui::UiContext& ui = c.t.ui;
  machine::Clock& clock = ui.machine().clock;
  const bool watch_carrier = c.t.serial.comm_carrier() != 0;
  bool carrier_lost = false;
  ui::FieldExits exits;
  exits.esc_cancels = true;
  exits.wake_at_ms = clock.monotonic_ms() + kPhraseWaitMs;
  exits.abandon = [&] {
    carrier_lost = watch_carrier && c.t.serial.comm_carrier() == 0;
    return carrier_lost || clock.monotonic_ms() >= exits.wake_at_ms;
  };
  std::vector<std::string> lines = {"", "ENTER PASS PHRASE", ""};
  std::string phrase;
  switch (ui::prompt_for_text(ui, lines, kMaxPhraseLength, c.FileNameChars, true, phrase, true,
                              exits)) {
    case ui::FieldEnd::Entered: {
      std::optional<std::string> typed(phrase);
      forget(phrase);
      return typed;
    }
    case ui::FieldEnd::Cancelled:
      refusal = kSecureRefusedMessage;
      break;
    case ui::FieldEnd::Abandoned:
      refusal = carrier_lost ? kRequestCarrierLostMessage : kNoPhraseInTimeMessage;
      break;
  }
  return std::nullopt;
}

// Step 3 for a wrapped block of M bytes: KUNSEAL's key, or an empty key
// (after saying why) when the block did not come.
std::optional<std::vector<uint8_t>> unsealed_key(SecureContext& c, LineBytes& line, uint8_t m,
                                                 KeyFileWipe& wipe) {
  ui::UiContext& ui = c.t.ui;
  machine::Dos& dos = ui.machine().dos;
  const int64_t deadline = ui.machine().clock.monotonic_ms() + kBlockWaitMs;
  std::string block(1, char(m));
  for (int i = 0; i < m; ++i) {
    const std::optional<uint8_t> byte = line.next(deadline);
    if (!byte) {
      forget(block);
      return std::nullopt;
    }
    block += char(*byte);
  }
  const size_t k = size_t(session_key_length(m));
  wipe.write(kSessionKeyFile, block);
  forget(block);
  show_message(ui, "Decrypting....");
  // A KUNSEAL that did not run left the block, which is no key at all.
  std::string unsealed =
      run_program(c, kUnsealCommand) ? read_key_file(dos, kSessionKeyFile) : std::string();
  // S2.Key holds the plain key only for as long as it takes to read it
  // back: it is gone before the call starts.
  wipe.write(kUnsealedKeyFile, unsealed);
  forget(unsealed);
  unsealed = read_key_file(dos, kUnsealedKeyFile);
  wipe.wipe(kUnsealedKeyFile);
  std::vector<uint8_t> key(unsealed.begin(), unsealed.end());
  forget(unsealed);
  if (key.size() >= k) {
    key.resize(k);
    return key;
  }
  // No key to agree with: a random one, so that QZ7 tells both sides.
  key.assign(k, 0);
  ui.machine().random.random_bytes(key);
  ui::show_message_and_wait(ui, "The key could not be unwrapped: this call cannot be secured.");
  return key;
}

}  // namespace

void secure_receive(SecureContext& c, int row, int column) {
  ui::UiContext& ui = c.t.ui;
  ui::SavedScreen screen = ui::save_screen(ui);
  show_message(ui, "Secure Voice Request Received.");
  std::string problem;
  // Said on row 1 in place of the end message when the pass-phrase prompt
  // ended without a phrase: nothing was run.
  std::string refusal;
  {
    KeyFileWipe wipe(ui.machine().dos, true);
    LineBytes line(c);
    std::optional<std::vector<uint8_t>> key;
    const std::optional<uint8_t> m = line.next(ui.machine().clock.monotonic_ms() + kBlockWaitMs);
    if (!m) {
      problem = line.problem;
    } else if (*m == kPassPhraseMode) {
      if (std::optional<std::string> phrase = typed_phrase(c, refusal)) {
        key = phrase_key(*phrase);
        forget(*phrase);
      }
    } else {
      key = unsealed_key(c, line, *m, wipe);
      if (!key) problem = line.problem;
    }
    if (key) {
      write_qz7_parameters(c, *key, 'A', wipe);
      ui::clear_work_area(ui);
      modem::modem_send(c.t.serial, "GO");
      run_program(c, kSecureVoiceCommand);
    }
    wipe.wipe_now();
  }
  // Whatever of the caller's ESC [ 3 V the flush below takes, no voice
  // session outlives a secure call here.
  c.VoiceMode = 0;
  end_secure_call(c, screen);
  if (!problem.empty()) ui::show_centered(ui, problem, kProblemRow);
  if (!refusal.empty()) show_message(ui, refusal);
  set_cursor(ui, row, column);
}

}  // namespace korvex::voice
