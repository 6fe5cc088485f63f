/*
 * Runs the directory screen as a loop over a DirectoryEditor, which holds the state while the code
 * here draws it and feeds it input. Each cycle highlights the current entry, waits for a key, a
 * button or a pointer move, and applies one action; settle() then brings the position into range
 * and tells whether the whole page must be redrawn. phone_directory() wraps the loop: it resets
 * the session, reads the file, and on leaving saves the entries before it decides whether there is
 * anything to dial.
 */
#include "dialer/directory_screen.h"

#include <array>

#include "dialer/directory_editor.h"
#include "ui/conversions.h"
#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/seed_pool.h"
#include "ui/widgets.h"

namespace korvex::dialer {

namespace {

constexpr std::array<const char*, 4> kHeader = {
    "    Cursor/Mouse to entry.  Left click/Alt+enter to select for a dialing pass. ",
    "    Enter/Right click to start dialing those numbers. <Esc> exit. <PgDn> more. ",
    "   Over type the entry to change it!  Ctrl Enter-Click Both for Secure Connect!",
    "   |NAME                          |PHONE NUMBER        |PASSWORD    |LAST ON   ",
};
constexpr uint8_t kHeaderAttr = 0x1F;
constexpr uint8_t kEntryAttr = 0x2F;
constexpr uint8_t kHighlightAttr = 0x4F;
constexpr int kFirstEntryRow = 5;
// The entry text starts after the 4 characters of the entry number tag.
constexpr int kTagWidth = 4;
constexpr uint16_t kEditCursorShape = 0x0701;
constexpr int kPointerColumn = 40;
constexpr int kButtonSettleMs = 500;
constexpr int kToggleSettleMs = 300;
// The last row used: 4 header rows and 20 entry rows.
constexpr int kWorkingRows = 24;

constexpr char kCtrlEnter = 10;
constexpr uint8_t kScanAltEnter = 0x1C;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanLeft = 0x4B;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

enum class Leave { Stay, Dial, Esc };

// One thing the wait ended on.
struct Input {
  std::string key;
  int buttons = 0;
  int pointer_row = 0;  // with neither a key nor a button: the pointer moved there
};

class DirectoryScreen {
 public:
  DirectoryScreen(DialerContext& c, const Directory& stored)
      : c_(c), ui_(c.t.ui), editor_(stored) {}

  Leave run() {
    editor_.start_page();
    draw_page();
    for (;;) {
      const int before = editor_.current_entry();
      const Leave leave = edit_cycle();
      if (leave != Leave::Stay) return leave;
      // This must come before the next cycle, which uses the current entry as an index and to work
      // out its row.
      if (editor_.settle()) {
        draw_page();
      } else if (editor_.current_entry() != before) {
        // The page has not moved, so the entry just left still has its row and only loses its
        // highlight; the next cycle highlights the new one.
        draw_entry(before, kEntryAttr);
      }
    }
  }

  const DirectoryEditor& editor() const { return editor_; }

 private:
  // With page offset 20, entry 21 is on row 5 and entry 40 on row 24.
  int row_of(int entry) const { return kFirstEntryRow + entry - editor_.page_offset() - 1; }

  void draw_entry(int entry, uint8_t attr) {
    const std::string text = ui::number_tag(ui_.tb, int16_t(entry)) +
                             masked_line(editor_.line(entry)) + "|" + editor_.mark(entry);
    // The attribute holds the background in its high half and the foreground in its low half: 0x4F
    // gives 15 on 4.
    ui::write_at(ui_, row_of(entry), 1, attr & 0x0F, attr >> 4, text);
  }

  void draw_page() {
    for (int i = 1; i <= kPageLines; ++i) draw_entry(editor_.page_offset() + i, kEntryAttr);
  }

  // Step 1 to 3 of the edit cycle and the action of what came.
  Leave edit_cycle() {
    const int entry = editor_.current_entry();
    const int row = row_of(entry);
    draw_entry(entry, kHighlightAttr);
    // The cursor position counts from 0, unlike the rows and columns here: edit column 1 follows
    // the 4 tag characters and becomes column 4.
    ui_.tb.cursor_set(drivers::make_cursor(row - 1, editor_.edit_column() + kTagWidth - 1));
    ui_.tb.cursor_shape(kEditCursorShape);
    // The pointer is put back on the highlighted row before each wait, so that being found on
    // another row means it was moved since, and in which direction.
    ui::move_pointer_to(ui_, row, kPointerColumn);

    const Input in = wait_for_input(row);
    ui::feed_seed(ui_.seeds, ui_.tb);
    if (!in.key.empty()) return key_action(in.key);
    if (in.buttons != 0) return button_action(in.buttons);
    pointer_action(in.pointer_row > row);
    return Leave::Stay;
  }

  Input wait_for_input(int row) {
    for (;;) {
      // Started afresh on each round, and a key is taken before the mouse is read, so a key
      // arrives with no buttons set.
      Input in;
      in.key = ui::poll_key(ui_);
      if (!in.key.empty()) return in;
      if (ui_.has_mouse()) {
        int column = 0;
        in.pointer_row = row;
        ui::read_mouse(ui_, in.pointer_row, column, in.buttons);
        if (in.buttons != 0 || in.pointer_row != row) return in;
      }
      ui_.tb.idle();
    }
  }

  Leave button_action(int buttons) {
    // Time for the second button of a press of both.
    ui::delay_ms(ui_, kButtonSettleMs);
    int row = 0, column = 0, now = 0;
    ui::read_mouse(ui_, row, column, now);
    // Adding the second reading to the first catches both buttons even when they went down one
    // after the other: 1, then 2, gives 3.
    buttons |= now;
    if ((buttons & (kLeftButton | kRightButton)) == (kLeftButton | kRightButton)) {
      editor_.mark_for_dialling();
      return Leave::Dial;
    }
    toggle();
    return Leave::Stay;
  }

  void toggle() {
    editor_.toggle_mark();
    // A button still down at the next wait counts as a new press and would toggle the mark back;
    // the pause leaves time to let go.
    ui::delay_ms(ui_, kToggleSettleMs);
  }

  void pointer_action(bool below) {
    const int line = editor_.highlighted_line();
    if (below) {
      line == kPageLines ? editor_.page_down() : editor_.down();
    } else {
      // At the top line this goes back a whole page, unlike the Up key: from entry 21 at offset 20
      // the pointer leads to entry 1, while Up makes entry 20 the first of the new page.
      line == 1 ? editor_.page_up() : editor_.up();
    }
  }

  Leave key_action(const std::string& key) {
    // An extended key arrives as a zero byte followed by its scan code. The caller passes no empty
    // key, so key[0] can be read.
    if (key.size() >= 2 && key[0] == '\0') {
      extended_key_action(uint8_t(key[1]));
      return Leave::Stay;
    }
    switch (key[0]) {
      case ui::kEnter:
        // Sets the mark and does not toggle it, so the current entry is dialled even if it was
        // marked before, and the list cannot be empty after Enter.
        editor_.mark_for_dialling();
        return Leave::Dial;
      case kCtrlEnter:
        // With no chooser set, or when it returns false, the screen stays open and the marks are
        // unchanged.
        if (!c_.choose_secure_connect || !c_.choose_secure_connect()) return Leave::Stay;
        editor_.mark_for_secure_connect();
        return Leave::Dial;
      case ui::kEsc:
        return Leave::Esc;
      case ui::kBackspace:
        editor_.backspace();
        return Leave::Stay;
      default:
        editor_.type(key[0]);
        return Leave::Stay;
    }
  }

  void extended_key_action(uint8_t scan) {
    switch (scan) {
      case ui::kScanDown:
        editor_.down();
        break;
      case ui::kScanUp:
        editor_.up();
        break;
      case ui::kScanPgDn:
        editor_.page_down();
        break;
      case ui::kScanPgUp:
        editor_.page_up();
        break;
      case kScanRight:
        // Going past column 64 is left to settle(), which continues on the next entry.
        editor_.right();
        break;
      case kScanLeft:
        editor_.left();
        break;
      case kScanAltEnter:
        toggle();
        break;
      default:
        break;
    }
  }

  DialerContext& c_;
  ui::UiContext& ui_;
  DirectoryEditor editor_;
};

void draw_header(ui::UiContext& ui) {
  // Saved and put back, so that the header's colours do not carry over into later output.
  const uint8_t attr = ui.screen.TextAttr;
  ui.screen.TextAttr = kHeaderAttr;
  for (size_t i = 0; i < kHeader.size(); ++i) ui::show_centered(ui, kHeader[i], int(i) + 1);
  ui.screen.TextAttr = attr;
}

// The list and its count are cleared together so that they agree.
void clear_dial_list(DialerContext& c) {
  c.dial.DialList.clear();
  c.DialPending = 0;
}

}  // namespace

void phone_directory(DialerContext& c) {
  ui::UiContext& ui = c.t.ui;
  c.ActiveSampleRate = c.SampleRate;
  c.OnlineSession = 0;
  c.dial.DialPass = 0;
  c.HungUp = 0;
  clear_dial_list(c);
  c.dial.DialListed = 0;
  ui.screen.TerminalRows = kWorkingRows;

  ui::clear_work_area(ui);
  ui::hide_pointer(ui);
  draw_header(ui);
  machine::Dos& dos = ui.machine().dos;
  Directory stored;
  // The dial list is already empty at this point, so a file that cannot be read leaves nothing
  // pending.
  if (!open_directory(dos, c.DirectoryPath, stored)) return;

  DirectoryScreen screen(c, stored);
  const Leave leave = screen.run();

  // Done before the test for Esc, so edits are saved on that way out too, and marked entries get
  // today's date even though they are not dialled.
  const Directory records = screen.editor().records(ui::today_text(ui));
  write_directory(dos, c.DirectoryPath, records);
  c.dial.Entries = records;
  const std::vector<int16_t> list = screen.editor().dial_list();
  if (leave == Leave::Esc || list.empty()) return;
  c.dial.DialList = list;
  c.DialPending = int16_t(list.size());
  c.dial.DialListed = c.DialPending;
}

}  // namespace korvex::dialer
