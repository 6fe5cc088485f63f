// The WAV files being written, kept where a signal handler can reach them,
// and the header fix-up that every way out of the program uses on them: a
// file's RIFF and data sizes are set to what the file holds, so a program
// that dies while it records still leaves a file that any reader takes
// whole.
//
// A held file is one open descriptor whose data chunk is its last chunk
// and grows at the end of the file. finish_held_wav_headers is
// async-signal-safe; holding and releasing may come from any thread, and a
// handler that interrupts either sees the file held or not.
#pragma once

#include <sys/types.h>

#include <optional>

namespace korvex::host {

inline constexpr int kMaxHeldWavFiles = 8;

// Where the data chunk's size field of the WAV file on `fd` lies, read
// from its header; nothing when the header has no data chunk.
std::optional<off_t> wav_data_size_field(int fd);

// Holds the WAV file on `fd`, whose data chunk's size field lies at
// `data_size_field` and whose frames are `block_align` bytes each, until it
// is released (before the descriptor is closed). False when the list is full.
bool hold_wav_file(int fd, off_t data_size_field, int block_align);
void release_wav_file(int fd);

// Sets the sizes in the header of every held file to what it holds now (the
// whole frames of its data); they stay held.
void finish_held_wav_headers();

}  // namespace korvex::host
