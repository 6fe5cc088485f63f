// Received files land in a private directory made inside the download
// directory; once lrzsz is done they are moved in under safe names, never
// over anything that is there already.
#pragma once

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

struct MovedFile {
  std::string offered;  // the name inside the private directory
  std::string stored;   // the name in the download directory
  long long size = 0;
};

// A fresh directory (mode 0700) inside the directory dir_fd names; its name.
// Empty on failure (errno says why).
std::string make_private_dir(int dir_fd);

// Moves every regular file under the private directory (links and other
// kinds are left there) into dir_fd under safe_name(its base name), the first
// free numbered name, with rename's no-replace flag; then removes the
// private directory and all that is left in it.
std::vector<MovedFile> move_received(int dir_fd, const std::string& private_dir,
                                     std::vector<std::string>& problems);

}  // namespace korvex::dsz
