// The set-up: the one place where the configuration record changes. A fixed
// run of full-screen questions (port and IRQ, sound card, sampling rate,
// volume, line speed, dialling, init string, download directory) that ends
// by saving the record and restarting the terminal. Also the sampling-rate
// dialog on its own (Alt-U) and the shell escape (F7).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/config_record.h"
#include "app/derived_values.h"
#include "ui/ui_context.h"

namespace korvex::app {

class Session;

// What the questions of the set-up work on.
struct SetupContext {
  ui::UiContext& ui;
  ConfigRecord& config;
  // Working values: PortNumber (the port menu's row), DriverPortArg,
  // ModemInit, DownloadPath, ActiveSampleRate; read: DriverName,
  // DriverRefused, TextChars.
  DerivedValues& derived;
  const std::vector<std::string>& BaudList;  // from 1, an empty entry after the last
  // Plays the welcome sample until the user accepts a volume; sets PlayVolume.
  std::function<void()> volume_test;
};

// Port menu rows 1-8 and what they set; row 9 asks for the address and IRQ.
struct PortMenuRow {
  const char* item;
  int16_t base;
  int16_t irq;
};
inline constexpr PortMenuRow kPortMenu[] = {
    {"PORT 1 Address 3F8, IRQ 4", 0x3F8, 4}, {"PORT 2 Address 2F8, IRQ 3", 0x2F8, 3},
    {"PORT 3 Address 3E8, IRQ 4", 0x3E8, 4}, {"PORT 4 Address 2E8, IRQ 3", 0x2E8, 3},
    {"PORT 3 Address 3E8, IRQ 2", 0x3E8, 2}, {"PORT 4 Address 2E8, IRQ 2", 0x2E8, 2},
    {"PORT 3 Address 3E8, IRQ 5", 0x3E8, 5}, {"PORT 4 Address 2E8, IRQ 5", 0x2E8, 5},
};
inline constexpr const char* kOtherPortItem = "Other Special Address, IRQ";
inline constexpr const char* kDownloadDirTitle = "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS";

// Every question of the set-up in its order; `config` holds the answers
// afterwards. Nothing is saved here.
void ask_setup_questions(SetupContext& setup);

// Asks for a voice sampling rate, starting from the configured `SampleRate`,
// until one of 3000 to 20000 is given; it goes into `ActiveSampleRate`.
void sampling_rate_dialog(ui::UiContext& ui, int16_t SampleRate, int16_t& ActiveSampleRate);

// The full set-up: the questions, the save of record 1 of KORVEX.DEF, the
// hang-up and the return to the start directory; never returns, it throws
// RestartRequested.
[[noreturn]] void run_setup(Session& s);

// Alt-U: the sampling-rate dialog over the saved screen; changes the rate for
// the rest of the run only.
void change_sampling_rate(Session& s);

// The volume test of the set-up on the card at SoundBase: plays the welcome
// sample (the start directory's WELCOME.ZNQ, else the one shipped with the
// program) until the user accepts a step; PlayVolume = step x 256.
void volume_test(Session& s);

// F7: the shell in the download directory, back to the same screen.
void dos_shell(Session& s);

}  // namespace korvex::app
