// A session on the fake machine with a fake line at 0x3F8 and features that
// record what the main loop asked of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/feature_hooks.h"
#include "app/session.h"
#include "fakes/fake_line.h"
#include "fakes/fake_machine.h"
#include "ui/key_bar.h"
#include "utilities/port_opening.h"

namespace korvex::app {

// Notes the directories the shell was run in.
struct NoHostServices : HostServices {
  std::vector<std::string> shells;
  void run_shell(const std::string& dos_dir) override { shells.push_back(dos_dir); }
};

// Every feature call is noted by name; the protocol menu picks protocol 3.
struct RecordingFeatures : FeatureHooks {
  std::vector<std::string> calls;
  std::string password = "SECRET";
  bool secure_chosen = false;
  // What the dialling pass does to the session (a connection, say).
  std::function<void(Session&)> on_dial = [](Session& s) { s.flags.DialPending = 0; };

  void note(const char* name) { calls.emplace_back(name); }
  void view_document(Session&) override { note("view_document"); }
  int16_t choose_protocol(Session&, int16_t) override {
    note("choose_protocol");
    return 3;
  }
  std::string protocol_name(Session&, int16_t index) override {
    return index == 3 ? "YMODEM Batch" : "?";
  }
  void phone_directory(Session&) override { note("phone_directory"); }
  void dialling_pass(Session& s) override {
    note("dialling_pass");
    on_dial(s);
  }
  std::string entry_password(Session&) override { return password; }
  void run_connect_script(Session&) override { note("run_connect_script"); }
  bool secure_call_chosen(Session&) override { return secure_chosen; }
  void secure_request(Session&) override { note("secure_request"); }
  void choose_secure_key(Session&) override { note("choose_secure_key"); }
  void chat_mode(Session&) override { note("chat_mode"); }
  void capture_toggle(Session&) override { note("capture_toggle"); }
  void upload(Session&) override { note("upload"); }
  void download(Session&) override { note("download"); }
  void voice_request_or_end(Session&) override { note("voice_request_or_end"); }
  void voice_talk_turn(Session&) override { note("voice_talk_turn"); }
  void record_test(Session&) override { note("record_test"); }
};

struct LoopRig {
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(0x3F8);
  NoHostServices host;
  Session s{fm.machine, ports, host, ""};
  RecordingFeatures features;

  LoopRig() {
    s.features = &features;
    s.config.PortBase = 0x3F8;
    s.config.BaudRate = 57600;
    s.config.PortIrq = 4;
    s.derived.ModemInit = "ATZ";
    s.derived.StartDir = "C:";
    s.screen.TextAttr = 7;
    s.key_events.enable_help_and_quit(true);
    ui::init_key_bar_labels(s.ui);
  }

  void open_port() {
    utilities::open_port(s.serial, s.flags.PortOpen, 0x3F8, 57600, 4);
    s.flags.HungUp = 0;
  }
  std::string sent() const { return std::string(line.sent.begin(), line.sent.end()); }
  void press(const std::string& key) { fm.machine.keyboard.push_key_string(key); }
  // The row's text without the blanks around it.
  std::string row(int r) const {
    std::string text = fm.row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }
  void at_cursor(int row1, int column1) {
    s.screen.CursorPos = drivers::make_cursor(row1 - 1, column1 - 1);
    s.tb.cursor_set(s.screen.CursorPos);
  }
};

inline std::string ext(uint8_t scan) {
  return std::string{'\0', char(scan)};
}

}  // namespace korvex::app
