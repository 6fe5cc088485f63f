/*
 * Builds the context that lets the dialler work on a session, from its state, its derived values
 * and two callbacks. The callbacks lead back into the main loop's dispatcher and the feature
 * hooks. Both hold the session by reference, so the context must not outlive it.
 */
#include "app/dialer_glue.h"

#include "app/command_keys.h"
#include "app/feature_hooks.h"
#include "app/session.h"
#include "app/start_directory.h"

namespace korvex::app {

dialer::DialerContext dialer_context(Session& s) {
  return dialer::DialerContext{
      .t = s.terminal,
      .key_events = s.key_events,
      .dial = s.dial,
      .DialPending = s.flags.DialPending,
      .OnlineSession = s.flags.OnlineSession,
      .HungUp = s.flags.HungUp,
      .AutoAnswer = s.flags.AutoAnswer,
      .ModemInitDone = s.flags.ModemInitDone,
      .ActiveSampleRate = s.derived.ActiveSampleRate,
      .SampleRate = s.config.SampleRate,
      .PortBase = uint16_t(s.config.PortBase),
      .BaudRate = uint32_t(s.config.BaudRate),
      .PortIrq = s.config.PortIrq,
      .ModemInit = s.derived.ModemInit,
      .DialPrefix = s.derived.DialPrefix,
      .DirectoryPath = program_file(s.derived, dialer::kDirectoryFileName),
      // The directory is not opened again from inside the dialler.
      .dispatch_key =
          [&s](uint8_t code) {
            if (code != scan::kF6 && code != scan::kAltD) dispatch_command_key(s, code);
          },
      .choose_secure_connect =
          [&s] {
            // The choice is made first and its outcome read afterwards. Both calls go through the
            // hooks, so a replaced feature also takes effect inside the dialler.
            s.features->choose_secure_key(s);
            return s.features->secure_call_chosen(s);
          },
  };
}

}  // namespace korvex::app
