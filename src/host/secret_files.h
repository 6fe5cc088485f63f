// The files on disk that hold secrets (the key files of a secure call), by
// absolute host path, kept where a signal handler can reach them, and the
// wipe that every way out of the program uses on them.
//
// The wipe never follows a symbolic link and never creates a file: a link in
// the file's place is removed and what it points to is left alone; a
// directory, a FIFO or a device in its place is left as it is. A regular file
// is overwritten where its bytes lie with the cover (machine::WipeCover),
// the write is made durable, and then the file is deleted.
//
// wipe_file and wipe_held_secret_files are async-signal-safe. The list is
// changed only by the program's main thread (hold, release); a signal
// handler that interrupts a change sees the list as it was or as it will be.
#pragma once

#include <cstddef>
#include <string>

#include "machine/dos.h"

namespace korvex::host {

enum class WipeOutcome {
  kNothing,      // no such name
  kWiped,        // a regular file: overwritten and deleted
  kLinkRemoved,  // a symbolic link: removed, its target untouched
  kNotAFile,     // a directory, a FIFO, a device: left as it is
  kFailed,       // it could not be overwritten or deleted (the error number in `error`);
                 // a file that cannot be overwritten is still deleted where that works
};

WipeOutcome wipe_file(const char* path, machine::WipeCover cover, int& error);

inline constexpr int kMaxSecretFiles = 8;
inline constexpr size_t kSecretPathRoom = 4096;  // bytes of a path, its end included

// Holds the file (an absolute path; it need not exist yet) as a secret, to
// be wiped with `cover` by wipe_held_secret_files, until it is released.
// Holding a path again updates its cover. False when the list is full or the
// path is too long.
bool hold_secret_file(const std::string& path, machine::WipeCover cover);
void release_secret_file(const std::string& path);
// Wipes a held file with its cover and releases it.
void wipe_secret_file(const std::string& path);

// Wipes every file held, each with its cover; they stay held.
void wipe_held_secret_files();

}  // namespace korvex::host
