// The lettered menu in a framed box.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_context.h"

namespace korvex::ui {

// Shows the titles (titles[1] onwards up to the first empty one) and the
// items (items[1] onwards up to the first empty one), each line lettered
// A, B, C..., and returns the 1-based index of the chosen item in the whole
// list; `selection` is the item highlighted first and receives the choice.
// Keys: Up and Down (wrapping within the page), Enter, a line's letter
// (chooses at once), Esc (chooses the last item, the menus' quit entry).
// With a mouse the highlight follows the pointer while it rests on a line,
// a click on a line chooses it, and a click elsewhere the highlighted line.
// The titles are emptied after a choice but not after Esc. An empty list
// returns 0 at once.
//
// Lists longer than a page: a page holds 19 lines (fewer when many titles
// leave less room). When the rest of the list does not fit, the page shows
// 18 items and, as its last line, "S. MORE"; choosing that line (Enter, its
// letter or a click) shows the next page. PgDn also shows the next page and
// PgUp the previous one; Up on the first line of a later page goes back to
// the previous page with its last item highlighted. So every item can be
// reached, and the index returned always counts from the start of the list.
int pick_from_list(UiContext& ui, std::vector<std::string>& titles,
                   const std::vector<std::string>& items, int& selection);

}  // namespace korvex::ui
