// The quit question of F10, Alt-X, the F10 event and Esc on an error
// message.
#pragma once

namespace korvex::app {

class Session;

// Asks on row 25 (white on red) "<ESC> to resume program." with the
// confirmation tail. Esc returns with F10 on again, the key bar redrawn and
// the cursor where it was; any other key or a click throws ExitRequested,
// which leads to the orderly exit.
void quit_question(Session& s);

}  // namespace korvex::app
