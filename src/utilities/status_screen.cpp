// The status screen of the start-up.
#include "utilities/status_screen.h"

#include <cctype>

#include "ui/mouse_input.h"
#include "ui/widgets.h"

namespace korvex::utilities {
namespace {

constexpr uint8_t kCyanAttr = 0x3F;  // white on cyan
constexpr uint8_t kBlueAttr = 0x1F;  // white on blue
constexpr int kFrameForeground = 10;
constexpr int kFrameBackground = 3;
constexpr size_t kLineTextWidth = 76;

}  // namespace

void show_status_screen(ui::UiContext& ui, const StatusTexts& texts) {
  ui::ScreenState& s = ui.screen;
  s.TextAttr = kCyanAttr;
  s.CursorPos =
      ui.tb.screen_put_char(0, 24, s.TextAttr, 12, s.VideoSegment, s.CursorPos, s.CompatibleVideo);
  ui.tb.cursor_shape(0x1000);

  s.TextAttr = kBlueAttr;
  ui::show_centered(ui, "VOXMURE VOICE TERMINAL MODULE v 1.00", 2);
  ui::show_centered(ui, "", 3);
  ui::draw_frame(ui, 1, 1, 4, 80, kFrameForeground, kFrameBackground);

  s.TextAttr = kCyanAttr;
  std::string label = texts.label;
  for (char& ch : label) ch = char(std::toupper(uint8_t(ch)));
  const std::string click = ui.has_mouse() ? " OR Click Here [   ]" : "";
  ui::show_centered(ui, "--- " + label + ". CURRENT SETTINGS ---", 5);
  ui::show_centered(ui, "FULL DUPLEX, 8,N,1 HIGH BIT ON", 7);
  ui::show_centered(ui,
                    "PORT ADDRESS-" + texts.port_address_text + ", IRQ " + texts.irq_text +
                        ", Baud = " + texts.baud_text,
                    9);
  ui::show_centered(ui, "Modem Init String: " + texts.init_text, 11);
  ui::show_centered(ui,
                    texts.driver_name.empty()
                        ? std::string("ASCII Files Transfers Only. DSZ or GSZ Not Found!")
                        : texts.driver_name + "Downloads will be saved in " + texts.download_path,
                    13);
  ui::show_centered(ui, "PRESS <ESC>  " + click + "         For Comm Set Up.", kStatusSetUpRow);
  ui::show_centered(ui, "PRESS <ENTER>" + click + "  To Run SECURE Terminal.", kStatusEnterRow);
  ui::show_centered(ui, "PRESS <F10>  " + click + "         To Quit Program.", kStatusQuitRow);
  if (!texts.notice.empty()) ui::show_centered(ui, texts.notice, kStatusNoticeRow);

  s.TextAttr = kBlueAttr;
  // Inside the frame drawn over the row's ends below.
  ui::show_centered(ui, texts.line_text.substr(0, kLineTextWidth), 23);
  ui::show_centered(ui, "", 24);
  ui::draw_frame(ui, 22, 1, 25, 80, kFrameForeground, kFrameBackground);

  ui::show_pointer(ui);
  s.TextAttr = 7;
}

}  // namespace korvex::utilities
