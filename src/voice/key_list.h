// The list of public keys in KEYLIST.PUB that the caller picks the peer's
// key from.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_context.h"

namespace korvex::voice {

inline constexpr const char* kKeyListFile = "KEYLIST.PUB";
// The position of a key travels to the key tool in one byte.
constexpr int kMostKeys = 255;

struct KeyEntry {
  int position = 0;  // the record's number in the file, from 1
  int key_size = 0;  // 64, 96 or 128
  std::string text;  // key_entry_text: name, identifier, key size
};

// Clears the working area, shows "Getting Key List...." on row 12 and reads
// every complete record of the file (the current directory's KEYLIST.PUB
// unless a path is given), feeding the seed pool once per record. No
// complete record: "NO KEY FILE" (show_message_and_wait) and an empty list.
// A record that cannot be read (its limb count points outside it) is left
// out of the list, and so are records past the 255th; either is said with
// show_message_and_wait once the file has been read.
std::vector<KeyEntry> read_key_list(ui::UiContext& ui, const std::string& path = kKeyListFile);

}  // namespace korvex::voice
