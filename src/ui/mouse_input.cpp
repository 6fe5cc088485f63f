#include "ui/mouse_input.h"

#include <algorithm>
#include <cctype>

#include "ui/conversions.h"
#include "ui/key_input.h"

namespace korvex::ui {

namespace {
constexpr uint16_t kServiceReset = 0;
constexpr uint16_t kServiceButtons = 3;
constexpr uint16_t kServiceSpeedThreshold = 19;
constexpr uint8_t kIret = 0xCF;
constexpr int32_t kClickSettleMs = 500;
constexpr int kKeyBarRow = 25;
constexpr int kNumberScanColumns = 40;

// Which key a click on the function-key bar gives, by column.
struct KeyBarZone {
  int last_column;
  uint8_t scan;
};
constexpr KeyBarZone kKeyBarZones[] = {
    {10, kScanAltH}, {20, kScanF3}, {28, kScanF4},  {37, kScanF6},
    {46, kScanF7},   {55, kScanF8}, {64, kScanF10}, {80, kScanAltF},
};

uint8_t key_bar_scan(int column) {
  for (const KeyBarZone& zone : kKeyBarZones) {
    if (column <= zone.last_column) return zone.scan;
  }
  return kScanAltF;
}

char cell(UiContext& ui, int row, int column) {
  return char(ui.tb.screen_char_at(row, column, ui.screen.VideoSegment));
}

// The character in the cell, or the one inside a bracketed label when the
// click hit its opening or closing bracket.
char bracketed_char(UiContext& ui, int row, int column) {
  const char ch = cell(ui, row, column);
  if ((ch == '<' || ch == '(') && column < 80) return cell(ui, row, column + 1);
  if ((ch == '>' || ch == ')') && column > 1) return cell(ui, row, column - 1);
  return ch;
}

// The digits a numbered line begins with, leading spaces skipped.
std::string leading_digits(UiContext& ui, int row) {
  std::string digits;
  for (int column = 1; column <= kNumberScanColumns; ++column) {
    const char ch = cell(ui, row, column);
    if (ch == ' ') continue;
    if (ch < '0' || ch > '9') break;
    digits += ch;
  }
  return digits;
}

std::string working_area_key(UiContext& ui, int row, int column) {
  if (ui.PortOpen == 0) {
    return std::string(1, char(std::toupper(uint8_t(bracketed_char(ui, row, column)))));
  }
  const std::string digits = leading_digits(ui, row);
  uint32_t value32 = 0;
  int16_t number = 0;
  parse_number(ui.tb, digits, value32, number);
  if (number >= 1 && number <= ui.screen.TerminalRows - 1) return digits;
  return std::string(1, bracketed_char(ui, row, column));
}
}  // namespace

void init_mouse(UiContext& ui) {
  ui.MousePresent = 0;
  const machine::MouseDriver& driver = ui.machine().mouse;
  if (driver.interrupt_vector() == 0 || driver.vector_code_byte() == kIret) return;
  // A driver answers the reset with 255 in the low byte; nothing answers 0.
  auto call = [&ui](uint16_t service_number) {
    int16_t service = int16_t(service_number), second = 0, third = 0, fourth = 0;
    mouse_call(ui, service, second, third, fourth);
    return service;
  };
  if (call(kServiceReset) == 0) return;
  call(kServiceReset);
  call(kServiceSpeedThreshold);
  ui.MousePresent = -1;
}

void mouse_call(UiContext& ui, int16_t& service, int16_t& second, int16_t& third, int16_t& fourth) {
  const uint32_t result =
      ui.tb.pointer_query(uint16_t(service), uint16_t(second), uint16_t(third), uint16_t(fourth));
  service = int16_t(result & 0xFF);
  second = int16_t(result >> 8 & 0xFF);
  third = int16_t(result >> 16 & 0xFF);
  fourth = int16_t(result >> 24 & 0xFF);
}

void read_mouse(UiContext& ui, int& row, int& column, int& buttons) {
  if (!ui.has_mouse()) return;
  // The driver's state is only as fresh as the host input gathered into it.
  ui.machine().host.poll();
  int16_t service = kServiceButtons, second = 0, third = 0, fourth = 0;
  mouse_call(ui, service, second, third, fourth);
  buttons = second;
  row = third;
  column = fourth;
}

void move_pointer_to(UiContext& ui, int row, int column) {
  if (ui.has_mouse()) ui.tb.pointer_move(column, row);
}

void hide_pointer(UiContext& ui) {
  if (ui.has_mouse()) ui.tb.pointer_hide();
}

void show_pointer(UiContext& ui) {
  if (ui.has_mouse()) ui.tb.pointer_show((ui.screen.TextAttr & 0x70) / 16, ui.PortOpen);
}

Click mouse_to_key(UiContext& ui, std::string& key) {
  if (!ui.has_mouse()) return {};
  int row = 0, column = 0, buttons = 0;
  read_mouse(ui, row, column, buttons);
  if (buttons == 0) return {};
  column = std::clamp(column, 1, 80);
  const Click click{row, column, buttons};
  if (row < kKeyBarRow) {
    // The pointer is drawn into the cell under it; take it off before reading.
    hide_pointer(ui);
    key = working_area_key(ui, std::max(row, 1), column);
    if (buttons != 1) key = std::string(1, kEnter);
    delay_ms(ui, kClickSettleMs);
    show_pointer(ui);
    flush_input(ui);
  } else {
    key = extended_key(key_bar_scan(column));
    delay_ms(ui, kClickSettleMs);
    flush_input(ui);
  }
  return click;
}

void flush_input(UiContext& ui) {
  ui.machine().keyboard.flush();
  if (!ui.has_mouse()) return;
  for (;;) {
    int row = 0, column = 0, buttons = 0;
    read_mouse(ui, row, column, buttons);
    if (buttons == 0) return;
    ui.tb.idle();
  }
}

void delay_ms(UiContext& ui, int32_t milliseconds) {
  // Measured on the monotonic count so that a wait across midnight lasts as
  // long as any other.
  const int64_t target = ui.tb.monotonic_tenths() + milliseconds / 100;
  while (ui.tb.monotonic_tenths() <= target) {
    serve_waiting_key_events(ui);
    ui.tb.idle_until_tenths(target + 1);
  }
}

int probe_file(UiContext& ui, const std::string& name) {
  std::string upper = name;
  for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
  return ui.tb.file_find_first(ui.FindArea, upper);
}

std::string today_text(UiContext& ui) {
  std::string text(10, ' ');
  ui.tb.date_text(text);
  return text;
}

}  // namespace korvex::ui
