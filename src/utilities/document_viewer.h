// The document viewer: a text file (the manual) shown a page of 23 lines at
// a time over the terminal screen, paged forwards and backwards, searched
// for a text, and printed whole on the printer. The screen is put back when
// it ends.
//
// Going back works through a table of the pages' starting positions, filled
// as pages are shown and as a search passes them. The table grows with the
// document up to kMaxPages pages; a longer document is shown and searched
// up to the end of that page, which then counts as its last.
//
// Lines are shown as terminal output, wrapping at column 80; a bell or a
// backspace in a line (binary junk) shows as a dot.
//
// Printing sends three empty lines, every line of the document followed by
// CR LF, after every 60th line a footer (an empty line, 30 spaces, "Page "
// and the page number, CR LF twice, four empty lines) and at the end a form
// feed and CR LF. A printer that fails is reported by the error trap and the
// print ends there: the rest would fail the same way.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_context.h"

namespace korvex::utilities {

inline constexpr int kPageLines = 23;
inline constexpr int kPrintPageLines = 60;
inline constexpr int64_t kMaxPages = 100'000;

struct ViewerContext {
  ui::UiContext& ui;
  // The document as a DOS path.
  std::string document;
  // Named in the message when the document is missing.
  std::string start_dir;
  // What the search field accepts.
  const std::string& TextChars;
  // The longest document shown, in pages.
  int64_t max_pages = kMaxPages;
};

void view_document(ViewerContext& c);

}  // namespace korvex::utilities
