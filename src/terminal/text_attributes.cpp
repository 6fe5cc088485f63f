/*
 * Works a list of SGR parameters into the PC text attribute, one after the other, each starting
 * from the result of the one before. In the attribute, bits 0-2 are the text colour, 0x08 is
 * bright, 0x70 the background and 0x80 blink. EscapeState is read and changed along the way, so
 * the order of the parameters matters.
 */
#include "terminal/text_attributes.h"

namespace korvex::terminal {

namespace {

uint8_t attribute_after(int p, uint8_t attr, const ui::ScreenState& s, int16_t& escape_state) {
  switch (p) {
    case 0:
      return s.NormalAttr;
    case 1:
      return attr | 0x08;
    case 2:
      escape_state = 1;
      // Drops bright and blink and keeps both colours. The state set here makes a later 8 in the
      // same list take the first branch below.
      return attr & 0x77;
    case 4:  // underline, shown as blue
      return (attr & 0xF8) | 0x01;
    case 5:
      return attr | 0x80;
    case 7:
      return s.ReverseAttr;
    case 8:  // concealed: invisible unless a sequence before asked otherwise
      if (escape_state == 1) {
        // Blink and bright stay, the background comes from the reverse attribute and the text
        // colour from the normal one.
        return (attr & 0x88) | (s.ReverseAttr & 0xF0) | (s.NormalAttr & 0x0F);
      }
      return 0;
    case 22:
      return attr & 0xF7;
    case 24:
      return attr & 0xFE;
    case 25:
      return attr & 0x8F;
    case 27:
      return (attr & 0x88) | s.NormalAttr;
    default:
      break;
  }
  // Replaces only the text colour: 0x9F with 34 keeps 0x98 and adds table entry 4.
  if (p >= 30 && p <= 37) return (attr & 0xF8) | kAnsiToPcColour[p - 30];
  if (p >= 40 && p <= 47) return (attr & 0x8F) | (kAnsiToPcColour[p - 40] << 4);
  return attr;
}

}  // namespace

void apply_attributes(drivers::Toolbox& tb, ui::ScreenState& screen,
                      std::span<const int16_t> params, int16_t& escape_state) {
  static constexpr int16_t kReset[1] = {0};
  // An empty list, as from ESC [ m, acts as a single 0 and resets the attribute.
  if (params.empty()) params = kReset;
  for (int16_t p : params) {
    // Cleared before the parameter is applied, so in the list 2, 31, 8 the 8 gives attribute 0.
    if (escape_state == 1 && p > 28) escape_state = 0;
    screen.TextAttr = attribute_after(p, screen.TextAttr, screen, escape_state);
    if (p == 5) tb.screen_set_blink(0);
  }
  tb.screen_set_blink(0);
}

}  // namespace korvex::terminal
