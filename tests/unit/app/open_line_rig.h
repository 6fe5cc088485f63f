// A session on the fake machine with its port open at 0x3F8 on a fake line,
// and the host services the test gives (what it watches of the programs run
// on the line, say).
#pragma once

#include <string>

#include "app/session.h"
#include "fakes/fake_line.h"
#include "fakes/fake_machine.h"
#include "ui/key_bar.h"
#include "utilities/port_opening.h"

namespace korvex::app {

template <class Host>
struct OpenLineRig {
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(0x3F8);
  Host host;
  Session s{fm.machine, ports, host, ""};

  OpenLineRig() {
    s.screen.TextAttr = 7;
    ui::init_key_bar_labels(s.ui);
    utilities::open_port(s.serial, s.flags.PortOpen, 0x3F8, 57600, 4);
    s.flags.HungUp = 0;
  }
  std::string sent() const { return std::string(line.sent.begin(), line.sent.end()); }
  // The row's text without the blanks around it.
  std::string row(int r) const { return trimmed(fm.row_text(r)); }
  static std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }
};

}  // namespace korvex::app
