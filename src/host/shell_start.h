// How the user's own shell is started for the shell key, so that the EXIT
// the screen asks for leaves it in any case (EXIT, Exit, exit...): bash, zsh
// and dash know only the lower-case word. Each shell reads the user's own
// start-up files where it always does, then a few definitions of ours; ours
// are files in a private directory, never anything of the user's, and the
// shell's children see the user's environment as it was.
//
//   bash        --rcfile OURS, which reads ~/.bashrc first (the system's
//               bash.bashrc is read before it, as always)
//   zsh         ZDOTDIR=OURS, whose .zshenv and .zshrc read the user's from
//               the user's ZDOTDIR (or home) and then put ZDOTDIR back
//   dash, sh    ENV=OURS, which reads the file of the user's ENV, if any,
//               and then puts ENV back
//
// Any other shell is started as it is.
#pragma once

#include <string>
#include <vector>

namespace korvex::host {

struct ShellStart {
  std::vector<std::string> argv;         // argv[0] is the shell
  std::vector<std::string> environment;  // NAME=value, the whole of it
};

// The start of `shell` (a path) with the given environment. For a shell it
// knows, writes its start-up files into `private_dir`, an existing empty
// directory of the caller's that must live while the shell runs. Without
// one, or when they cannot be written, the shell is started as it is.
ShellStart prepare_shell_start(const std::string& shell, const std::string& private_dir,
                               const std::vector<std::string>& environment);

}  // namespace korvex::host
