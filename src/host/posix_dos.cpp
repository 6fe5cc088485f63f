// Drives, directories, searches and names of the DOS layer; the file
// operations are in posix_dos_files.cpp.
#include "host/posix_dos.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/posix_dos_state.h"

namespace korvex::host {

using namespace machine;  // FindData, the error numbers and attribute bits

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string child(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string join_host(const std::string& root, const std::vector<std::string>& names,
                      size_t count) {
  std::string path = root;
  for (size_t i = 0; i < count && i < names.size(); ++i) path = child(path, names[i]);
  return path;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute host directory without "." or ".." components or a trailing slash.
std::string normalise_host_dir(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::path p = dir.empty() ? fs::path("/") : fs::path(dir);
  if (p.is_relative()) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (!ec) p = abs;
  }
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() || s[0] != '/' ? "/" + s : s;
}

std::vector<std::string> host_components(const std::string& path) {
  std::vector<std::string> out;
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// The drive whose host directory is the longest leading part of the path
// (as components), and how many components that directory has; false when
// no drive's directory leads to the path.
bool drive_reaching(const DriveMap& roots, const std::vector<std::string>& path, char& drive,
                    size_t& depth) {
  bool matched = false;
  for (const auto& [d, root] : roots) {
    const std::vector<std::string> prefix = host_components(root);
    if (prefix.size() > path.size() || !std::equal(prefix.begin(), prefix.end(), path.begin()))
      continue;
    if (matched && prefix.size() <= depth) continue;
    matched = true;
    depth = prefix.size();
    drive = d;
  }
  return matched;
}

// The host entry `name` stands for in `dir`: the exact name when it exists,
// else the first entry (in byte order, so the choice is stable) that matches
// it without case; empty when none does.
std::string find_entry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (::lstat(child(dir, name).c_str(), &st) == 0) return name;
  std::string best;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return best;
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (same_name(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

FindData::Match describe(const std::string& path, const std::string& name, const struct stat& st) {
  FindData::Match m{name, 0, 0, 0, 0};
  if (S_ISDIR(st.st_mode)) {
    m.attributes |= kAttrDirectory;
  } else {
    if (S_ISREG(st.st_mode)) m.attributes |= kAttrArchive;
    m.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(std::max<off_t>(st.st_size, 0));
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") m.attributes |= kAttrHidden;
  if (::access(path.c_str(), W_OK) != 0) m.attributes |= kAttrReadOnly;
  struct tm local {};
  time_t t = st.st_mtime;
  if (::localtime_r(&t, &local) != nullptr) {
    DosStamp s = dos_stamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
    m.dos_time = s.time;
    m.dos_date = s.date;
  }
  return m;
}

// Host entries whose stat fails (a dangling link) are described by the link.
bool stat_entry(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
}

void put16(std::array<uint8_t, 43>& a, size_t at, uint32_t v) {
  a[at] = uint8_t(v);
  a[at + 1] = uint8_t(v >> 8);
}

void show_match(FindData& data, const FindData::Match& m) {
  data.area.fill(0);
  data.area[21] = m.attributes;
  put16(data.area, 22, m.dos_time);
  put16(data.area, 24, m.dos_date);
  put16(data.area, 26, m.size & 0xFFFF);
  put16(data.area, 28, m.size >> 16);
  for (size_t i = 0; i < 12 && i < m.name.size(); ++i) data.area[30 + i] = uint8_t(m.name[i]);
  data.name = m.name;
  data.size = m.size;
  data.attributes = m.attributes;
}

// Whether a file with these attributes is found by a search with this mask:
// ordinary files always, directories, hidden and system files only when asked.
bool mask_admits(uint8_t attributes, uint8_t mask) {
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attributes & kSpecial & ~mask) == 0;
}

// The entries of a host directory that match the pattern and are admitted by
// the mask, in listing order; "." and ".." are not among them.
std::vector<FindData::Match> search_dir(const std::string& dir_path, const std::string& pattern,
                                        uint8_t mask) {
  std::vector<FindData::Match> entries;
  DIR* handle = ::opendir(dir_path.c_str());
  if (handle == nullptr) return entries;
  struct stat st;
  while (const dirent* e = ::readdir(handle)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !matches_pattern(pattern, name)) continue;
    const std::string path = child(dir_path, name);
    if (!stat_entry(path, st)) continue;
    FindData::Match m = describe(path, name, st);
    if (mask_admits(m.attributes, mask)) entries.push_back(std::move(m));
  }
  ::closedir(handle);
  std::sort(entries.begin(), entries.end(), [](const FindData::Match& a, const FindData::Match& b) {
    return listing_before(a.name, b.name);
  });
  return entries;
}

}  // namespace

// --- errors ---

int error_for_errno(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case EEXIST:
      return kFileAlreadyExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENAMETOOLONG:
      return kBadFileName;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EXDEV:
    case EINVAL:
      return kPathFileAccessError;
    default:
      return fallback;
  }
}

int missing_error(const HostTarget& target) {
  return target.parent_ok ? kFileNotFound : kPathNotFound;
}

bool sync_to_disk(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno == EINTR) continue;
    // Neither a special file nor a read-only file system holds back data.
    return errno == EINVAL || errno == EROFS;
  }
}

// --- locating paths ---

std::string HostTarget::host() const {
  return join_host(root, names, names.size());
}

std::string HostTarget::parent_host() const {
  return join_host(root, names, names.empty() ? 0 : names.size() - 1);
}

int PosixDos::State::drive_of(const DosPathParts& parts, char& drive_out) const {
  drive_out = parts.drive != 0 ? parts.drive : drive;
  auto root = roots.find(drive_out);
  if (root == roots.end()) return kDeviceUnavailable;
  if (!is_directory(root->second)) return kDiskNotReady;
  return 0;
}

int PosixDos::State::locate(const std::string& dos_path, HostTarget& target,
                            bool wildcard_last) const {
  DosPathParts parts;
  if (!split_dos_path(dos_path, parts)) return kBadFileName;
  for (size_t i = 0; i < parts.names.size(); ++i) {
    bool last = i + 1 == parts.names.size();
    if (has_wildcards(parts.names[i]) && !(last && wildcard_last)) return kBadFileName;
  }
  char d = 0;
  if (int error = drive_of(parts, d)) return error;
  std::vector<std::string> base;
  if (!parts.from_root) base = cwd.at(d);
  target = resolve(d, join_dos_names(std::move(base), parts.names));
  target.ends_in_separator = parts.ends_in_separator;
  return 0;
}

HostTarget PosixDos::State::resolve(char d, std::vector<std::string> written) const {
  HostTarget t;
  t.drive = d;
  t.root = roots.at(d);
  t.names = written;
  t.written = std::move(written);
  const size_t n = t.names.size();
  std::string dir = t.root;
  bool dir_ok = is_directory(dir);  // the directory the next name is looked up in
  for (size_t i = 0; i < n && dir_ok; ++i) {
    std::string entry = find_entry(dir, t.written[i]);
    if (entry.empty()) break;
    t.names[i] = entry;
    t.found = i + 1;
    dir = child(dir, entry);
    if (i + 1 < n) dir_ok = is_directory(dir);
  }
  // After the loop dir_ok tells whether the directory holding the last found
  // name (or the root) is a directory.
  t.exists = n == 0 ? dir_ok : t.found == n;
  t.parent_ok = n == 0 ? dir_ok : t.found + 1 >= n && dir_ok;
  return t;
}

const OpenFile* PosixDos::State::open_file_at(const std::string& path) const {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  for (const auto& [handle, file] : files) {
    if (file.device == st.st_dev && file.inode == st.st_ino) return &file;
  }
  return nullptr;
}

// --- construction ---

PosixDos::PosixDos(DriveMap drives, const std::string& host_start_dir)
    : s_(std::make_unique<State>()) {
  for (const auto& [letter, dir] : drives) {
    char d = upper(letter);
    if (d < 'A' || d > 'Z') continue;
    s_->roots[d] = normalise_host_dir(dir);
  }
  if (s_->roots.empty()) s_->roots['C'] = "/";
  for (const auto& [d, root] : s_->roots) s_->cwd[d] = {};

  // The start directory belongs to the drive whose directory is its longest
  // leading part; the rest of it is that drive's current directory.
  const std::vector<std::string> start = host_components(normalise_host_dir(host_start_dir));
  size_t depth = 0;
  s_->drive = s_->roots.begin()->first;
  if (drive_reaching(s_->roots, start, s_->drive, depth)) {
    s_->cwd[s_->drive] = std::vector<std::string>(start.begin() + long(depth), start.end());
  }
}

PosixDos::~PosixDos() {
  for (auto& [handle, file] : s_->files) ::close(file.fd);
  wipe_secrets_left();
}

bool PosixDos::failed(int error_number) {
  fail(error_number);
  return false;
}

// --- searches ---

int PosixDos::find_first(FindData& data, const std::string& pattern, uint8_t attribute_mask) {
  data = FindData{};
  DosPathParts parts;
  if (!split_dos_path(pattern, parts)) return -1;
  char d = 0;
  if (s_->drive_of(parts, d) != 0) return -1;

  // The last name is the pattern; it is kept as written, so that "." and ".."
  // find the entries of those names.
  std::string name_pattern;
  std::vector<std::string> dir_names = parts.names;
  if (!parts.ends_in_separator && !dir_names.empty()) {
    name_pattern = dir_names.back();
    dir_names.pop_back();
  }
  for (const std::string& name : dir_names) {
    if (has_wildcards(name)) return -1;
  }
  std::vector<std::string> base;
  if (!parts.from_root) base = s_->cwd.at(d);
  HostTarget dir = s_->resolve(d, join_dos_names(std::move(base), dir_names));
  const std::string dir_path = dir.host();
  if (!dir.exists || !is_directory(dir_path)) return -1;
  if (name_pattern.empty()) return 0;

  std::vector<FindData::Match> matches;
  struct stat st;
  // DOS lists "." and ".." in every directory but a root.
  if ((attribute_mask & kAttrDirectory) != 0 && !dir.names.empty()) {
    const std::string parent = dir.parent_host();
    for (const char* special : {".", ".."}) {
      const std::string& path = special[1] == 0 ? dir_path : parent;
      if (matches_pattern(name_pattern, special) && stat_entry(path, st)) {
        matches.push_back(describe(path, special, st));
      }
    }
  }
  std::vector<FindData::Match> entries = search_dir(dir_path, name_pattern, attribute_mask);
  matches.insert(matches.end(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
  if (matches.empty()) return 0;
  show_match(data, matches.front());
  data.pending.assign(std::make_move_iterator(matches.begin() + 1),
                      std::make_move_iterator(matches.end()));
  return 1;
}

int PosixDos::find_next(FindData& data) {
  if (data.pending.empty()) return 0;
  FindData::Match m = std::move(data.pending.front());
  data.pending.erase(data.pending.begin());
  show_match(data, m);
  return 1;
}

// --- names and directories ---

bool PosixDos::rename(const std::string& from, const std::string& to) {
  HostTarget src, dst;
  if (int error = s_->locate(from, src)) return failed(error);
  if (int error = s_->locate(to, dst)) return failed(error);
  if (src.names.empty() || dst.names.empty()) return failed(kBadFileName);
  if (!src.exists) return failed(missing_error(src));
  // DOS renames within one drive only.
  if (src.drive != dst.drive) return failed(kPathFileAccessError);
  if (!dst.parent_ok) return failed(kPathNotFound);
  const std::string src_path = src.host();
  // The new name exactly as written, so that a rename can change the case.
  const std::string dst_path = child(dst.parent_host(), dst.written.back());
  if (dst.exists) {
    struct stat a, b;
    bool same = ::lstat(src_path.c_str(), &a) == 0 && ::lstat(dst.host().c_str(), &b) == 0 &&
                a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (!same) return failed(kFileAlreadyExists);
    if (src_path == dst_path) return true;
  }
  if (s_->open_file_at(src_path) != nullptr) return failed(kFileAlreadyOpen);
  if (::rename(src_path.c_str(), dst_path.c_str()) == 0) return true;
  int err = errno;
  if (err == EXDEV && !is_directory(src_path)) {
    // One drive may span host file systems: move the file by copying it.
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::copy_file(src_path, dst_path, fs::copy_options::none, ec) && !ec) {
      if (::unlink(src_path.c_str()) == 0) return true;
      err = errno;
      ::unlink(dst_path.c_str());
      return failed(error_for_errno(err, kPathFileAccessError));
    }
    fs::remove(dst_path, ec);
    return failed(kPathFileAccessError);
  }
  if (err == ENOENT) return failed(missing_error(src));
  return failed(error_for_errno(err, kPathFileAccessError));
}

bool PosixDos::replace(const std::string& from, const std::string& to) {
  HostTarget src, dst;
  if (int error = s_->locate(from, src)) return failed(error);
  if (int error = s_->locate(to, dst)) return failed(error);
  if (src.names.empty() || dst.names.empty()) return failed(kBadFileName);
  if (!src.exists) return failed(missing_error(src));
  if (src.drive != dst.drive) return failed(kPathFileAccessError);
  if (!dst.parent_ok) return failed(kPathNotFound);
  const std::string src_path = src.host();
  if (is_directory(src_path)) return failed(kPathFileAccessError);
  // An existing target keeps its host spelling; a new one gets the name as written.
  const std::string dst_path =
      dst.exists ? dst.host() : child(dst.parent_host(), dst.written.back());
  if (dst.exists && is_directory(dst_path)) return failed(kPathFileAccessError);
  if (s_->open_file_at(src_path) != nullptr || (dst.exists && s_->open_file_at(dst_path))) {
    return failed(kFileAlreadyOpen);
  }
  if (::rename(src_path.c_str(), dst_path.c_str()) == 0) {
    // The new name is only durable once the directory that holds it is. The
    // rename itself has happened, so a directory that cannot be synced (one
    // that may not be read, say) is no failure of this call.
    const int dir = ::open(dst.parent_host().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      sync_to_disk(dir);
      ::close(dir);
    }
    return true;
  }
  const int err = errno;
  if (err == ENOENT) return failed(missing_error(src));
  return failed(error_for_errno(err, kPathFileAccessError));
}

bool PosixDos::remove(const std::string& path) {
  HostTarget t;
  if (int error = s_->locate(path, t, true)) return failed(error);
  if (t.names.empty() || t.ends_in_separator) return failed(kBadFileName);
  if (!t.parent_ok) return failed(kPathNotFound);

  std::vector<std::string> victims;
  const std::string dir = t.parent_host();
  if (has_wildcards(t.written.back())) {
    // As DOS deletes: the matching ordinary files, never directories or hidden files.
    for (const FindData::Match& m : search_dir(dir, t.written.back(), 0)) {
      victims.push_back(child(dir, m.name));
    }
    if (victims.empty()) return failed(kFileNotFound);
  } else {
    if (!t.exists) return failed(kFileNotFound);
    if (is_directory(t.host())) return failed(kPathFileAccessError);
    victims.push_back(t.host());
  }
  for (const std::string& victim : victims) {
    if (s_->open_file_at(victim) != nullptr) return failed(kFileAlreadyOpen);
  }
  for (const std::string& victim : victims) {
    if (::unlink(victim.c_str()) != 0) {
      int err = errno;
      return failed(err == ENOENT ? kFileNotFound : error_for_errno(err, kPathFileAccessError));
    }
  }
  return true;
}

bool PosixDos::make_dir(const std::string& path) {
  HostTarget t;
  if (int error = s_->locate(path, t)) return failed(error);
  if (t.names.empty() || t.exists) return failed(kPathFileAccessError);
  if (!t.parent_ok) return failed(kPathNotFound);
  if (::mkdir(t.host().c_str(), 0777) == 0) return true;
  int err = errno;
  if (err == ENOENT) return failed(kPathNotFound);
  if (err == EEXIST) return failed(kPathFileAccessError);
  return failed(error_for_errno(err, kPathFileAccessError));
}

bool PosixDos::remove_dir(const std::string& path) {
  HostTarget t;
  if (int error = s_->locate(path, t)) return failed(error);
  if (t.names.empty()) return failed(kPathFileAccessError);  // a drive root
  const std::string host = t.host();
  if (!t.exists || !is_directory(host)) return failed(kPathNotFound);
  // Like DOS, refuse to remove a current directory (or one that holds it).
  for (const auto& [d, names] : s_->cwd) {
    std::string current = join_host(s_->roots.at(d), names, names.size());
    if (current == host || current.rfind(host + "/", 0) == 0) {
      return failed(kPathFileAccessError);
    }
  }
  if (::rmdir(host.c_str()) == 0) return true;
  int err = errno;
  if (err == ENOENT || err == ENOTDIR) return failed(kPathNotFound);
  if (err == EEXIST) return failed(kPathFileAccessError);
  return failed(error_for_errno(err, kPathFileAccessError));
}

bool PosixDos::change_dir(const std::string& path) {
  HostTarget t;
  if (int error = s_->locate(path, t)) return failed(error);
  if (!t.exists || !is_directory(t.host())) return failed(kPathNotFound);
  s_->cwd[t.drive] = t.names;
  return true;
}

// --- drives ---

char PosixDos::current_drive() {
  return s_->drive;
}

bool PosixDos::set_current_drive(char drive) {
  DosPathParts parts;
  parts.drive = upper(drive);
  char d = 0;
  if (int error = s_->drive_of(parts, d)) return failed(error);
  s_->drive = d;
  return true;
}

std::string PosixDos::current_dir(char drive) {
  char d = drive == 0 ? s_->drive : upper(drive);
  auto names = s_->cwd.find(d);
  if (names == s_->cwd.end()) {
    fail(kDeviceUnavailable);
    return {};
  }
  std::string text = std::string(1, d) + ":\\";
  for (size_t i = 0; i < names->second.size(); ++i) {
    if (i > 0) text += '\\';
    text += names->second[i];
  }
  // Blanks at the end of a path are dropped when it is read, so a last name
  // that ends in one is closed with a backslash to read back as itself.
  if (!names->second.empty() && text.back() == ' ') text += '\\';
  return text;
}

// --- the rest ---

int64_t PosixDos::free_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  int64_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return int64_t(pages) * page_size;
  return 0;
}

std::string PosixDos::host_path(const std::string& path) {
  HostTarget t;
  if (s_->locate(path, t) != 0) return {};
  return t.host();
}

std::string PosixDos::dos_path_of(const std::string& host_path) const {
  if (host_path.empty()) return {};
  const std::vector<std::string> components = host_components(normalise_host_dir(host_path));
  char drive = 0;
  size_t depth = 0;
  if (!drive_reaching(s_->roots, components, drive, depth)) return {};
  const std::vector<std::string> names(components.begin() + long(depth), components.end());
  std::string path = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < names.size(); ++i) path += (i > 0 ? "\\" : "") + names[i];
  // A host name with a backslash, a colon or a control character in it has
  // no DOS spelling: the path would name something else, or nothing.
  DosPathParts parts;
  if (!split_dos_path(path, parts) || parts.names != names) return {};
  return path;
}

}  // namespace korvex::host
