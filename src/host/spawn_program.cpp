/*
 * Starts a program with chosen descriptors, directory and extra environment variables. The string
 * lists are first turned into the null-ended pointer arrays that exec wants, then descriptor
 * actions and signal attributes are set up and handed to posix_spawnp. The arrays only borrow the
 * strings, which must outlive the call.
 */
#include "host/spawn_program.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace korvex::host {

namespace {

std::string_view variable_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// Entries of ours whose name appears in `more` are left out, so the child sees one value: PATH=/a
// here and PATH=/b in `more` give only PATH=/b.
std::vector<std::string> environment_with(const std::vector<std::string>& more) {
  std::vector<std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = variable_name(*e);
    bool replaced = false;
    for (const std::string& m : more) replaced = replaced || variable_name(m) == name;
    if (!replaced) all.emplace_back(*e);
  }
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

}  // namespace

std::vector<char*> exec_array(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

int spawn_program(const std::vector<std::string>& argv, const SpawnFds& fds,
                  const std::string& directory, pid_t& pid, const std::vector<std::string>& more) {
  if (argv.empty()) return EINVAL;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fds.in >= 0) posix_spawn_file_actions_adddup2(&actions, fds.in, 0);
  if (fds.out >= 0) posix_spawn_file_actions_adddup2(&actions, fds.out, 1);
  if (fds.err >= 0) posix_spawn_file_actions_adddup2(&actions, fds.err, 2);
  if (fds.keys >= 0) posix_spawn_file_actions_adddup2(&actions, fds.keys, 3);
  // Nothing else, even what the terminal was given without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, fds.keys >= 0 ? 4 : 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child would otherwise inherit our blocked and ignored signals.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Group 0 puts the child in a new process group of its own, with its pid as the group number.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const std::vector<char*> args = exec_array(argv);
  // A named variable, because envp points into its strings until the spawn is done.
  const std::vector<std::string> environment = environment_with(more);
  const std::vector<char*> envp = exec_array(environment);
  // Returns the error number itself, 0 on success; errno is not the place to look.
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace korvex::host
