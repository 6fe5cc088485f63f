// Setting a session up and ending it: Alt-V and the peer's ESC [ 0 V,
// ESC [ 1 ; r V and ESC [ 3 V; ESC [ 4 V hands over to secure voice.
#include "modem/modem_send.h"
#include "voice/secure_voice.h"
#include "voice/voice_messages.h"
#include "voice/voice_rates.h"
#include "voice/voice_sessions.h"

namespace korvex::voice {

namespace {

constexpr const char* kNoCarrierText = "No carrier: voice needs a connected call.";

}  // namespace

bool VoiceSessions::refused_without_carrier() {
  if (c_.serial.comm_carrier() != 0) return false;
  const KeptCursor cursor = keep_cursor(c_.ui);
  show_message(c_.ui, kNoCarrierText);
  restore_cursor(c_.ui, cursor);
  return true;
}

void VoiceSessions::voice_request_or_end() {
  if (c_.ui.PortOpen == 0) return;
  if (refused_without_carrier()) return;
  const KeptCursor cursor = keep_cursor(c_.ui);
  if (c_.VoiceMode == 0) {
    show_message(c_.ui, "Request For Voice Transmission Sent!", true);
    restore_cursor(c_.ui, cursor);
    modem::modem_send(c_.serial, voice_request(rate()));
    return;
  }
  show_message(c_.ui, "Voice Mode Ended.");
  restore_cursor(c_.ui, cursor);
  modem::modem_send(c_.serial, kEndCommand);
  c_.VoiceMode = 0;
}

void VoiceSessions::voice_answer_request(int, int, int row, int column) {
  show_message(c_.ui, "Voice transmisson request recognized! Confirming Speed...", true);
  set_cursor(c_.ui, row, column);
  // This side's rate as it stands: the peer's offer, which follows the
  // request, may lower it only afterwards.
  modem::modem_send(c_.serial, rate_offer(rate()));
}

void VoiceSessions::voice_accept_rate(int, int p2, int row, int column) {
  const OfferOutcome offer = take_offer(rate(), p2);
  if (!offer.accepted) {
    show_message(c_.ui, "Rate offer of " + std::to_string(int64_t(p2) * 100) +
                            " refused: 3000 - 20000 is acceptable.");
    set_cursor(c_.ui, row, column);
    return;
  }
  c_.ActiveSampleRate = int16_t(offer.rate);
  show_message(c_.ui, "Rate Established at " + std::to_string(offer.rate) + ".");
  set_cursor(c_.ui, row, column);
  c_.VoiceMode = -1;
}

void VoiceSessions::voice_ended_by_peer(int, int, int row, int column) {
  show_message(c_.ui, "Voice end command received!");
  set_cursor(c_.ui, row, column);
  c_.VoiceMode = 0;
}

void VoiceSessions::secure_receive(int, int, int row, int column) {
  if (secure_ != nullptr && !secure_->state.Requesting)
    voice::secure_receive(*secure_, row, column);
}

}  // namespace korvex::voice
