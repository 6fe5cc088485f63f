// Where the command processor finds the programs the terminal starts.
//
// The terminal's companion programs (kseal, kunseal, qz7 and the bundled
// protocol driver dsz / gsz) come from its own install directory only (the
// directory of the running program), never from the start, current or
// download directory: a caller can put a file of any name there.
//
// A user's own protocol driver (DSZ or GSZ in the start directory, as a DOS
// terminal had it) still runs, but never one that a transfer could have
// written. It runs only when all of these hold, looked at when the terminal
// starts and again every time the driver is run:
//   - the directory it is in is not the directory the driver runs in, where
//     received files land (the download directory; compared as the same
//     device and inode, so no spelling of the path and no link fools it);
//   - it is a regular file, not a symbolic link;
//   - it belongs to the user running the terminal, or to root;
//   - nobody else may write to it (no group or other write bit);
//   - it has no set-user-id or set-group-id bit;
//   - it can be run.
// Otherwise the bundled driver runs in its place, and when there is none the
// driver counts as not found.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvex::host {

// The name a program goes by: the last component of a DOS name or host
// path, in lower case, without a .com or .exe extension ("C:\TERM\GSZ.EXE"
// and "/term/gsz.exe" give "gsz").
std::string program_stem(const std::string& name);

// The companion program `name` stands for (only its stem counts): the
// runnable file of that stem in `install_dir`; empty when there is none.
std::string companion_program(const std::string& name, const std::string& install_dir);

// What the rule for a user's own driver looks at in its file.
struct DriverFile {
  bool regular = false;  // a regular file (a symbolic link is not one)
  bool link = false;     // a symbolic link
  bool runnable = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

// Why a user's own driver may not run; empty when it may. `in_run_dir`: it
// is in the directory the driver runs in. `user` is the user running the
// terminal.
std::string driver_refusal(const DriverFile& file, bool in_run_dir, uid_t user);

// Whether the two paths name one directory (device and inode); false when
// either cannot be looked at.
bool same_directory(const std::string& a, const std::string& b);

// A user's own driver: the file `host_path` (the host path of its DOS name)
// names in its directory, in any case, with or without a .com or .exe
// extension (without one first, then .com, then .exe).
struct UserDriver {
  std::string path;     // empty when there is none
  std::string refusal;  // why it may not run when it is there; empty when it may
};
// The driver is to run in `run_dir`; a run directory that cannot be looked
// at counts as the driver's own.
UserDriver find_user_driver(const std::string& host_path, const std::string& run_dir);

// The protocol driver to run for `host_path` in `run_dir`: the user's own
// when it may run, else the bundled driver of its stem in `install_dir`,
// else the other bundled driver (dsz for gsz, gsz for dsz). Empty when there
// is none. `passed_over` gets the user's driver that was there but may not
// run, with why (empty otherwise).
std::string protocol_driver(const std::string& host_path, const std::string& run_dir,
                            const std::string& install_dir, UserDriver* passed_over = nullptr);

}  // namespace korvex::host
