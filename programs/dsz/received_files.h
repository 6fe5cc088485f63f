// Received files land in a private directory made inside the download
// directory; once lrzsz is done they are moved in under safe names, never
// over anything that is there already, as ordinary files that nothing runs
// (whatever mode the sender gave), and, where the terminal keeps its own
// files, never under a name of the terminal's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvex::dsz {

// The last component of what a sender offers, with every character that is
// not printable ASCII, and the separators '\' and ':', made '_'. Empty, "."
// and ".." become RECEIVED.DAT.
std::string safe_name(std::string_view offered);

// "NAME.EXT" with "-N" before the extension (N = 1, 2, ...); N = 0 is the name.
std::string numbered_name(const std::string& name, int n);

// Whether a received file of this name could take the place of a file the
// terminal reads from its start directory, or of a program it starts:
// KORVEX.DEF, SEEDS.SEC, telenum.dat, MACRO.*, the connect scripts
// KORVXnnn.SPT, KEYLIST.PUB, PRIVATE.KEY, S.KEY, S2.Key, VOXMURE.DOC,
// WELCOME.ZNQ, and DSZ, GSZ, KSEAL, KUNSEAL, QZ7 and KEYGEN with any
// extension or none. Compared without case, as DOS names are.
bool is_terminal_name(const std::string& name);

// The name such a file is stored under instead: "_" before it (KORVEX.DEF
// is stored as _KORVEX.DEF), which is never a name of the terminal's own.
std::string terminal_name_stored_as(const std::string& name);

// How received files are stored.
struct StoreRules {
  // The permissions every stored file gets: those of an ordinary new file
  // (0666 less the umask); no execute, set-id or sticky bit ever.
  mode_t mode = 0644;
  // Names of the terminal's own are stored as terminal_name_stored_as()
  // gives (where the download directory is the start directory).
  bool rename_terminal_names = true;
};

// The permissions of an ordinary new file under `umask`.
mode_t ordinary_file_mode(mode_t umask);

struct MovedFile {
  std::string offered;  // the name inside the private directory
  std::string stored;   // the name in the download directory
  long long size = 0;
  bool terminal_name = false;  // offered under a name of the terminal's own
};

// A fresh directory (mode 0700) inside the directory dir_fd names; its name.
// Empty on failure (errno says why).
std::string make_private_dir(int dir_fd);

// Moves every regular file under the private directory (links and other
// kinds are left there) into dir_fd under safe_name(its base name) (renamed
// as `rules` say), the first free numbered name, with rename's no-replace
// flag, after giving it the rules' mode through a descriptor that was
// opened without following links; then removes the private directory and
// all that is left in it.
std::vector<MovedFile> move_received(int dir_fd, const std::string& private_dir,
                                     const StoreRules& rules, std::vector<std::string>& problems);

}  // namespace korvex::dsz
