// The settings a session test on the line at 0x3F8 starts from.
#pragma once

#include "app/session.h"
#include "ui/key_bar.h"

namespace korvex::app {

// The port at 0x3F8, 57,600 bit/s, IRQ 4; the program's files in C:; the
// terminal's text attribute 7 and the key bar's labels.
inline void set_up_session_on_line(Session& s) {
  s.config.PortBase = 0x3F8;
  s.config.BaudRate = 57600;
  s.config.PortIrq = 4;
  s.derived.StartDir = "C:";
  s.screen.TextAttr = 7;
  ui::init_key_bar_labels(s.ui);
}

}  // namespace korvex::app
