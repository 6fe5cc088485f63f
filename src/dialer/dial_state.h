// What the phone directory, the dialler, the main loop and the connect
// script share about the calls to make and the call made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialer/directory_file.h"

namespace korvex::dialer {

struct DialState {
  // The entry numbers (1-200) still to call, in directory order; its length
  // is SessionFlags::DialPending.
  std::vector<int16_t> DialList;
  // The pass over the list, from 1; 0 while the dialler is not running.
  int16_t DialPass = 0;
  // The entry being dialled; after a connection the connected entry, whose
  // connect script the main loop runs; 0 after a failed try or a quit.
  int16_t CurrentEntry = 0;
  // The connected entry's password without trailing spaces, for Alt-P.
  std::string EntryPassword;
  // How many entries the directory screen left to call (the summary after a
  // quit counts those connected since from it).
  int16_t DialListed = 0;
  // The directory as the screen left it: what the dialler calls, whatever
  // happened to the file since (a failed write-back, a file gone).
  Directory Entries;
};

}  // namespace korvex::dialer
