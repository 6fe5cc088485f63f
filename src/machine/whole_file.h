// Saving a file whole, so that whatever happens during the save (a crash, a
// power loss, a full disk) the file afterwards is either the old one or the
// new one, never a mix of both and never empty.
#pragma once

#include <string>

#include "machine/dos.h"

namespace korvex::machine {

// The name the new content is written under before it replaces `path`: the
// same directory and base name with the extension $$$ (KORVEX.DEF gives
// KORVEX.$$$).
std::string temporary_name_for(const std::string& path);

// Writes `bytes` as the whole new content of the file at `path`: into a new
// file under temporary_name_for(path), flushed to the disk, then renamed
// over the old file in one step. False after a reported failure; the old
// file is then as it was and the new one is gone.
bool save_whole_file(Dos& dos, const std::string& path, const std::string& bytes);

// The same safe save for a file whose first bytes are all the program owns:
// `head` becomes the start of the file, and whatever the old file holds past
// head.size() bytes follows it unchanged. With no old file that is `head`.
bool save_file_head(Dos& dos, const std::string& path, const std::string& head);

}  // namespace korvex::machine
