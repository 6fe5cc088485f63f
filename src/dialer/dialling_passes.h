// The dialler: the entries of DialList called one after another, in passes,
// until one answers with CONNECT or the user quits with Alt-Q or F4.
//
// Each try opens the port, initialises the modem, dials "ATD" + the dial
// mode + the entry's number and shows what the modem says from row 3 on. The
// received text is searched after every character for, in this order,
// "NO CARRIER", "NO DIALTONE", "BUSY", "ERROR", "NO ANSWER" (the try failed)
// and "CONNECT" (it succeeded); a try that sees neither ends after 100
// seconds. A failed try hangs up; with a single number in the list the next
// one waits 15 seconds (or for a key). A typed character goes to the modem
// (which abandons the dial); an extended key goes to the main loop's
// dispatcher. Every wait is measured on the monotonic clock.
//
// On CONNECT the rest of the connect line is shown (for up to 2 seconds, to
// its CR), OnlineSession is set, the carrier watch is on, "On Line To " and
// the name are shown on row 1, the entry's LastOn becomes today in
// telenum.dat, EntryPassword is its password, and the entry leaves the list;
// the main loop runs the online session and calls again for the rest.
// After a quit the summary is shown, the line hung up and the list emptied.
#pragma once

#include "dialer/dialer_context.h"

namespace korvex::dialer {

// The passes over what the directory left in DialList; returns at once
// (after clearing the working area) when nothing is pending.
void dialling_passes(DialerContext& c);

}  // namespace korvex::dialer
