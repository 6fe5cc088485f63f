// The set-up questions, the save and restart, the sampling-rate dialog and
// the shell escape.
#include "app/setup_dialogs.h"

#include <cctype>

#include "app/session.h"
#include "app/session_control.h"
#include "app/start_directory.h"
#include "modem/hang_up.h"
#include "ui/conversions.h"
#include "ui/key_bar.h"
#include "ui/list_picker.h"
#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"
#include "utilities/dos_shell.h"
#include "utilities/path_entry.h"
#include "voice/voice_rates.h"
#include "voice/welcome_sample.h"

namespace korvex::app {
namespace {

const std::string kHexChars = "1234567890abcdefABCDEF";
const std::string kDigits = "1234567890";
// One past the eight rows of kPortMenu; it has to move with the table, because ask_port uses it
// both as a menu row and as the upper bound for indexing.
constexpr int kOtherPortRow = 9;
constexpr int kDefaultBaudRow = 2;  // 19200
using voice::kMaxSampleRate;
using voice::kMinSampleRate;

std::string upper(std::string text) {
  for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
  return text;
}

// Cuts trailing spaces only, not tabs; a text of nothing but spaces becomes empty.
std::string trim_right(std::string text) {
  const size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

void prepare_screen(ui::UiContext& ui) {
  ui::ScreenState& s = ui.screen;
  s.CursorPos = ui.tb.screen_put_char(0, 24, 7, 12, s.VideoSegment, s.CursorPos, s.CompatibleVideo);
  ui.tb.cursor_shape(0x0607);
  s.TextAttr = 7;
  ui::draw_key_bar(ui);
  ui::move_pointer_to(ui, 25, 5);
}

// Rows 1 to 8 copy base and IRQ from kPortMenu, and any other result leads to the two typed
// questions. The empty first item makes list positions equal row numbers, so row 2 reads
// kPortMenu[1], which is 2F8 with IRQ 3.
void ask_port(SetupContext& setup) {
  ui::UiContext& ui = setup.ui;
  std::vector<std::string> titles = {"", "SELECT COMM. PORT", ""};
  std::vector<std::string> items = {""};
  for (const PortMenuRow& row : kPortMenu) items.push_back(row.item);
  items.push_back(kOtherPortItem);
  items.push_back("");
  const int16_t preset = setup.derived.PortNumber;
  // A port number outside the menu, such as 0 or 12, preselects the special-address row.
  int selection = preset <= 0 || preset > kOtherPortRow ? kOtherPortRow : preset;
  const int row = ui::pick_from_list(ui, titles, items, selection);

  if (row >= 1 && row < kOtherPortRow) {
    setup.config.PortBase = kPortMenu[row - 1].base;
    setup.config.PortIrq = kPortMenu[row - 1].irq;
    setup.derived.PortNumber = int16_t(row);
    return;
  }
  setup.derived.PortNumber = kOtherPortRow;
  std::vector<std::string> lines = {"", "ENTER NON STANDARD ADDRESS", ""};
  // The field offers the current address. (The driver port argument cut to
  // three characters would offer "por", which is no address and which a
  // typed character could only extend past the field.)
  std::string address = setup.derived.PortAddressText.substr(0, 3);
  ui::prompt_for_text(ui, lines, 3, kHexChars, true, address);
  setup.config.PortBase = ui::hex_to_int(address);

  lines = {"", "WHICH IRQ IS ASSIGNED TO ADDRESS " + address, "(Back space to change.)", ""};
  std::string irq = ui::int_to_text(ui.tb, setup.config.PortIrq);
  ui::prompt_for_text(ui, lines, 2, kDigits, true, irq);
  uint32_t value32 = 0;
  int16_t value16 = 0;
  // parse_number fills a 32-bit and a 16-bit result; the IRQ field is 16 bits wide, so only the
  // second is used here.
  ui::parse_number(ui.tb, irq, value32, value16);
  setup.config.PortIrq = value16;
}

// An empty address means no card: base and volume are zeroed and the rate and volume questions are
// skipped. Otherwise the base is stored first, because the volume test plays on the card at
// SoundBase.
void ask_sound_card(SetupContext& setup) {
  ui::UiContext& ui = setup.ui;
  ConfigRecord& c = setup.config;
  std::vector<std::string> lines = {"", "ENTER SOUND CARD MEMORY HEX ADDRESS",
                                    "USE THE BACKSPACE AND DELETE THIS, ",
                                    "IF YOU HAVE NO SOUND CARD!", ""};
  std::string address =
      c.SoundBase == 0 ? std::string("220") : ui.tb.hex_text(uint16_t(c.SoundBase));
  ui::prompt_for_text(ui, lines, 4, kHexChars, false, address);
  if (address.empty()) {
    c.SoundBase = 0;
    c.PlayVolume = 0;
    return;
  }
  c.SoundBase = ui::hex_to_int(address);
  sampling_rate_dialog(ui, c.SampleRate, setup.derived.ActiveSampleRate);
  // The dialog writes only the working rate; this copy puts it into the record that run_setup
  // saves.
  c.SampleRate = setup.derived.ActiveSampleRate;
  if (setup.volume_test) setup.volume_test();
}

// Preselects the list entry whose number equals the configured speed, then stores the number of
// the entry picked. A speed that is not among the first six entries leaves the default row
// selected.
void ask_baud(SetupContext& setup) {
  ui::UiContext& ui = setup.ui;
  const std::vector<std::string>& list = setup.BaudList;
  std::vector<std::string> titles = {"", "SELECT BAUD RATE", ""};
  int selection = kDefaultBaudRow;
  for (size_t n = 1; n <= 6 && n < list.size(); ++n) {
    if (list[n].empty()) continue;
    uint32_t value32 = 0;
    int16_t value16 = 0;
    ui::parse_number(ui.tb, list[n], value32, value16);
    // Both sides are widened to 64 bits so that a negative BaudRate cannot match a large unsigned
    // value, as -1 and 4294967295 would in 32 bits.
    if (int64_t(value32) == int64_t(setup.config.BaudRate)) {
      selection = int(n);
      break;
    }
  }
  const int row = ui::pick_from_list(ui, titles, list, selection);
  // A result outside the list keeps the configured speed; this also guards the index below.
  if (row < 1 || size_t(row) >= list.size()) return;
  uint32_t value32 = 0;
  int16_t value16 = 0;
  ui::parse_number(ui.tb, list[size_t(row)], value32, value16);
  setup.config.BaudRate = int32_t(value32);
}

void ask_dial_mode(SetupContext& setup) {
  const std::string key =
      ui::ask_key(setup.ui, "IS YOUR PHONE TOUCH TONE OR PULSE (T/P)", 12, "TP");
  // No answer leaves the configured mode as it is.
  if (!key.empty()) setup.config.DialMode = key[0];
}

// Repeats until the upper-cased text has at least three characters and no "TD": "atz" is accepted
// as "ATZ", while "ATDT5" rings the bell and comes back for editing. The result goes into the
// record and into the working ModemInit alike.
void ask_init_string(SetupContext& setup) {
  ui::UiContext& ui = setup.ui;
  std::string text = trim_right(setup.config.InitString);
  for (;;) {
    std::vector<std::string> lines = {"", "ENTER MODEM INIT STRING", ""};
    ui::prompt_for_text(ui, lines, 40, setup.derived.TextChars, true, text);
    text = upper(text);
    // A dial command in the init string would dial at every start.
    if (text.find("TD") == std::string::npos && text.size() >= 3) break;
    ui.machine().video.ring_bell();
  }
  // One closing "^M" is dropped after the length test, so "ATZ^M" is stored as "ATZ".
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "^M") == 0) text.erase(text.size() - 2);
  setup.config.InitString = text;
  setup.derived.ModemInit = text;
}

void ask_download_dir(SetupContext& setup) {
  ui::UiContext& ui = setup.ui;
  // The dialog's default is the current directory: start from the download
  // directory when it exists.
  const std::string& path = setup.derived.DownloadPath;
  // The probe names a file that is not expected to exist; a result of 0, rather than 1 for a file
  // found, is taken to mean that the directory itself can be reached.
  if (!path.empty() && ui::probe_file(ui, path + "\\TESTPATH.$$$") == 0) {
    utilities::change_to_directory(ui, path);
  }
  std::string title = kDownloadDirTitle;
  std::string directory;
  utilities::enter_path_and_file(ui, title, directory);
  // Paths are kept without a closing backslash, so "C:\DATA\" becomes "C:\DATA" and a root "C:\"
  // becomes "C:".
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  setup.config.DownloadDir = directory;
  setup.derived.DownloadPath = directory;
}

}  // namespace

void sampling_rate_dialog(ui::UiContext& ui, int16_t SampleRate, int16_t& ActiveSampleRate) {
  std::string text = ui::int_to_text(ui.tb, SampleRate);
  std::string refused;  // why the last answer was not taken
  for (;;) {
    // The sentence of the fifth line ends on the sixth: 10000 samples a
    // second need 1250 bytes a second, more than 9,600 bit/s carry.
    std::vector<std::string> lines = {"",
                                      "ENTER  NEW  VOICE  SAMPLING RATE",
                                      "3000 - 20000 is acceptable.  The",
                                      "smaller  the number,  the faster",
                                      "the send  rate.  7600  is a good",
                                      "number for 9,600 baud, 10000 for",
                                      "14,400 baud and faster.",
                                      refused,
                                      ""};
    ui::prompt_for_text(ui, lines, 6, kDigits, true, text);
    uint32_t value32 = 0;
    ui::parse_number(ui.tb, text, value32, ActiveSampleRate);
    if (ActiveSampleRate >= kMinSampleRate && ActiveSampleRate <= kMaxSampleRate) return;
    refused = ui::long_to_text(ui.tb, value32) + " is refused: the rate must be " +
              (value32 < uint32_t(kMinSampleRate)
                   ? ui::int_to_text(ui.tb, int16_t(kMinSampleRate)) + " or more."
                   : ui::int_to_text(ui.tb, int16_t(kMaxSampleRate)) + " or less.");
  }
}

void ask_setup_questions(SetupContext& setup) {
  prepare_screen(setup.ui);
  ask_port(setup);
  ask_sound_card(setup);
  ask_baud(setup);
  ask_dial_mode(setup);
  ask_init_string(setup);
  // A driver of the user's that may not run is asked about too: a download
  // directory of its own is what lets it run.
  if (!setup.derived.DriverName.empty() || setup.derived.DriverRefused) ask_download_dir(setup);
}

void run_setup(Session& s) {
  // The context holds references, so every answer changes the session's own record at once, before
  // anything is saved.
  SetupContext setup{s.ui, s.config, s.derived, s.tables.BaudList, [&s] { volume_test(s); }};
  ask_setup_questions(setup);
  // The download question may have changed the current directory, so the record is saved under its
  // start-directory path rather than by bare name.
  save_config(s.machine.dos, s.config, program_file(s.derived, kConfigFileName));
  modem::hang_up(s.terminal, s.key_events, {s.flags.AutoAnswer, s.flags.HungUp});
  return_to_start_dir(s.ui, s.derived);
  ui::show_pointer(s.ui);
  throw RestartRequested{};
}

// config.SampleRate is left alone, so opening this dialog again offers the configured rate, not
// the one last typed here.
void change_sampling_rate(Session& s) {
  ui::SavedScreen saved = ui::save_screen(s.ui);
  sampling_rate_dialog(s.ui, s.config.SampleRate, s.derived.ActiveSampleRate);
  ui::restore_screen(s.ui, saved);
}

void volume_test(Session& s) {
  s.voice.volume_test(start_or_shipped_file(s.ui, s.derived, voice::kWelcomeFileName));
}

void dos_shell(Session& s) {
  utilities::dos_shell(s.ui, s.derived.DownloadPath,
                       [&s](const std::string& directory) { s.host.run_shell(directory); });
}

}  // namespace korvex::app
