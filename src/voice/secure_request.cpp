// The calling side of the hand-off.
#include <functional>

#include "modem/modem_send.h"
#include "modem/wait_for_text.h"
#include "terminal/receive_step.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"
#include "voice/key_record.h"
#include "voice/secure_steps.h"
#include "voice/secure_voice.h"
#include "voice/voice_messages.h"
#include "voice/voice_rates.h"

namespace korvex::voice {

namespace {

constexpr const char* kSecureRequestCommand = "\x1b[4V";
constexpr const char* kPassPhraseBlock = "P";
static_assert(kGoWaitMs % 1000 == 0, "the wait for GO is whole seconds");

// Receive steps until the condition holds or the time is up.
void receive_until(SecureContext& c, int64_t limit_ms, const std::function<bool()>& done) {
  machine::Clock& clock = c.t.ui.machine().clock;
  const int64_t deadline = clock.monotonic_ms() + limit_ms;
  while (!done() && clock.monotonic_ms() < deadline) {
    terminal::receive_step(c.t);
    if (!done() && c.t.serial.comm_bytes_waiting() == 0) c.t.ui.tb.idle_until_ms(deadline);
  }
}

// What KSEAL leaves when it worked: the key size, then that many bytes.
bool is_wrapped_block(const std::string& block, int key_size) {
  return key_size > 0 && block.size() == size_t(key_size) + 1 && uint8_t(block[0]) == key_size;
}

// Step 4 for a public key: the key wrapped by KSEAL as the block to send;
// empty (after telling the user) when KSEAL did not leave a wrapped block.
std::string sealed_block(SecureContext& c, std::vector<uint8_t>& key, KeyFileWipe& wipe) {
  ui::UiContext& ui = c.t.ui;
  machine::Dos& dos = ui.machine().dos;
  ui::feed_seed(ui.seeds, ui.tb);
  const int k = session_key_length(c.state.KeySize);
  // The pool is stirred as the key generator always did; the key itself
  // comes from the system's random source.
  std::vector<uint8_t> stirred = random_key_bytes(ui.seeds, ui.tb.tenths_since_midnight(), k);
  forget(stirred);
  key.assign(size_t(k), 0);
  ui.machine().random.random_bytes(key);
  std::string plain(1, char(uint8_t(c.state.SecureChoice)));
  plain.append(key.begin(), key.end());
  wipe.write(kSessionKeyFile, plain);
  forget(plain);
  show_message(ui, "Encrypting With Their Public Key.");
  run_program(c, kSealCommand);
  std::string block = read_key_file(dos, kSessionKeyFile);
  if (is_wrapped_block(block, c.state.KeySize)) return block;
  forget(block);
  ui::show_message_and_wait(ui, "The key could not be wrapped: no key was sent.");
  return {};
}

// Steps 4 to 9 once the peer's rate offer has arrived; false when no key
// was sent.
bool exchange(SecureContext& c, KeyFileWipe& wipe) {
  ui::UiContext& ui = c.t.ui;
  std::vector<uint8_t> key;
  std::string block;
  if (c.state.SecureChoice == kPassPhraseChoice) {
    key = phrase_key(c.state.SecurePhrase);
    forget(c.state.SecurePhrase);
    block = kPassPhraseBlock;
  } else {
    block = sealed_block(c, key, wipe);
    if (block.empty()) {
      forget(key);
      wipe.wipe_now();
      // The rate offers made a voice session on both sides; the peer's ends.
      modem::modem_send(c.t.serial, kEndCommand);
      return false;
    }
  }
  show_message(ui, "Sending Secure Request");
  modem::modem_send(c.t.serial, std::string(kSecureRequestCommand) + block);
  forget(block);
  // Only a "GO" that answers this request counts: one from an earlier
  // secure call on the same line may still end the history.
  c.t.state.ReceiveHistory.reset();
  write_qz7_parameters(c, key, 'O', wipe);
  modem::wait_for_text(c.t, "GO", int(kGoWaitMs / 1000));
  ui::clear_work_area(ui);
  run_program(c, kSecureVoiceCommand);
  wipe.wipe_now();
  modem::modem_send(c.t.serial, kEndCommand);
  return true;
}

}  // namespace

void secure_request(SecureContext& c) {
  if (c.state.SecureChoice == kNoSecureChoice) return;
  ui::UiContext& ui = c.t.ui;
  c.state.Requesting = true;
  modem::modem_send(c.t.serial, voice_request(c.ActiveSampleRate));
  ui.screen.TextAttr ^= kBright;
  receive_until(c, kRateOfferWaitMs, [&] { return c.VoiceMode == -1; });
  ui::SavedScreen screen = ui::save_screen(ui);
  const KeptCursor cursor = keep_cursor(ui);
  {
    KeyFileWipe wipe(ui.machine().dos, false);
    if (c.VoiceMode != 0) exchange(c, wipe);
    wipe.wipe_now();
  }
  forget(c.state.SecurePhrase);
  c.VoiceMode = 0;
  end_secure_call(c, screen);
  restore_cursor(ui, cursor);
  c.state.SecureChoice = kNoSecureChoice;
  c.state.Requesting = false;
}

}  // namespace korvex::voice
