/*
 * Runs the protocol list through the common list picker on a cleared work area and turns the
 * answer into a protocol number.
 */
#include "transfer/protocol_menu.h"

#include "transfer/transfer_tables.h"
#include "ui/list_picker.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"

namespace korvex::transfer {

int choose_protocol(ui::UiContext& ui, const std::vector<std::string>& names, int current) {
  ui::SavedScreen saved = ui::save_screen(ui);
  ui::clear_work_area(ui);
  std::vector<std::string> titles{"", "SELECT FILE PROTOCOL", ""};
  int selection = current;
  int chosen = ui::pick_from_list(ui, titles, names, selection);
  // An answer outside 1-8, such as the picker's 0 for an empty list, becomes ASCII.
  if (chosen < 1 || chosen > kProtocolCount) chosen = kAsciiProtocol;
  if (chosen < kAsciiProtocol) ui.KeyBarLabels[9] = names[size_t(chosen)];
  ui::restore_screen(ui, saved);
  return chosen;
}

}  // namespace korvex::transfer
