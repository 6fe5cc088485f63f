/*
 * Opens a port on a fake serial line and reads the outcome from what that line recorded.
 */
#include "utilities/port_opening.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/fake_line.h"

namespace korvex::utilities {
namespace {

TEST(OpenPort, OpensMarksOpenThenRaisesDtrAndAfterItRts) {
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(0x2F8);
  // OUT1 (4) is set beforehand and expected in the writes after the 0: 0x0F is 1+2+4+8, 0x0D the
  // same without RTS (2).
  line.mcr = machine::kMcrOut1;
  drivers::SerialDriver driver(ports);
  int16_t PortOpen = 0;
  open_port(driver, PortOpen, 0x2F8, 19200, 3);
  EXPECT_EQ(PortOpen, -1);
  EXPECT_TRUE(line.is_open);
  EXPECT_EQ(line.baud, 19200u);
  EXPECT_EQ(driver.irq(), 3);
  // Open: 0, then DTR+RTS+OUT2; DTR on: DTR+OUT2; RTS on: DTR+RTS+OUT2.
  EXPECT_EQ(line.mcr_writes, (std::vector<uint8_t>{0x00, 0x0F, 0x0D, 0x0F}));
  EXPECT_EQ(driver.flow_held(), 0);
}

}  // namespace
}  // namespace korvex::utilities
