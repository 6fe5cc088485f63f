// The command keys of the terminal loop: every extended key is dispatched by
// its scan code, and the commands this loop owns itself (terminal mode,
// auto-answer, the duplex and high-bit toggles, the macros, the arrow keys).
#pragma once

#include <cstdint>
#include <string>

namespace korvex::app {

class Session;

// PC keyboard BIOS scan codes of the command keys.
namespace scan {
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF6 = 0x40, kF7 = 0x41,
                  kF8 = 0x42, kF10 = 0x44, kShiftF2 = 0x55;
constexpr uint8_t kAltH = 0x23, kAltF = 0x21, kAltQ = 0x10, kAltD = 0x20, kAltX = 0x2D,
                  kAltP = 0x19, kAltB = 0x30, kAltW = 0x11, kAltL = 0x26, kAltY = 0x15,
                  kAltI = 0x17, kAltV = 0x2F, kAltT = 0x14, kAltR = 0x13, kAltU = 0x16,
                  kAltS = 0x1F, kAltEquals = 0x83;
constexpr uint8_t kAlt1 = 0x78, kAlt0 = 0x81;
constexpr uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kLeft = 0x4B, kPgUp = 0x49, kPgDn = 0x51;
constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kIns = 0x52, kDel = 0x53;
}  // namespace scan

// Runs the command of the scan code (any other code is ignored), then parks
// the mouse pointer at row 25, column 5. Commands marked as needing the port
// do nothing while it is closed.
void dispatch_command_key(Session& s, uint8_t scan_code);

// An ordinary key: sent unpaced while the port is open, and also written to
// the terminal window in half duplex. Discarded while the port is closed.
void send_typed_key(Session& s, const std::string& key);

// Closes the capture file, if any, and turns capture off (the key bar is the
// caller's to redraw).
void end_capture(Session& s);

// Hangs up (a closed port only sets HungUp), switching the key events.
void hang_up_line(Session& s);

// Alt-=: "Terminal Mode", the port opened, the modem initialised on request;
// then what the port is wired to on row 1 (its /dev/pts name, where the
// modem answers or why it cannot), the text following from row 2.
void terminal_mode(Session& s);
// F8: the port opened and the modem told to answer on the first ring; "Auto
// Answer Mode - F4 To Cancel." on row 1, what the port is wired to on row 2
// ("virtual modem, not answering: ... Address already in use"), the text
// following from row 3.
void auto_answer(Session& s);
// Alt-Y and Alt-I: the flag inverted, its state on row 2, the bell.
void toggle_duplex(Session& s);
void toggle_high_bit(Session& s);
// Alt-1 ... Alt-0: macro 1 ... 10, unpaced, when it is not empty and the
// port is open; echoed in half duplex.
void send_macro(Session& s, int number);

}  // namespace korvex::app
