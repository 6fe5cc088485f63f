/*
 * Reads the parameter file once, destroys it and turns its text into an SKeyParameters.
 * read_s_key() takes the bytes into memory, overwrites the file where it may, unlinks it, and only
 * then hands the text to parse_s_key(), so a file with a bad line is treated just as a good one
 * is. parse_s_key() goes through the lines in order and stops at the first that breaks its rule.
 * After a false return the parameters may be partly filled and are not to be used.
 */
#include "s_key_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace korvex::qz7 {
namespace {

// Far more than 104 lines of the longest values take.
constexpr size_t kMaxFileBytes = 4096;

bool hex_value(std::string_view text, uint32_t max, uint32_t& value) {
  // Eight hexadecimal digits fill 32 bits exactly, so value cannot overflow before it is compared
  // with max. "3F8" runs through 3, 63 and 1016.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value * 16 + uint32_t(digit);
  }
  return value <= max;
}

bool decimal_value(std::string_view text, uint32_t max, uint32_t& value) {
  // Nine digits reach 999999999 at most, which fits in 32 bits. Signs and spaces are refused,
  // leading zeros are not.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint32_t(c - '0');
  }
  return value <= max;
}

// For a message: the line as it was, printable and short.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 12)) {
    out += (c >= 32 && c < 127) ? c : '?';
  }
  if (text.size() > 12) out += "...";
  return out + "\"";
}

}  // namespace

SKeyParameters::~SKeyParameters() {
  sodium_memzero(key_stream.data(), key_stream.size());
}

bool parse_s_key(std::string_view text, SKeyParameters& p, std::string& error) {
  size_t at = 0;
  for (size_t line = 1; line <= kSKeyLines; ++line) {
    const std::string where = "S.KEY line " + std::to_string(line) + ": ";
    const size_t end = text.find("\r\n", at);
    // Tested before the missing CR LF, because find() fails at the end of the text too: an empty
    // file is reported as having 0 of 104 lines.
    if (at >= text.size()) {
      error = "S.KEY has only " + std::to_string(line - 1) + " of 104 lines";
      return false;
    }
    if (end == std::string_view::npos) {
      error = where + "does not end in CR LF";
      return false;
    }
    const std::string_view value_text = text.substr(at, end - at);
    at = end + 2;
    uint32_t value = 0;
    bool ok = false;
    const char* what = "";
    if (line == 1) {
      what = "port base (hexadecimal)";
      ok = hex_value(value_text, 0xFFFF, value);
      p.port_base = uint16_t(value);
    } else if (line == 2) {
      what = "port IRQ (0..15)";
      ok = decimal_value(value_text, 15, value);
      p.port_irq = int(value);
    } else if (line == 3) {
      what = "sound base (hexadecimal)";
      ok = hex_value(value_text, 0xFFFF, value);
      p.sound_base = uint16_t(value);
    } else if (line == 4) {
      what = "sampling rate";
      ok = decimal_value(value_text, 65535, value) && value > 0;
      p.sample_rate = int(value);
    } else if (line <= 102) {
      what = "key-stream value (0..255)";
      ok = decimal_value(value_text, 255, value);
      p.key_stream[line - 5] = uint8_t(value);
    } else if (line == 103) {
      what = "volume step (0..255)";
      ok = decimal_value(value_text, 255, value);
      p.volume_step = int(value);
    } else {
      what = "side (O or A)";
      ok = value_text == "O" || value_text == "A";
      p.originator = value_text == "O";
    }
    if (!ok) {
      // A key-stream value is secret: it is not shown.
      error = where + "not a " + what +
              (line >= 5 && line <= 102 ? std::string() : ": " + shown(value_text));
      return false;
    }
  }
  if (at != text.size()) {
    error = "S.KEY has more than 104 lines";
    return false;
  }
  return true;
}

bool read_s_key(const std::string& path, SKeyParameters& parameters, std::string& error) {
  // Never through a link; a FIFO or a device in its place cannot stall the
  // open, and is refused below.
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  // A file we may not write is still read and deleted.
  const bool writable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (struct stat st{}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + " is not a regular file";
    return false;
  }
  // One byte more than is allowed, so that a file that is too long shows itself: got then reaches
  // 4097. The size is fixed from the start, so no growth leaves a copy of the key values elsewhere
  // in memory.
  std::vector<char> text(kMaxFileBytes + 1);
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  // Wipe the whole file, however long it is, before anything else.
  struct stat st {};
  // The length comes from the file, not from what was read: of a 5000-byte file 4097 bytes are
  // read, but 4096 and then 904 zeros are to be written. A file opened for reading only gets none.
  const size_t length = !writable ? 0 : ::fstat(fd, &st) == 0 ? size_t(st.st_size) : got;
  const std::vector<char> zeros(4096, 0);
  ::lseek(fd, 0, SEEK_SET);
  for (size_t done = 0; done < length;) {
    const ssize_t n = ::write(fd, zeros.data(), std::min(zeros.size(), length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::fsync(fd);
  ::close(fd);
  const bool removed = ::unlink(path.c_str()) == 0;
  // Kept now, because the calls that follow may change errno.
  const int unlink_errno = errno;

  bool ok = false;
  if (got > kMaxFileBytes) {
    error = "S.KEY is too long to be a parameter file";
  } else {
    ok = parse_s_key({text.data(), got}, parameters, error);
  }
  sodium_memzero(text.data(), text.size());
  // A key file still on the disk makes the read fail even when its text was good. A parse error
  // keeps its own message.
  if (ok && !removed) {
    error = path + " could not be deleted: " + std::strerror(unlink_errno);
    ok = false;
  }
  return ok;
}

}  // namespace korvex::qz7
