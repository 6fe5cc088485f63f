// The phone directory and the dialler on the fake machine: a dial modem at
// 0x3F8, the terminal on it, the session flags the dialler works on, and a
// key dispatcher that hangs up for F4 and Alt-Q as the main loop's does.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "dialer/dialer_context.h"
#include "dialer/directory_file.h"
#include "drivers/serial_driver.h"
#include "terminal/terminal_context.h"
#include "ui/key_bar.h"
#include "unit/dialer/dial_modem.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::dialer {

// Records print as their file form in test failures.
inline void PrintTo(const DirectoryRecord& r, std::ostream* os) {
  *os << '"' << r.serialise() << '"';
}

inline std::string ext(uint8_t scan) {
  return std::string{'\0', char(scan)};
}

constexpr uint8_t kScanF4 = 0x3E;
constexpr uint8_t kScanAltQ = 0x10;
constexpr uint8_t kScanAltEnter = 0x1C;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanLeft = 0x4B;

// An entry with its fields as given (each padded to its width).
inline DirectoryRecord entry(const std::string& name, const std::string& number,
                             const std::string& password = "",
                             const std::string& date = kBlankDate) {
  return DirectoryRecord::from_edit_line(
      name + std::string(size_t(kNameWidth) - name.size(), ' ') + "|" + number +
          std::string(size_t(kNumberWidth) - number.size(), ' ') + "|" + password,
      date);
}

struct DialerRig : ui::UiRig {
  DialModem modem{fm};
  drivers::SerialDriver serial{modem};
  terminal::TerminalState state;
  terminal::NoVoiceCommands voice;
  terminal::NoTransferRunner transfer;
  terminal::TerminalContext t{ui, serial, state, voice, transfer};
  modem::NoKeyEvents events;
  DialState dial;
  int16_t pending = 0;
  int16_t online = 0;
  int16_t hung_up = -1;
  int16_t auto_answer = 0;
  int16_t init_done = 0;
  int16_t active_rate = 11025;
  std::string init = "ATZ";
  std::string prefix = "ATDT";
  // What the secure-connect choice answers, one answer per call (no choice
  // once they are used up), and how often it was asked.
  std::deque<bool> secure_answers;
  int secure_asks = 0;
  std::vector<uint8_t> dispatched;

  DialerContext c{
      .t = t,
      .key_events = events,
      .dial = dial,
      .DialPending = pending,
      .OnlineSession = online,
      .HungUp = hung_up,
      .AutoAnswer = auto_answer,
      .ModemInitDone = init_done,
      .ActiveSampleRate = active_rate,
      .SampleRate = 8000,
      .PortBase = 0x3F8,
      .BaudRate = 57600,
      .PortIrq = 4,
      .ModemInit = init,
      .DialPrefix = prefix,
      .DirectoryPath = "C:\\telenum.dat",
      .dispatch_key =
          [this](uint8_t code) {
            dispatched.push_back(code);
            if (code == kScanF4 || code == kScanAltQ) {
              modem::hang_up(t, events, {auto_answer, hung_up});
            }
          },
      .choose_secure_connect =
          [this] {
            ++secure_asks;
            if (secure_answers.empty()) return false;
            const bool answer = secure_answers.front();
            secure_answers.pop_front();
            return answer;
          },
  };

  DialerRig() {
    screen.TextAttr = 7;
    ui::init_key_bar_labels(ui);
  }

  void put_directory(const Directory& directory) {
    fm.dir.write_file("telenum.dat", serialise_directory(directory));
  }
  // The file as it is now.
  Directory file_directory() { return parse_directory(fm.dir.read_file("telenum.dat")); }

  // The row's text without the blanks at its ends.
  std::string row(int r) const { return trimmed(fm.row_text(r)); }
  static std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }
};

}  // namespace korvex::dialer
