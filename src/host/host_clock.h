// The machine's clocks on the host: local time for the DOS clock and the
// real-time clock, CLOCK_MONOTONIC for every deadline.
#pragma once

#include "machine/clock.h"

namespace korvex::host {

class HostClock : public machine::Clock {
 public:
  machine::LocalTime local_time() override;
  int64_t monotonic_ms() override;
};

}  // namespace korvex::host
