/*
 * Computes clock registers from a given LocalTime, with 0 for registers it does not supply.
 */
#include "machine/clock.h"

namespace korvex::machine {

namespace {
// Packs the two lowest decimal digits into nibbles: 59 becomes 0x59.
uint8_t bcd(int value) {
  return uint8_t((value / 10 % 10) << 4 | value % 10);
}
}  // namespace

uint8_t cmos_register(const LocalTime& time, uint8_t reg) {
  switch (reg) {
    case 0:
      return bcd(time.second);
    case 2:
      return bcd(time.minute);
    case 4:
      return bcd(time.hour);
    case 6:
      // The register counts Sunday as 1, LocalTime as 0.
      return bcd(time.weekday + 1);
    case 7:
      return bcd(time.day);
    case 8:
      return bcd(time.month);
    case 9:
      return bcd(time.year % 100);
    case 0x32:
      return bcd(time.year / 100);
    default:
      return 0;
  }
}

}  // namespace korvex::machine
