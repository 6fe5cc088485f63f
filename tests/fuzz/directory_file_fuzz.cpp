// The reader of telenum.dat, the phone directory, on whatever a file of that
// name holds (or a lower-case name, or no file, or a directory in its place),
// and the directory editor on whatever keys follow. Beyond not crashing:
// - any bytes parse to 200 entries whose file form starts with those bytes
//   (as far as they go, up to 14,400) and is completed with blank entries;
//   a directory written and parsed again is the same;
// - reading reports no error and changes or creates no file; it finds a
//   complete directory exactly when the file has 14,400 bytes or more;
// - opening makes the file the parsed directory followed by whatever the old
//   file held past 14,400 bytes, or creates 200 blank entries when there is
//   none; a directory in the file's place is reported and left alone;
// - whatever keys the editor is given, its place stays on the page and in
//   range, the separators stay where they are, and the directory and dial
//   list it gives on leaving are well formed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dialer/directory_editor.h"
#include "dialer/directory_file.h"
#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "machine/whole_file.h"

namespace {

using namespace korvex;
using dialer::Directory;
using dialer::DirectoryEditor;
using fuzz::FileKind;

const std::string kFileName = "TELENUM.DAT";

void check_editor(DirectoryEditor& e) {
  FUZZ_CHECK(e.page_offset() >= 0 && e.page_offset() <= dialer::kLastPageOffset);
  FUZZ_CHECK(e.highlighted_line() >= 1 && e.highlighted_line() <= dialer::kPageLines);
  FUZZ_CHECK(e.current_entry() == e.page_offset() + e.highlighted_line());
  FUZZ_CHECK(e.edit_column() >= 1 && e.edit_column() <= dialer::kLineWidth);
  const std::string& line = e.line(e.current_entry());
  FUZZ_CHECK(line.size() == size_t(dialer::kLineWidth));
  FUZZ_CHECK(line[dialer::kFirstSeparator - 1] == '|' && line[dialer::kSecondSeparator - 1] == '|');
  FUZZ_CHECK(e.mark(e.current_entry()).size() == size_t(dialer::kMarkWidth));
}

// One key for the editor from each input byte.
void edit(DirectoryEditor& e, fuzz::FuzzInput& in) {
  while (in.left() > 0) {
    const uint8_t op = in.byte();
    switch (op % 12) {
      case 0:
        e.down();
        break;
      case 1:
        e.up();
        break;
      case 2:
        e.page_down();
        break;
      case 3:
        e.page_up();
        break;
      case 4:
        e.right();
        break;
      case 5:
        e.left();
        break;
      case 6:
        e.backspace();
        break;
      case 7:
        e.toggle_mark();
        break;
      case 8:
        e.mark_for_secure_connect();
        break;
      case 9:
        e.repage();
        break;
      default:
        e.type(char(in.byte()));
        break;
    }
    e.settle();
    check_editor(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FileFixture fixture(kFileName);
  machine::Dos& dos = fixture.fm.dos;
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.byte();
  const FileKind kind = fuzz::file_kind(choice);
  const bool open = (choice & 4) != 0;
  // The length of the file's bytes: two bytes, so that 14,400 and more can be.
  const size_t length = size_t(in.byte() | in.byte() << 8);
  const std::string bytes = in.take(length);

  const Directory parsed = dialer::parse_directory(bytes);
  FUZZ_CHECK(parsed.size() == size_t(dialer::kDirectoryEntries));
  const std::string form = dialer::serialise_directory(parsed);
  FUZZ_CHECK(form.size() == size_t(dialer::kDirectoryBytes));
  const size_t kept = std::min(bytes.size(), form.size());
  FUZZ_CHECK(form.compare(0, kept, bytes, 0, kept) == 0);
  const std::string blank = dialer::serialise_directory(dialer::blank_directory());
  FUZZ_CHECK(form.compare(kept, std::string::npos, blank, kept, std::string::npos) == 0);
  FUZZ_CHECK(dialer::parse_directory(form) == parsed);

  fixture.prepare(kind, bytes);
  const bool is_file = kind == FileKind::file || kind == FileKind::lower_case_file;
  const std::string path = "C:\\" + kFileName;
  Directory read;
  const dialer::DirectoryRead result = dialer::read_directory(dos, path, read);
  if (is_file) {
    FUZZ_CHECK(result == (bytes.size() >= size_t(dialer::kDirectoryBytes)
                              ? dialer::DirectoryRead::Complete
                              : dialer::DirectoryRead::Incomplete));
    FUZZ_CHECK(read == parsed);
  } else {
    FUZZ_CHECK(result == dialer::DirectoryRead::Missing);
    FUZZ_CHECK(read == dialer::blank_directory());
  }
  FUZZ_CHECK(fixture.fm.errors.errors.empty());
  std::string now;
  if (is_file) {
    FUZZ_CHECK(fuzz::FileFixture::read_file(fixture.host_path(kind), now) && now == bytes);
  } else if (kind == FileKind::missing) {
    FUZZ_CHECK(!fixture.exists(kFileName));
  }

  if (open) {
    Directory opened;
    const bool opened_ok = dialer::open_directory(dos, path, opened);
    FUZZ_CHECK(opened_ok);
    FUZZ_CHECK(!fixture.exists(machine::temporary_name_for(kFileName)));
    if (kind == FileKind::directory) {
      FUZZ_CHECK(!fixture.fm.errors.errors.empty());
      FUZZ_CHECK(fixture.is_directory(kind));
    } else {
      FUZZ_CHECK(fixture.fm.errors.errors.empty());
      const std::string tail = bytes.size() > size_t(dialer::kDirectoryBytes)
                                   ? bytes.substr(dialer::kDirectoryBytes)
                                   : "";
      const FileKind where = kind == FileKind::missing ? FileKind::file : kind;
      FUZZ_CHECK(fuzz::FileFixture::read_file(fixture.host_path(where), now));
      FUZZ_CHECK(now == (is_file ? form + tail : blank));
      FUZZ_CHECK(opened == (is_file ? parsed : dialer::blank_directory()));
    }
  }

  DirectoryEditor editor(parsed);
  editor.start_page();
  check_editor(editor);
  edit(editor, in);
  const Directory left = editor.records("12-23-2026");
  FUZZ_CHECK(left.size() == size_t(dialer::kDirectoryEntries));
  FUZZ_CHECK(dialer::serialise_directory(left).size() == size_t(dialer::kDirectoryBytes));
  const std::vector<int16_t> list = editor.dial_list();
  FUZZ_CHECK(std::is_sorted(list.begin(), list.end()));
  FUZZ_CHECK(std::adjacent_find(list.begin(), list.end()) == list.end());
  for (int16_t n : list) {
    FUZZ_CHECK(n >= 1 && n <= dialer::kDirectoryEntries);
    FUZZ_CHECK(left[size_t(n - 1)].LastOn == "12-23-2026");
  }
  return 0;
}
