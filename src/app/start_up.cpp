// The session's life: the start sequence up to the main loop, and the two
// ways out of it, the restart and the orderly exit.
#include <cctype>

#include "app/config_record.h"
#include "app/derived_values.h"
#include "app/key_events.h"
#include "app/main_loop.h"
#include "app/quit_question.h"
#include "app/seed_file.h"
#include "app/session.h"
#include "app/session_control.h"
#include "app/setup_dialogs.h"
#include "app/start_directory.h"
#include "app/transfer_glue.h"
#include "script/macro_files.h"
#include "terminal/read_key.h"
#include "ui/key_bar.h"
#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/widgets.h"
#include "utilities/status_screen.h"
#include "voice/secure_key_file.h"

namespace korvex::app {

namespace {

// The settings heading of the status screen reads "--- KORVEX. CURRENT SETTINGS ---".
constexpr const char* kStatusLabel = "Korvex";
constexpr uint16_t kCursorShape = 0x0507;  // scan lines 5-7
constexpr uint32_t kColourSegment = 0xB800;
constexpr uint32_t kMonoSegment = 0xB000;
constexpr uint8_t kFormFeed = 12;
constexpr const char* kLeftKeyFileNotice =
    "A key file left by an earlier call was wiped and removed.";
// The spellings of one key file's name (S.KEY, s.key, ...) wiped at start.
constexpr int kMostSpellings = 16;

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  return text;
}

bool has_switch(const std::string& upper_tail, const char* name) {
  return upper_tail.find(name) != std::string::npos;
}

// Steps 3-6: the switches, the run-time defaults and the display. The test
// of the colour buffer runs with BIOS output forced, as the terminal output
// would otherwise write to a segment not yet known to be there.
void set_up_screen(Session& s) {
  const std::string tail = upper(s.command_tail);
  if (has_switch(tail, "/V")) s.screen.CompatibleVideo = -1;

  s.screen.TextAttr = 15;
  s.screen.NormalAttr = 7;
  s.screen.ReverseAttr = 0x70;
  s.screen.TerminalRows = 24;
  s.terminal_state.HighBitMask = 255;
  s.flags.PortOpen = 0;
  s.flags.HalfDuplex = 0;
  s.flags.HungUp = -1;

  s.tb.screen_set_blink(has_switch(tail, "/B") ? 0 : 1);

  const int16_t compatible = s.screen.CompatibleVideo;
  s.screen.CompatibleVideo = -1;
  drivers::CursorWord cursor = s.tb.screen_put_char(0, 24, s.screen.TextAttr, kFormFeed,
                                                    kColourSegment, 0, s.screen.CompatibleVideo);
  cursor = s.tb.screen_put_char(0, 24, s.screen.TextAttr, 255, kColourSegment, cursor,
                                s.screen.CompatibleVideo);
  if (s.tb.screen_char_at(1, 1, kColourSegment) == 255) {
    s.screen.VideoSegment = kColourSegment;
    s.tb.screen_set_mode(3);
    s.tb.screen_load_font16();
  } else {
    s.screen.VideoSegment = kMonoSegment;
    s.tb.screen_set_mode(7);
  }
  s.screen.CompatibleVideo = compatible;
  s.screen.CursorPos = 0;
}

// Step 17: Enter or Esc, by key or by click. A click decides by the row it
// was made on, whatever key it gave: the set-up's row counts as Esc, the
// quit row asks at once, any other row counts as Enter.
std::string wait_on_start_screen(Session& s) {
  for (;;) {
    ui::Click click;
    std::string key = terminal::read_key(s.ui, &click);
    if (key.empty()) {
      s.tb.idle();
      continue;
    }
    if (click.buttons != 0) {
      if (click.row == utilities::kStatusQuitRow) {
        quit_question(s);
        continue;
      }
      key = std::string(1, click.row == utilities::kStatusSetUpRow ? ui::kEsc : ui::kEnter);
    }
    if (ui::is_key(key, ui::kEnter) || ui::is_key(key, ui::kEsc)) return key;
  }
}

// The key files of a secure call that never came to its end (the program
// killed outright, the power lost) are wiped at the next start; true when
// there was one.
bool wipe_left_key_files(Session& s) {
  bool found = false;
  for (const char* name : {voice::kSessionKeyFile, voice::kUnsealedKeyFile}) {
    const std::string path = program_file(s.derived, name);
    for (int i = 0; i < kMostSpellings &&
                    voice::wipe_key_file(s.machine.dos, path, voice::key_file_cover(true));
         ++i) {
      found = true;
    }
  }
  return found;
}

void show_memory_and_date(Session& s) {
  const std::string memory =
      "You have " + std::to_string(s.machine.dos.free_memory()) + " Bytes of DOS memory free.";
  std::string date, time;
  s.tb.date_text(date);
  s.tb.rtc_time_text(time);
  ui::write_at(s.ui, 1, 1, 0, 0, memory);
  ui::write_at(s.ui, 2, 1, 0, 0, "DATE: " + date + " TIME: " + time);
}

// Steps 1-25.
void start_sequence(Session& s) {
  s.trap.install();
  s.trap.ask_quit = [&s] { quit_question(s); };
  s.derived.FileNameChars = file_name_chars();
  set_up_screen(s);
  transfer::init_transfer_tables(s.tables, s.derived.TextChars, s.terminal_state.ReceiveHistory);
  s.derived.DriverName = detect_driver_name(s.machine.dos);
  if (s.derived.DriverName.empty()) s.derived.DriverName = driver_beside_program(s.host);
  s.key_events.enable_help_and_quit(true);
  s.tb.cursor_shape(kCursorShape);
  s.derived.StartDir = start_dir_from(s.machine.dos.current_dir());
  s.derived.ShippedDataDir = s.host.shipped_data_dir();
  ui::init_key_bar_labels(s.ui);
  ui::init_mouse(s.ui);
  ui::show_pointer(s.ui);

  if (!load_config(s.machine.dos, s.config, program_file(s.derived, kConfigFileName))) {
    s.config = default_config(s.derived.StartDir);
    s.derived.PortNumber = 1;
    s.derived.ActiveSampleRate = 8000;
    run_setup(s);
  }
  derive_from_config(s.derived, s.config);
  // The driver detection found what is there; whether the user's own driver may run
  // depends on where received files go, known only now.
  s.derived.DriverName = usable_driver_name(s, s.derived.DriverRefused);
  const bool key_files_left = wipe_left_key_files(s);

  ui::hide_pointer(s.ui);
  load_or_create_seeds(s.ui, s.derived.TextChars, program_file(s.derived, kSeedFileName));
  s.seeds_ready = true;

  utilities::StatusTexts texts{kStatusLabel,
                               s.derived.PortAddressText,
                               s.derived.IrqText,
                               s.derived.BaudText,
                               s.derived.ModemInit,
                               s.derived.DriverName,
                               s.derived.DownloadPath,
                               key_files_left ? kLeftKeyFileNotice : "",
                               s.serial.line_description(uint16_t(s.config.PortBase))};
  utilities::show_status_screen(s.ui, texts);
  s.flags.ProtocolIndex = 1;
  ui::move_pointer_to(s.ui, utilities::kStatusEnterRow, utilities::kStatusPointerColumn);
  ui::show_pointer(s.ui);
  ui::flush_input(s.ui);

  const std::string key = wait_on_start_screen(s);
  ui::feed_seed(s.seeds, s.tb);
  ui::advance_pool_index(s.seeds);

  s.ui.KeyBarLabels[10] = s.tables.ProtocolNames[size_t(s.flags.ProtocolIndex)].substr(0, 7);
  ui::draw_key_bar(s.ui);
  if (ui::is_key(key, ui::kEsc)) run_setup(s);

  script::load_macro_files(s.ui, s.flags.MacroStrings);
  s.screen.TextAttr = 7;
  ui::move_pointer_to(s.ui, 25, 5);
  ui::clear_work_area(s.ui);
  s.derived.ReceiveCommand = receive_command(s.derived.StartDir, s.derived.DriverName,
                                             s.derived.DriverPortArg, s.config.BaudRate);
  show_memory_and_date(s);
  ui::delay_ms(s.ui, 500);
  ui::flush_input(s.ui);
}

// The orderly exit. The DOS clock needs no resynchronisation here: the
// host's clock keeps running while voice is sampled.
void orderly_exit(Session& s) {
  s.machine.dos.close_all();
  s.flags.CaptureOn = 0;
  s.flags.CaptureFile = 0;
  // A pool that was neither loaded nor typed (the quit question answered in
  // the first set-up or in the typing test) would be taken as real next time.
  if (s.seeds_ready) save_seed_file(s.machine.dos, s.seeds, program_file(s.derived, kSeedFileName));
  ui::hide_pointer(s.ui);
  modem::hang_up(s.terminal, s.key_events, {s.flags.AutoAnswer, s.flags.HungUp});
  return_to_start_dir(s.ui, s.derived);
  s.tb.cursor_shape(kCursorShape);
}

}  // namespace

Session::Session(machine::Machine& machine_, machine::SerialPorts& ports, HostServices& host_,
                 const std::string& command_tail_)
    : machine(machine_),
      host(host_),
      command_tail(command_tail_),
      tb(machine_),
      ui(tb, screen, flags.PortOpen, seeds),
      trap(ui),
      serial(ports, &machine_.host),
      sampler(machine_, serial),
      voice(voice::VoiceContext{ui, serial, sampler, flags.VoiceMode, derived.ActiveSampleRate,
                                config.SoundBase, config.PlayVolume}),
      launcher(*this),
      transfer(ui, derived.ReceiveCommand, derived.DownloadPath, launcher),
      terminal{ui, serial, terminal_state, voice, transfer},
      secure_launcher(*this),
      secure{terminal,          secure_state,      secure_launcher,
             flags.VoiceMode,   flags.HalfDuplex,  derived.ActiveSampleRate,
             config.PortBase,   config.PortIrq,    config.SoundBase,
             config.PlayVolume, derived.TextChars, derived.FileNameChars} {
  voice.attach_secure(secure);
  trap.install();
  trap.ask_quit = [this] { quit_question(*this); };
  ui.serve_key_event = [this](const std::string& key) { return serve_key_event(*this, key); };
  ui.is_key_event = [this](const std::string& key) { return is_key_event(*this, key); };
  ui.CaptureOn = &flags.CaptureOn;
}

Session::~Session() {
  machine.dos.close_all();
  if (serial.is_open()) serial.comm_close();
  machine.dos.set_error_trap(nullptr);
  machine.printer.set_error_trap(nullptr);
}

SessionEnd Session::run() {
  try {
    start_sequence(*this);
    run_main_loop(*this);
  } catch (const RestartRequested&) {
    // All state is built anew by the next session; only the screen stays.
    machine.dos.close_all();
    return SessionEnd::Restart;
  } catch (const ExitRequested&) {
  }
  // Answering the quit question inside the exit (an error while the seeds
  // are saved, say) must not start the exit again, nor must F1 or F10.
  trap.ask_quit = nullptr;
  ui.serve_key_event = nullptr;
  ui.is_key_event = nullptr;
  try {
    orderly_exit(*this);
  } catch (const ExitRequested&) {
  } catch (const RestartRequested&) {
  }
  return SessionEnd::Exit;
}

}  // namespace korvex::app
