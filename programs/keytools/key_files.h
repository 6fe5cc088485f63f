// The key tools' files on disk. Everything that holds key material (S.KEY,
// PRIVATE.KEY) is written owner-only (0600): to a new file beside its name,
// flushed, and then moved over the name, a small file it replaces first
// overwritten with zeros in place; or, for a plain key, into the file
// itself. Reads take at most a given number of
// bytes, so a huge or endless file is refused without being read whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "key_list_record.h"
#include "secret_bytes.h"

namespace korvex::keytools {

// A file replaced in place is overwritten with zeros first when it is no
// larger than this (nothing the key tools write comes near it).
constexpr off_t kLargestWipe = 64 * 1024;

// Reads the regular file `path` whole when it holds at most `max_bytes`.
// False, with the reason in `problem` (which names the file), otherwise.
bool read_bounded(const std::string& path, size_t max_bytes, SecretBytes& bytes,
                  std::string& problem);

// Record `position` (1 = the first) of the key list `path`: read alone, the
// rest of the file untouched. False, with the reason in `problem`, when the
// file cannot be read or holds no such record.
bool read_key_list_record(const std::string& path, size_t position, KeyListRecord& record,
                          std::string& problem);

// A file written beside its name (owner-only) and moved there once whole.
// One never moved is overwritten with zeros and removed when it goes.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Writes and flushes the new file for `path`.
  bool write(const std::string& path, std::span<const uint8_t> bytes, std::string& problem);
  // Moves it to its name. With `replace` what is there is replaced (a small
  // regular file wiped first); without, only where there is nothing yet.
  bool commit(bool replace, std::string& problem);
  void discard();

 private:
  std::string path_;
  std::string staged_;
};

// Replaces `path` with `bytes`, owner-only.
bool replace_owner_only(const std::string& path, std::span<const uint8_t> bytes,
                        std::string& problem);

// Writes `bytes` into `path` itself, over what it held (the rest of which is
// overwritten with zeros before the file is cut to the new length), made
// owner-only (created when missing), so that no other file ever holds them:
// for a result that is itself secret. A link (symbolic, or a file with other
// names) is refused.
bool overwrite_owner_only(const std::string& path, std::span<const uint8_t> bytes,
                          std::string& problem);

// Leaves `path` an empty file, whatever it held: wiped and replaced by an
// empty owner-only file, or, where the directory cannot take a new file,
// wiped and truncated.
bool leave_empty(const std::string& path, std::string& problem);

// The number of whole records in the key list `path` (0 when there is no
// such file). False when it cannot be read, is not a regular file, or ends
// in part of a record (nothing could be added to it then).
bool count_key_list(const std::string& path, size_t& count, std::string& problem);

// Appends `record` to the key list `path` (made, readable by all, when
// missing) and gives its position; `old_size` is the list's length before,
// for undo_append.
bool append_key_list_record(const std::string& path, const KeyListRecord& record, size_t& position,
                            off_t& old_size, std::string& problem);
// Cuts the key list back to `old_size`.
bool undo_append(const std::string& path, off_t old_size, std::string& problem);

}  // namespace korvex::keytools
