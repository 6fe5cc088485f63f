// The manual the program ships: found through F1 when the start directory
// has none, and a text the viewer and a printer show as written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/main_loop.h"
#include "ui/key_input.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

std::string shipped_manual() {
  std::ifstream in(std::string(KORVEX_DATA_DIR) + "/VOXMURE.DOC", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Manual, IsCrLfTextOfAtMostEightyColumns) {
  const std::string text = shipped_manual();
  ASSERT_GT(text.size(), 10'000u);
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  size_t start = 0;
  int line = 1;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "line " << line;
    const std::string content = text.substr(start, end - start);
    EXPECT_LE(content.size(), 80u) << "line " << line;
    for (char ch : content)
      EXPECT_TRUE(ch >= 32 && ch < 127) << "line " << line << " has code " << int(uint8_t(ch));
    start = end + 2;
    ++line;
  }
}

TEST(Manual, F1ShowsTheShippedManualAndFindsInIt) {
  LoopRig rig;
  rig.s.features = &rig.s.no_features;
  rig.s.derived.StartDir = "C:\\WORK";
  rig.s.derived.ShippedDataDir = "C:\\SHARE\\KORVEX";
  rig.s.derived.TextChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .";
  rig.fm.dir.write_file("WORK/x", "");
  rig.fm.dir.write_file("SHARE/KORVEX/VOXMURE.DOC", shipped_manual());
  std::string first_row, found_rows;
  rig.fm.host.then(50, [&](machine::Machine&) { first_row = rig.row(1); });
  rig.fm.host.key("F", 20);
  rig.fm.host.type("17. error numbers");  // as the contents suggest
  rig.fm.host.key(std::string(1, ui::kEnter), 20);
  rig.fm.host.then(50, [&](machine::Machine&) {
    for (int r = 1; r <= 23; ++r) found_rows += rig.row(r) + "\n";
  });
  rig.fm.host.key(std::string(1, ui::kEsc), 20);
  rig.press(ext(ui::kScanF1));
  offline_pass(rig.s);
  EXPECT_EQ(first_row, "VOXMURE VOICE TERMINAL - USER'S MANUAL");
  // The heading itself, not its line in the contents of page 1.
  EXPECT_NE(found_rows.find("17. ERROR NUMBERS\n-----------------"), std::string::npos)
      << found_rows;
  EXPECT_TRUE(rig.fm.host.script_done());
}

}  // namespace
}  // namespace korvex::app
