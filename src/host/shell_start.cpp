/*
 * Prepares the arguments and environment that make a shell read generated start-up files. The
 * shell's base name picks the family, the files are written to the private directory, and only
 * then are the arguments or variables pointed at them. The user's own value of a redirected
 * variable travels under a second name, from which the generated script restores it. Any failure
 * to write leaves the plain start in place.
 */
#include "host/shell_start.h"

#include <fstream>

namespace korvex::host {

namespace {

enum class Family { Bash, Zsh, Posix, Other };

// Without a slash find_last_of gives npos, and npos + 1 is 0, so a bare "bash" is taken whole.
Family family_of(const std::string& shell) {
  const std::string name = shell.substr(shell.find_last_of('/') + 1);
  if (name == "bash") return Family::Bash;
  if (name == "zsh") return Family::Zsh;
  if (name == "dash" || name == "sh" || name == "ash") return Family::Posix;
  return Family::Other;
}

// Aliases that make every spelling of "exit" but the lower-case one, which
// the shell knows already, mean "exit".
std::string exit_aliases() {
  const std::string word = "exit";
  std::string text;
  // Each bit of mask makes one letter upper-case: 5 has bits 0 and 2 set and gives "ExIt".
  // Starting at 1 leaves out plain "exit", so 15 aliases result.
  for (unsigned mask = 1; mask < (1u << word.size()); ++mask) {
    std::string spelling = word;
    for (size_t i = 0; i < word.size(); ++i) {
      if ((mask >> i) & 1u) spelling[i] = char(spelling[i] - 'a' + 'A');
    }
    text += "alias " + spelling + "=exit\n";
  }
  return text;
}

constexpr const char* kBashRc = R"(# Started by korvex: the user's own start-up file first.
if [ -f "$HOME/.bashrc" ]; then . "$HOME/.bashrc"; fi
)";

// ZDOTDIR must point at our directory again when this ends, or zsh would not read our .zshrc next.
// The ${+NAME} tests tell an unset variable from an empty one.
constexpr const char* kZshEnv =
    R"(# Started by korvex: the user's own .zshenv, from where zsh reads it.
korvex_zdotdir=$ZDOTDIR
if (( ${+KORVEX_USER_ZDOTDIR} )); then ZDOTDIR=$KORVEX_USER_ZDOTDIR; else unset ZDOTDIR; fi
[[ -f ${ZDOTDIR:-$HOME}/.zshenv ]] && source ${ZDOTDIR:-$HOME}/.zshenv
# It may have moved ZDOTDIR: the user's .zshrc is read from there.
if (( ${+ZDOTDIR} )); then export KORVEX_USER_ZDOTDIR=$ZDOTDIR; else unset KORVEX_USER_ZDOTDIR; fi
ZDOTDIR=$korvex_zdotdir
unset korvex_zdotdir
)";

constexpr const char* kZshRc =
    R"(# Started by korvex: ZDOTDIR as the user has it, then the user's .zshrc.
if (( ${+KORVEX_USER_ZDOTDIR} )); then ZDOTDIR=$KORVEX_USER_ZDOTDIR; else unset ZDOTDIR; fi
unset KORVEX_USER_ZDOTDIR
[[ -f ${ZDOTDIR:-$HOME}/.zshrc ]] && source ${ZDOTDIR:-$HOME}/.zshrc
)";

// ${NAME+set} is non-empty even for an empty value, so an ENV the user had set to nothing comes
// back empty and not unset.
constexpr const char* kPosixEnv =
    R"(# Started by korvex: ENV as the user has it, then the file it names.
if [ -n "${KORVEX_USER_ENV+set}" ]; then ENV=$KORVEX_USER_ENV; else unset ENV; fi
unset KORVEX_USER_ENV
if [ -n "${ENV-}" ]; then
  eval "korvex_env=\"$ENV\""
  if [ -r "$korvex_env" ]; then . "$korvex_env"; fi
  unset korvex_env
fi
)";

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test, so that an error in writing out the last buffered bytes is seen too.
  out.close();
  return bool(out);
}

// Sets NAME to the value, or takes it out when `value` is null.
void set_variable(std::vector<std::string>& environment, const std::string& name,
                  const std::string* value) {
  const std::string prefix = name + "=";
  // The "=" in the prefix keeps ENV from matching ENVIRONMENT=x. Duplicate entries of the name all
  // go.
  std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
  if (value != nullptr) environment.push_back(prefix + *value);
}

const std::string* variable(const std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) return &entry;
  }
  return nullptr;
}

// Moves the user's NAME aside into SAVED (when the user has it) and points
// NAME at ours.
void redirect(std::vector<std::string>& environment, const std::string& name,
              const std::string& saved, const std::string& ours) {
  const std::string* entry = variable(environment, name);
  // Copied out before set_variable changes the vector that entry points into.
  const std::string user = entry != nullptr ? entry->substr(name.size() + 1) : std::string();
  // When the user has no such variable, a SAVED value inherited from outside is removed, so the
  // script does not restore a wrong one.
  set_variable(environment, saved, entry != nullptr ? &user : nullptr);
  set_variable(environment, name, &ours);
}

}  // namespace

ShellStart prepare_shell_start(const std::string& shell, const std::string& private_dir,
                               const std::vector<std::string>& environment) {
  ShellStart start{{shell}, environment};
  if (private_dir.empty()) return start;
  const std::string aliases = exit_aliases();
  switch (family_of(shell)) {
    case Family::Bash: {
      const std::string rc = private_dir + "/bashrc";
      if (!write_file(rc, kBashRc + aliases)) break;
      start.argv = {shell, "--rcfile", rc};
      break;
    }
    case Family::Zsh:
      // Both files must be there before ZDOTDIR is redirected, as zsh then looks for its files
      // only through ours.
      if (!write_file(private_dir + "/.zshenv", kZshEnv) ||
          !write_file(private_dir + "/.zshrc", kZshRc + aliases)) {
        break;
      }
      redirect(start.environment, "ZDOTDIR", "KORVEX_USER_ZDOTDIR", private_dir);
      break;
    case Family::Posix: {
      const std::string rc = private_dir + "/env.sh";
      if (!write_file(rc, kPosixEnv + aliases)) break;
      redirect(start.environment, "ENV", "KORVEX_USER_ENV", rc);
      break;
    }
    case Family::Other:
      break;
  }
  return start;
}

}  // namespace korvex::host
