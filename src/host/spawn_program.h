// Starting a host program as an argument vector (no shell): its standard
// input, output and error on the descriptors given, nothing else open, every
// signal at its default and unblocked, in a process group of its own (so a
// stop reaches whatever it starts), optionally in another directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvex::host {

struct SpawnFds {
  int in = -1;  // -1: the child gets no such descriptor
  int out = -1;
  int err = -1;
  int keys = -1;  // the child's descriptor 3
};

// The strings as the null-ended array of pointers exec wants; valid while
// `strings` is unchanged.
std::vector<char*> exec_array(const std::vector<std::string>& strings);

// 0 and the child's pid in `pid`, or the error number of the failure. The
// program is looked up on PATH when it names no directory. It gets this
// program's environment with the NAME=value entries of `more` added (one of
// the same name replaced).
int spawn_program(const std::vector<std::string>& argv, const SpawnFds& fds,
                  const std::string& directory, pid_t& pid,
                  const std::vector<std::string>& more = {});

}  // namespace korvex::host
