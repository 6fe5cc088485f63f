// The reader of KORVEX.DEF, the configuration record, on whatever a file of
// that name holds (or a lower-case name, or no file, or a directory in its
// place). Beyond not crashing:
// - a file is taken exactly when it is 135 bytes long, and then its record
//   written out is the file again, byte for byte;
// - anything else leaves the record as it was;
// - reading reports no error, and changes or creates no file;
// - any bytes parse to a record whose file form is those bytes, cut or
//   padded with zeros to 135, and a record saved is read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/config_record.h"
#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "machine/whole_file.h"

namespace {

using namespace korvex;
using app::ConfigRecord;
using fuzz::FileKind;

bool same_record(const ConfigRecord& a, const ConfigRecord& b) {
  return a.PortBase == b.PortBase && a.BaudRate == b.BaudRate && a.DialMode == b.DialMode &&
         a.InitString == b.InitString && a.PortIrq == b.PortIrq && a.DownloadDir == b.DownloadDir &&
         a.SoundBase == b.SoundBase && a.PlayVolume == b.PlayVolume && a.SampleRate == b.SampleRate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FileFixture fixture(app::kConfigFileName);
  machine::Dos& dos = fixture.fm.dos;
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.byte();
  const FileKind kind = fuzz::file_kind(choice);
  const bool save = (choice & 4) != 0;
  const std::string bytes = in.rest();

  std::string form = bytes.substr(0, ConfigRecord::kBytes);
  form.resize(ConfigRecord::kBytes, '\0');
  const ConfigRecord parsed = ConfigRecord::parse(bytes);
  FUZZ_CHECK(parsed.serialise() == form);
  FUZZ_CHECK(same_record(ConfigRecord::parse(form), parsed));

  fixture.prepare(kind, bytes);
  ConfigRecord config = app::default_config("C:\\UNTOUCHED");
  const ConfigRecord before = config;
  const bool loaded = app::load_config(dos, config);
  const bool is_file = kind == FileKind::file || kind == FileKind::lower_case_file;
  FUZZ_CHECK(loaded == (is_file && bytes.size() == size_t(ConfigRecord::kBytes)));
  if (loaded) {
    FUZZ_CHECK(config.serialise() == bytes);
    FUZZ_CHECK(same_record(config, parsed));
  } else {
    FUZZ_CHECK(same_record(config, before));
  }
  FUZZ_CHECK(fixture.fm.errors.errors.empty());
  std::string now;
  if (is_file) {
    FUZZ_CHECK(fuzz::FileFixture::read_file(fixture.host_path(kind), now) && now == bytes);
  } else if (kind == FileKind::missing) {
    FUZZ_CHECK(!fixture.exists(app::kConfigFileName));
  } else {
    FUZZ_CHECK(fixture.is_directory(kind));
  }

  if (!save || kind == FileKind::directory) return 0;
  FUZZ_CHECK(app::save_config(dos, parsed));
  ConfigRecord again = before;
  FUZZ_CHECK(app::load_config(dos, again));
  FUZZ_CHECK(same_record(again, parsed));
  FUZZ_CHECK(!fixture.exists(machine::temporary_name_for(app::kConfigFileName)));
  FUZZ_CHECK(fixture.fm.errors.errors.empty());
  return 0;
}
