// The document viewer on whatever a document holds, driven by a script of
// keys from the input: the first byte counts the keys, each key byte picks
// PgDn, PgUp, Enter, q, i, P (and the key ending its pause), or F with a
// search text; the rest is the document. Esc keys end every script.
// Beyond not crashing or hanging:
// - the viewer ends and puts the screen back as it was;
// - it reports no error and leaves the document as it was;
// - every print is three empty lines, the document's lines, a footer after
//   every 60 of them and a form feed, so it begins and ends as that.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"
#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "ui/key_input.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"
#include "ui/ui_context.h"
#include "utilities/document_viewer.h"

namespace {

using namespace korvex;

std::string printable_chars() {
  std::string chars;
  for (int c = 32; c < 127; ++c) chars += char(c);
  return chars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One machine for all inputs (its temporary directory is the costly
  // part), started afresh for each.
  static fuzz::FileFixture fixture("VOXMURE.DOC");
  fixture.restart_machine();
  fakes::FakeMachine& fm = fixture.fm;
  fm.printer.jobs.clear();
  drivers::Toolbox tb(fm.machine);
  ui::ScreenState screen;
  int16_t port_open = 0;
  ui::SeedRecord seeds;
  ui::UiContext ui(tb, screen, port_open, seeds);
  fuzz::FuzzInput in(data, size);

  const int keys = in.byte() % 24;
  for (int k = 0; k < keys; ++k) {
    const uint8_t pick = in.byte();
    switch (pick % 8) {
      case 0:
        fm.host.key(ui::extended_key(ui::kScanPgDn));
        break;
      case 1:
        fm.host.key(ui::extended_key(ui::kScanPgUp));
        break;
      case 2:
        fm.host.key(std::string(1, ui::kEnter));
        break;
      case 3:
        fm.host.key("q");
        break;
      case 4:
        fm.host.key("i");
        break;
      case 5:
        fm.host.key("P");
        fm.host.key("x");  // ends "Get Printer Ready!"
        break;
      default: {
        fm.host.key("F");
        for (char ch : in.take(pick % 5)) fm.host.key(std::string(1, ch));
        fm.host.key(std::string(1, ui::kEnter));
      }
    }
  }
  for (int k = 0; k < 3; ++k) fm.host.key(std::string(1, ui::kEsc));
  const std::string document = in.rest();
  fixture.prepare(fuzz::FileKind::file, document);

  const std::string before(reinterpret_cast<const char*>(fm.machine.video.page()), 3840);
  const std::string chars = printable_chars();
  utilities::ViewerContext c{ui, "C:\\VOXMURE.DOC", "C:", chars, 40};
  utilities::view_document(c);

  FUZZ_CHECK(std::string(reinterpret_cast<const char*>(fm.machine.video.page()), 3840) == before);
  FUZZ_CHECK(fm.errors.errors.empty());
  FUZZ_CHECK(fm.dir.read_file("VOXMURE.DOC") == document);
  for (const std::string& job : fm.printer.jobs) {
    FUZZ_CHECK(job.compare(0, 6, "\r\n\r\n\r\n") == 0);
    FUZZ_CHECK(job.size() >= 9 && job.compare(job.size() - 3, 3, "\f\r\n") == 0);
  }
  return 0;
}
