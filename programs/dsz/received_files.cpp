/*
 * Moves files out of a private receive directory into the directory that holds it, under cleaned
 * names and without overwriting. The caller makes the directory with make_private_dir(), has it
 * filled, then calls move_received(). That lists the regular files with collect(), picks a name
 * with safe_name() and is_terminal_name(), sets the mode with give_mode(), renames to a free
 * numbered name and ends with remove_tree(). A file that cannot be stored adds to `problems`, and
 * the loop goes on with the next.
 */
#include "received_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/dos_paths.h"

namespace korvex::dsz {
namespace {

constexpr int kMaxNumber = 9999;
// The files the terminal reads from its start directory and the programs it
// starts, as DOS patterns (without case; "NAME.*" also matches NAME).
constexpr const char* kTerminalNames[] = {
    "KORVEX.DEF",  "SEEDS.SEC", "TELENUM.DAT", "MACRO.*",     "KORVX???.SPT", "KEYLIST.PUB",
    "PRIVATE.KEY", "S.KEY",     "S2.KEY",      "VOXMURE.DOC", "WELCOME.ZNQ",  "DSZ.*",
    "GSZ.*",       "KSEAL.*",   "KUNSEAL.*",   "QZ7.*",       "KEYGEN.*",
};
constexpr char kTerminalNamePrefix[] = "_";
// How deep below the private directory the walks go.
constexpr int kMaxDepth = 16;

// Every entry below dir_fd/path: regular files collected, the rest removed
// after. Links are never followed (O_NOFOLLOW, fstatat without following).
void collect(int parent_fd, const std::string& name, const std::string& relative,
             std::vector<std::string>& files, int depth) {
  // The private directory itself is depth 0, so folders down to depth 16 are read.
  if (depth > kMaxDepth) return;
  const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // From here the DIR owns fd: closedir() closes it, and close() is right only when fdopendir()
  // fails.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    struct stat st {};
    if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Paths are relative to the private directory, such as SUB/A.TXT, because move_received()
    // opens them from there.
    const std::string path = relative.empty() ? child : relative + "/" + child;
    if (S_ISREG(st.st_mode)) files.push_back(path);
    if (S_ISDIR(st.st_mode)) collect(fd, child, path, files, depth + 1);
  }
  closedir(dir);
}

// Gives the file `name` in dir_fd the mode through a descriptor opened
// without following a link, so that what is changed is the regular file
// that is there. A sender's mode may leave even the owner no access: the
// owner can still change the mode, through a handle that does not follow
// links either.
bool give_mode(int dir_fd, const std::string& name, mode_t mode, std::string& problem) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dir_fd, name.c_str(), kFlags);
  // For an ordinary user a file of mode 0000 fails with EACCES, gets 0600 for the moment and is
  // opened on the second try.
  if (fd < 0 && errno == EACCES &&
      fchmodat(dir_fd, name.c_str(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) == 0) {
    fd = openat(dir_fd, name.c_str(), kFlags);
  }
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && fchmod(fd, mode) != 0)) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  }
  close(fd);
  // The result rests on `problem` alone, so the caller must pass it in empty.
  return problem.empty();
}

void remove_tree(int parent_fd, const std::string& name, int depth) {
  if (depth <= kMaxDepth) {
    const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (DIR* dir = fdopendir(fd)) {
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
          const std::string child = entry->d_name;
          // Names are gathered before anything is deleted, because readdir() need not give a
          // steady listing while entries go.
          if (child != "." && child != "..") names.push_back(child);
        }
        for (const std::string& child : names) {
          struct stat st {};
          if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (S_ISDIR(st.st_mode)) {
            remove_tree(fd, child, depth + 1);
          } else {
            unlinkat(fd, child.c_str(), 0);
          }
        }
        closedir(dir);
      } else {
        close(fd);
      }
    }
  }
  // AT_REMOVEDIR takes only an empty directory, so this must follow the loop above.
  unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

std::string safe_name(std::string_view offered) {
  const size_t slash = offered.find_last_of('/');
  if (slash != std::string_view::npos) offered.remove_prefix(slash + 1);
  std::string out;
  // At most 200 bytes are kept, so a "_" prefix and a suffix up to "-9999" still fit a 255-byte
  // name limit. C:\A.TXT becomes C__A.TXT.
  for (char c : offered.substr(0, 200)) {
    const bool bad = uint8_t(c) < 0x21 || uint8_t(c) > 0x7e || c == '\\' || c == ':';
    out += bad && c != ' ' ? '_' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Inner spaces stay, trailing ones are gone by now, and a leading one becomes '_'. A name of
  // spaces alone is empty here.
  if (out.empty() || out == "." || out == ".." || out[0] == ' ') {
    if (out.empty() || out == "." || out == "..") return "RECEIVED.DAT";
    out[0] = '_';
  }
  return out;
}

std::string numbered_name(const std::string& name, int n) {
  if (n == 0) return name;
  const size_t dot = name.find_last_of('.');
  const std::string number = "-" + std::to_string(n);
  // A dot in front starts no extension: .profile gives .profile-1, while A.TAR.GZ with n = 2 gives
  // A.TAR-2.GZ.
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

bool is_terminal_name(const std::string& name) {
  for (const char* pattern : kTerminalNames) {
    if (host::matches_pattern(pattern, name)) return true;
  }
  return false;
}

std::string terminal_name_stored_as(const std::string& name) {
  return kTerminalNamePrefix + name;
}

mode_t ordinary_file_mode(mode_t umask) {
  // A umask of 022 gives 0644.
  return 0666 & ~umask;
}

std::string make_private_dir(int dir_fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        ".dsz-" + std::to_string(getpid()) + "-" + std::to_string(std::rand() % 100000);
    if (mkdirat(dir_fd, name.c_str(), 0700) == 0) return name;
    // Only a name already taken is worth another random number; other errors end the attempts at
    // once.
    if (errno != EEXIST) return {};
  }
  return {};
}

std::vector<MovedFile> move_received(int dir_fd, const std::string& private_dir,
                                     const StoreRules& rules, std::vector<std::string>& problems) {
  std::vector<MovedFile> moved;
  std::vector<std::string> files;
  // The list is complete before the first rename, so moving files does not disturb the directory
  // walk.
  collect(dir_fd, private_dir, "", files, 0);
  const int private_fd =
      openat(dir_fd, private_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (private_fd < 0) {
    problems.push_back("the private receive directory is gone: " +
                       std::string(std::strerror(errno)));
    return moved;
  }
  for (const std::string& file : files) {
    struct stat st {};
    if (fstatat(private_fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    const std::string safe = safe_name(file);
    // Tested on the cleaned name, since cleaning can turn what was offered into a name of the
    // terminal's own.
    const bool own = rules.rename_terminal_names && is_terminal_name(safe);
    const std::string wanted = own ? terminal_name_stored_as(safe) : safe;
    std::string problem;
    // The mode is set while the file is still in the private directory, so it does not appear
    // outside with the sender's bits. The mask drops execute, set-id and sticky bits even if
    // rules.mode has them.
    if (!give_mode(private_fd, file, rules.mode & 0666, problem)) {
      problems.push_back("cannot store " + wanted + ": " + problem);
      continue;
    }
    bool done = false;
    for (int n = 0; n <= kMaxNumber && !done; ++n) {
      const std::string candidate = numbered_name(wanted, n);
      if (rules.rename_terminal_names && is_terminal_name(candidate)) continue;
      // RENAME_NOREPLACE makes the check and the move one step. A taken name gives EEXIST and the
      // next number is tried, so a second A.TXT becomes A-1.TXT.
      if (renameat2(private_fd, file.c_str(), dir_fd, candidate.c_str(), RENAME_NOREPLACE) == 0) {
        moved.push_back({file, candidate, (long long)st.st_size, own});
        done = true;
      } else if (errno != EEXIST) {
        problems.push_back("cannot store " + wanted + ": " + std::strerror(errno));
        break;
      }
    }
  }
  close(private_fd);
  // Runs last, since it deletes what was not moved out, files with a reported problem included.
  remove_tree(dir_fd, private_dir, 0);
  return moved;
}

}  // namespace korvex::dsz
