// The unconnected line.
#include "machine/null_line.h"

namespace korvex::machine {

void NullLine::open(uint32_t, LineReceiver*) {}

// Answers at once whatever the wait limit, so a caller that waits before each send never stalls
// here.
bool NullLine::wait_transmitter(int) {
  return true;
}

void NullLine::send(uint8_t) {}

void NullLine::set_break(bool) {}

void NullLine::divert(LineReceiver*) {}

std::string NullLine::describe() {
  return why_;
}

}  // namespace korvex::machine
