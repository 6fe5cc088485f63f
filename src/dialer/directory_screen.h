// The phone directory screen: 20 of the 200 entries at a time, edited in
// place by over-typing, marked for a dialling pass with a click or
// Alt-Enter, left with Enter (dial), Ctrl-Enter (secure connect), both
// buttons (dial) or Esc.
//
// Rows 1-4 are the header (bright white on blue), rows 5-24 the entries
// (bright white on green, the highlighted one on red): the entry number,
// "|", the entry's line with its password shown as one "*" per character,
// "|", and the LastOn date or the mark. The mouse pointer stays hidden; its
// buttons and its moves to another row are still read. Every key and mouse
// event feeds the seed pool.
#pragma once

#include "dialer/dialer_context.h"

namespace korvex::dialer {

// Runs the screen. On entry the sampling rate goes back to the configured
// one, the online session, the pass, HungUp and the dial list are cleared and
// the working area is 24 rows. telenum.dat is read (created with 200 blank
// entries when missing, brought to 200 when shorter) and written back whole
// on every way out, marked entries with today's date. Leaving with marks and
// without Esc fills DialList and DialPending; otherwise DialPending is 0. A
// file that exists but cannot be read is reported and the screen does not
// open, so the file is never overwritten.
void phone_directory(DialerContext& c);

}  // namespace korvex::dialer
