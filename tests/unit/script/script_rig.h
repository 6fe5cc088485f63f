// A script run on the fake machine: the terminal rig with the carrier up,
// the script file KORVX007.SPT in the current directory, a far side that
// sends text at set times or answers what the script sends, and the
// virtual time the run took.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fakes/answering_peer.h"
#include "script/script_runner.h"
#include "unit/terminal/terminal_rig.h"

namespace korvex::script {

inline constexpr const char* kScriptName = "KORVX007.SPT";

// Text that arrives `after_ms` after the arrival before it (the first after
// the start of the run); with `hang_up` the carrier drops then instead.
struct Arrival {
  int64_t after_ms;
  std::string text;
  bool hang_up = false;
};

struct ScriptRig : terminal::TerminalRig {
  std::unique_ptr<fakes::AnsweringPeer> peer;
  int64_t elapsed_ms = 0;

  ScriptRig() {
    // Every wait of a script has its own time-out, some longer than the
    // fake host's patience with a script that ran dry.
    fm.host.stall_limit_ms = int64_t(1) << 40;
    serial.comm_set_carrier_watch(-1);
  }

  void write_script(const std::string& text) { fm.dir.write_file(kScriptName, text); }
  void arrive(const std::vector<Arrival>& arrivals) {
    for (const Arrival& a : arrivals) {
      fm.host.then(a.after_ms, [this, a](machine::Machine&) {
        if (!a.text.empty()) line.inject_text(a.text);
        if (a.hang_up) {
          line.msr = uint8_t(line.msr & ~machine::kMsrDcd);
          line.report_status_change();
        }
      });
    }
  }
  void answer(std::vector<fakes::Answer> answers) {
    peer = std::make_unique<fakes::AnsweringPeer>(line, std::move(answers));
    peer->answer_cues();
  }
  // Runs the script file; returns whether it was aborted.
  bool run(const std::string& name = kScriptName) {
    const int64_t start = fm.clock.monotonic_ms();
    const bool aborted = run_script(t, name);
    elapsed_ms = fm.clock.monotonic_ms() - start;
    return aborted;
  }
  // The row's text without the blanks at its end.
  std::string row_trimmed(int r) const {
    std::string text = fm.row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  bool screen_has(const std::string& text) const {
    for (int r = 1; r <= 25; ++r) {
      if (fm.row_text(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace korvex::script
