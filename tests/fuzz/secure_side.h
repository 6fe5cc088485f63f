// One side of the secure-voice hand-off for the fuzz targets: the terminal
// with its voice sessions and the hand-off attached, on a fake machine the
// target keeps for all its inputs (each input starts it afresh: clock at 0,
// no script, no files), and stand-ins for KSEAL, KUNSEAL and QZ7 that note
// what S.KEY and S2.Key held when they ran and then leave what the input
// says.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drivers/sampling_driver.h"
#include "drivers/screen_toolbox.h"
#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "fakes/fake_machine.h"
#include "fakes/fake_sound.h"
#include "terminal/terminal_context.h"
#include "terminal/terminal_hooks.h"
#include "terminal/terminal_state.h"
#include "ui/key_bar.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"
#include "ui/ui_context.h"
#include "voice/secure_context.h"
#include "voice/secure_key_file.h"
#include "voice/voice_sessions.h"

namespace korvex::fuzz {

// What stands at a name in the directory: its bytes, or that it is missing
// (or no regular file), and its permission bits.
struct FileSeen {
  bool exists = false;
  std::string bytes;
  int mode = -1;
  bool operator==(const FileSeen&) const = default;
};

inline FileSeen file_seen(const fakes::TempDir& dir, const std::string& name) {
  FileSeen seen;
  const std::string path = dir.path() + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return seen;
  seen.exists = true;
  seen.mode = int(st.st_mode & 07777);
  if (S_ISREG(st.st_mode)) seen.bytes = dir.read_file(name);
  return seen;
}

struct ProgramRun {
  std::string command;
  FileSeen key_file;       // S.KEY as the program found it
  FileSeen unsealed_file;  // S2.Key
};

class FuzzPrograms : public voice::SecurePrograms {
 public:
  explicit FuzzPrograms(const fakes::TempDir& dir) : dir_(dir) {}

  bool run_secure_program(const std::string& command) override {
    runs.push_back({command, file_seen(dir_, voice::kSessionKeyFile),
                    file_seen(dir_, voice::kUnsealedKeyFile)});
    const auto action = actions.find(command);
    if (action == actions.end()) return true;
    return action->second();
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    for (const ProgramRun& run : runs) names.push_back(run.command);
    return names;
  }

  std::vector<ProgramRun> runs;
  // What a program does when it runs; false: it could not be started.
  std::map<std::string, std::function<bool()>> actions;

 private:
  const fakes::TempDir& dir_;
};

// The machine a target keeps, started afresh for an input.
inline fakes::FakeMachine& fresh_secure_machine() {
  static fakes::FakeMachine fm;
  fm.clock = fakes::VirtualClock{};
  fm.host.restart();
  fm.machine.video = machine::Video{};
  fm.machine.keyboard.flush();
  fm.random.queued.clear();
  fm.random.next = 0xA0;
  fm.random.calls = 0;
  fm.errors.errors.clear();
  // No card answers: a peer's ESC [ 2 V ends voice at once instead of
  // playing the line for seconds.
  fm.sound_device->present = false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fm.dir.path(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
  return fm;
}

struct SecureSide {
  static constexpr uint16_t kLineBase = 0x3F8;

  explicit SecureSide(fakes::FakeMachine& machine) : fm(machine) {
    line.msr = machine::kMsrDcd | machine::kMsrDsr | machine::kMsrCts;
    serial.comm_open(57600, kLineBase, 4);
    port_open = -1;
    screen.TextAttr = 7;
    ui::init_key_bar_labels(ui);
    screen.CursorPos = drivers::make_cursor(9, 19);
    tb.cursor_set(screen.CursorPos);
    voice.attach_secure(secure);
  }
  SecureSide(const SecureSide&) = delete;
  SecureSide& operator=(const SecureSide&) = delete;

  void carrier(bool up) {
    line.msr = uint8_t(up ? line.msr | machine::kMsrDcd : line.msr & ~machine::kMsrDcd);
    line.report_status_change();
  }
  std::string sent() const { return std::string(line.sent.begin(), line.sent.end()); }
  // The text of a screen row without the blanks around it.
  std::string row(int r) const {
    std::string text = fm.row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }

  fakes::FakeMachine& fm;
  drivers::Toolbox tb{fm.machine};
  ui::ScreenState screen;
  int16_t port_open = 0;
  ui::SeedRecord seeds;
  ui::UiContext ui{tb, screen, port_open, seeds};
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kLineBase);
  drivers::SerialDriver serial{ports};
  drivers::SamplingDriver sampler{fm.machine, serial};
  int16_t VoiceMode = 0;
  int16_t ActiveSampleRate = 8000;
  int16_t SoundBase = int16_t(fakes::FakeSoundCards::kBase);
  int16_t PlayVolume = 0x0300;
  int16_t HalfDuplex = 0;
  int16_t PortBase = int16_t(kLineBase);
  int16_t PortIrq = 4;
  std::string TextChars = [] {
    std::string chars;
    for (int c = 32; c < 127; ++c) chars += char(c);
    return chars;
  }();
  std::string FileNameChars = std::string(":\\-!.=&_$@%^()=|`~") +
                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
  voice::VoiceSessions voice{
      voice::VoiceContext{ui, serial, sampler, VoiceMode, ActiveSampleRate, SoundBase, PlayVolume}};
  terminal::TerminalState state;
  terminal::NoTransferRunner transfer;
  terminal::TerminalContext t{ui, serial, state, voice, transfer};
  FuzzPrograms programs{fm.dir};
  voice::SecureState secure_state;
  voice::SecureContext secure{t,          secure_state,     programs,  VoiceMode,
                              HalfDuplex, ActiveSampleRate, PortBase,  PortIrq,
                              SoundBase,  PlayVolume,       TextChars, FileNameChars};
};

}  // namespace korvex::fuzz
