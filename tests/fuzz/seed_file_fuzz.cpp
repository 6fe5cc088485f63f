// The reader of SEEDS.SEC, the seed pool, on whatever a file of that name
// holds (or a lower-case name, or no file, or a directory in its place).
// Beyond not crashing:
// - a file is always taken, as its first 134 bytes padded with zeros, and
//   the pool written out is those bytes again;
// - no file leaves the pool as it was;
// - reading reports no error and changes or creates no file;
// - whatever index the file held, the next keystroke lands in a slot of the
//   pool and changes nothing else but the index and the full mark;
// - a pool saved is read back the same (a directory in the way is refused
//   with a reported error).
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/seed_file.h"
#include "drivers/screen_toolbox.h"
#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "ui/seed_pool.h"

namespace {

using namespace korvex;
using fuzz::FileKind;
using ui::SeedRecord;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FileFixture fixture(app::kSeedFileName);
  machine::Dos& dos = fixture.fm.dos;
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.byte();
  const FileKind kind = fuzz::file_kind(choice);
  const bool save = (choice & 4) != 0;
  const int16_t probe_slot = int16_t(in.byte() | in.byte() << 8);
  const std::string bytes = in.rest();

  std::string form = bytes.substr(0, SeedRecord::kBytes);
  form.resize(SeedRecord::kBytes, '\0');

  fixture.prepare(kind, bytes);
  SeedRecord seeds;
  seeds.words.fill(0x5A5A);
  const SeedRecord before = seeds;
  const bool loaded = app::load_seed_file(dos, seeds);
  const bool is_file = kind == FileKind::file || kind == FileKind::lower_case_file;
  // An empty file is what a save cut short leaves behind: it counts as none.
  FUZZ_CHECK(loaded == (is_file && !bytes.empty()));
  if (loaded) {
    FUZZ_CHECK(seeds.serialise() == form);
    FUZZ_CHECK(SeedRecord::parse(form).words == seeds.words);
  } else {
    FUZZ_CHECK(seeds.words == before.words);
  }
  FUZZ_CHECK(fixture.fm.errors.errors.empty());
  std::string now;
  if (is_file) {
    FUZZ_CHECK(fuzz::FileFixture::read_file(fixture.host_path(kind), now) && now == bytes);
  } else if (kind == FileKind::missing) {
    FUZZ_CHECK(!fixture.exists(app::kSeedFileName));
  } else {
    FUZZ_CHECK(fixture.is_directory(kind));
  }

  const bool slot = probe_slot >= SeedRecord::kFirstSlot && probe_slot <= SeedRecord::kLastSlot;
  FUZZ_CHECK(seeds.SeedPool(probe_slot) == (slot ? seeds.words[size_t(probe_slot)] : 0));
  SeedRecord probed = seeds;
  probed.set_SeedPool(probe_slot, 77);
  for (int i = 0; i < SeedRecord::kWords; ++i) {
    FUZZ_CHECK(probed.words[size_t(i)] == (slot && i == probe_slot ? 77 : seeds.words[size_t(i)]));
  }

  SeedRecord fed = seeds;
  drivers::Toolbox tb(fixture.fm.machine);
  ui::feed_seed(fed, tb);
  const int index = fed.PoolIndex();
  FUZZ_CHECK(index >= SeedRecord::kFirstSlot && index <= SeedRecord::kLastSlot);
  const int old_index = seeds.PoolIndex();
  if (old_index >= 0 && old_index < SeedRecord::kLastSlot) {
    FUZZ_CHECK(index == old_index + 1 && fed.PoolFull() == seeds.PoolFull());
  } else {
    FUZZ_CHECK(index == SeedRecord::kFirstSlot && fed.PoolFull() == -1);
  }
  FUZZ_CHECK(fed.SeedPool(index) == int16_t(tb.PollCounter));
  for (int i = 0; i < 65; ++i) {
    if (i != index) FUZZ_CHECK(fed.words[size_t(i)] == seeds.words[size_t(i)]);
  }

  if (!save) return 0;
  const bool saved = app::save_seed_file(dos, fed);
  if (kind == FileKind::directory) {
    FUZZ_CHECK(!saved && !fixture.fm.errors.errors.empty());
    return 0;
  }
  FUZZ_CHECK(saved);
  SeedRecord again = before;
  FUZZ_CHECK(app::load_seed_file(dos, again));
  FUZZ_CHECK(again.words == fed.words);
  FUZZ_CHECK(fixture.fm.errors.errors.empty());
  return 0;
}
