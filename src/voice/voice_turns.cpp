// The turns of a session: talking (Alt-T) and listening (ESC [ 2 V).
#include "modem/modem_send.h"
#include "terminal/read_key.h"
#include "ui/mouse_input.h"
#include "voice/voice_messages.h"
#include "voice/voice_rates.h"
#include "voice/voice_sessions.h"

namespace korvex::voice {

using drivers::TurnEnd;

namespace {

constexpr const char* kCarrierLostText = "Carrier Lost. Voice Mode Ended.";

}  // namespace

drivers::TurnWatch VoiceSessions::turn_watch(int64_t quiet_ms) {
  return drivers::TurnWatch{c_.serial.comm_carrier() != 0, quiet_ms};
}

void VoiceSessions::voice_talk_turn() {
  if (c_.VoiceMode == 0) return;
  if (refused_without_carrier()) return;
  ui::UiContext& ui = c_.ui;
  const KeptCursor cursor = keep_cursor(ui);
  show_message(ui, "Say 'OVER' when through THEN press any key.", true);
  restore_cursor(ui, cursor);
  modem::modem_send(c_.serial, kListenCommand);
  TurnEnd end = TurnEnd::Key;
  if (c_.SoundBase > 0) end = talk(uint16_t(c_.SoundBase), timer_divisor(rate()));
  if (end == TurnEnd::CarrierLost) c_.VoiceMode = 0;
  // The key that ended talking; a turn that the carrier ended left none, and
  // nothing is waited for.
  if (ui.machine().keyboard.key_waiting()) terminal::read_key(ui);
  ui::flush_input(ui);
  restore_cursor(ui, cursor);
}

TurnEnd VoiceSessions::talk(uint16_t base, uint16_t divisor) {
  if (base == 0) return TurnEnd::Key;
  ui::UiContext& ui = c_.ui;
  ui::flush_input(ui);
  const drivers::TurnWatch watch = turn_watch(0);
  TurnEnd end = TurnEnd::Key;
  if (c_.sampler.sound_open(base, divisor) == -1) {
    c_.sampler.play_tone(uint16_t(c_.PlayVolume));
    c_.sampler.sound_talk(watch);
    end = c_.sampler.last_turn_end();
  }
  c_.sampler.sound_close();
  const KeptCursor cursor = keep_cursor(ui);
  show_message(ui, end == TurnEnd::CarrierLost ? kCarrierLostText : "Transmission ended.");
  ui::delay_ms(ui, kTalkEndMs);
  // A listening peer sends nothing: what waits now came from the modem once
  // the call had gone (its NO CARRIER, and the echo of any voice byte that
  // reached it in command state), and would cover the message as garbage.
  if (end == TurnEnd::CarrierLost) c_.serial.comm_flush();
  restore_cursor(ui, cursor);
  return end;
}

void VoiceSessions::voice_listen(int, int, int row, int column) {
  if (c_.VoiceMode == 0) return;
  ui::UiContext& ui = c_.ui;
  ui.screen.TextAttr ^= kBright;
  ui::flush_input(ui);
  const drivers::TurnWatch watch = turn_watch(kQuietPeerMs);
  // Without a card (base 0 touches no port) the session ends on this side;
  // what the peer sends then reaches the terminal as text.
  c_.VoiceMode = c_.sampler.sound_open(uint16_t(c_.SoundBase), timer_divisor(rate()));
  if (c_.VoiceMode != 0) {
    const uint16_t volume = uint16_t(c_.PlayVolume);
    show_message(ui, "Normal Listen Mode.");
    c_.sampler.play_tone(volume);
    // Plays what arrived since ESC [ 2 V and all that follows, until a key
    // once the stream has stopped (or the watch ends the turn).
    c_.sampler.sound_listen(volume, watch);
    if (c_.sampler.last_turn_end() == TurnEnd::CarrierLost) {
      c_.VoiceMode = 0;
      show_message(ui, kCarrierLostText);
    } else {
      show_message(ui, "Press alt + t to talk.");
    }
    set_cursor(ui, row, column);
  }
  ui.screen.TextAttr ^= kBright;
  c_.sampler.sound_close();
  // The key that ended listening is not acted on.
  ui::flush_input(ui);
}

}  // namespace korvex::voice
