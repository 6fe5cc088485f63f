// The script interpreter: a plain text file of commands, one a line, that
// automates the first minutes of a call. Received text keeps being shown
// while a script runs; the keyboard is not read, but for the help and quit
// keys, which are served between the steps of every wait (DELAY, WAIT, SAVE,
// the pauses of BLAST).
//
// Each line is trimmed of spaces; its command word (upper-cased) is the text
// before the first space, its argument the text after it, trimmed. An empty
// line ends the script at once, and so does a command below that needs an
// argument and has none; a word that is no command is ignored.
//
//   DELAY n           wait n tenths of a second (the first number given)
//   WAIT text         wait up to 66 s for the received text to end with the
//                     text; "a-OR-b-OR-#300" waits for a or b, up to 30 s
//   SAVE text         as WAIT, and what arrives meanwhile goes to the file
//   FILE name [/N]    the file SAVE, SNAP and PRINTF write to; /N: the first
//                     SAVE or SNAP starts it anew
//   SNAP              append the text of screen rows 1-24 to the file
//   PRINTF text       append the text and CR LF to the file; the first
//                     DATE$ becomes today's date (MM-DD-YYYY)
//   ECHO text         show the text at the terminal cursor
//   BLAST text        send the text, a tenth of a second per character
//   KILL name         delete the file when it is there
//   REN old|new       rename old to new when old is there and new is not
//   IF [NOT ]text     unless the received text ends with the text (NOT: when
//                     it does), skip the lines up to the next END IF
//   DESTROY           delete the script file when it ends
//
// The texts of WAIT, SAVE, PRINTF, ECHO and BLAST may hold character codes
// (<CR>, <13>, <27>: script_codes.h); the arguments of the other commands
// are taken as written. A WAIT or SAVE that runs out of time or finds the
// carrier gone ends the script, which is then reported as aborted.
//
// Every file goes through the DOS layer like any other, so a name that
// cannot be used is reported by the error trap and the script carries on
// with its next line. File names come only from the script: nothing the far
// side sends ever becomes a name or a command.
//
// Chosen here:
// - SAVE without a FILE before it waits as WAIT does and records nothing,
//   as SNAP and PRINTF without a file write nothing.
// - Each FILE decides on its own whether the file starts anew: a FILE
//   without /N after one with it does not truncate its file.
// - A DELAY ends early when the carrier is gone.
#pragma once

#include <string>

#include "terminal/terminal_context.h"

namespace korvex::script {

// Runs the script file; true when it was aborted by a WAIT or SAVE. Shows
// "Starting " + name centred on row 1 first (the cursor stays where it was)
// and prints "Aborting " + name at the cursor after an abort. The script
// file is closed however the script ends; DESTROY deletes it after the end
// of the file or an abort, not after an empty line.
bool run_script(terminal::TerminalContext& t, const std::string& file_name);

}  // namespace korvex::script
