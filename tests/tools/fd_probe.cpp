// A program that tells which descriptors it was started with: the numbers on
// the first line ("0 1 2"), then one line per descriptor with what it is.
// It writes to the file named by its first argument or by $FD_PROBE_OUT,
// else to its standard output.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 1;
  const int own = dirfd(dir);
  std::vector<int> fds;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());

  std::string report;
  for (size_t i = 0; i < fds.size(); ++i) report += (i > 0 ? " " : "") + std::to_string(fds[i]);
  report += "\n";
  for (const int fd : fds) {
    char target[512];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    report += std::to_string(fd) + " " + (n > 0 ? std::string(target, size_t(n)) : "?") +
              (isatty(fd) ? " (terminal)" : "") + "\n";
  }

  const char* out = argc > 1 ? argv[1] : std::getenv("FD_PROBE_OUT");
  FILE* file = out != nullptr ? std::fopen(out, "w") : stdout;
  if (file == nullptr) return 1;
  std::fputs(report.c_str(), file);
  return std::fclose(file) == 0 ? 0 : 1;
}
