// The commands that move data between the line and disk: capture of the
// received text (Alt-L), sending a file (PgUp) and receiving files (PgDn),
// with the protocol driver or the built-in ASCII protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "machine/dos.h"
#include "terminal/terminal_context.h"
#include "transfer/transfer_tables.h"

namespace korvex::transfer {

// What the commands work on: the terminal (screen, line, receive step, the
// transfer runner), the tables, and the session's command line and state.
struct TransferContext {
  terminal::TerminalContext& terminal;
  const TransferTables& tables;
  // The driver's ZMODEM receive command; a transfer puts its own command
  // here while the runner runs it and puts this one back afterwards.
  std::string& ReceiveCommand;
  const std::string& FileNameChars;
  int16_t ProtocolIndex;
  int16_t& CaptureOn;
  machine::FileHandle& CaptureFile;
};

inline constexpr const char* kFileNotFound = "File not found. Please retry.";
inline constexpr const char* kAsciiOneFile = "ASCII sends one file at a time: no wildcards.";
inline constexpr const char* kHaltDownload = "Press escape to halt download!";
inline constexpr int kAsciiRecord = 256;

// Alt-L: with capture off and the port open, asks for a file to append to
// and switches capture on; with capture on, switches it off and closes the
// file; else nothing.
void capture_toggle(TransferContext& c);

// PgUp: asks for the directory and the file (again while none matches) and
// sends it with the chosen protocol. An empty name ends the command.
void upload(TransferContext& c);

// PgDn: the driver's receive command for the chosen protocol, run in the
// download directory; or, for ASCII, the ASCII download.
void download(TransferContext& c);

// Whether a name has the wildcards * or ?.
bool has_wildcards(const std::string& path);

// The file's bytes as they are stored, for the ASCII upload: each whole
// 256-byte record as one piece, then what is left one byte per piece (byte
// positions in 64 bits, so files past 64 KB are whole). A file that cannot
// be opened is reported by the DOS layer and sends nothing; so does a name
// with wildcards, which is not opened.
void send_ascii_file(machine::Dos& dos, const std::string& path,
                     const std::function<void(const std::string&)>& send);

// Sends the file through the fast send, piece by piece as above; bell and
// cleared working area at the end. A name with wildcards is refused with a
// message.
void ascii_upload(TransferContext& c, const std::string& path);

// Asks for a file name and writes everything received into it (truncated
// first) until Esc is pressed; other keys are dropped, not sent.
void ascii_download(TransferContext& c);

}  // namespace korvex::transfer
