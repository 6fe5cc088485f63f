// The serial lines behind the machine's UARTs.
//
// A line is what the UART at one base address is wired to: the built-in
// virtual modem, a host serial device, a TCP link, a pseudo-terminal, or
// nothing at all. The serial driver sees only this interface. Received bytes
// arrive on the line's own reader thread, which plays the part of the UART's
// receive interrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::machine {

// Modem control register bits (what the UART drives).
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;

// Modem status register bits (what the UART reads).
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRing = 0x40;
constexpr uint8_t kMsrDcd = 0x80;

// Where a line delivers the bytes it receives. Called on the line's reader
// thread, never on the program's.
//
// A host line never loses a byte to a full receiver: it takes from its
// source (a descriptor, a call) no more than room() says, and leaves the rest
// where it is (in the kernel's buffers, or at the far end, held back by TCP).
// A receiver that answers room() with 0 calls the line's receiver_ready()
// once it can take bytes again.
class LineReceiver {
 public:
  virtual ~LineReceiver() = default;
  virtual void receive(const uint8_t* bytes, size_t count) = 0;
  // How many bytes receive() would store now.
  virtual size_t room() { return kUnlimitedRoom; }
  // The line's modem status changed (DCD, RI): a program asleep waiting for
  // it wakes.
  virtual void status_changed() {}

  static constexpr size_t kUnlimitedRoom = ~size_t(0);
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Starts the line at the speed (bit/s; 8 data bits, no parity, one stop
  // bit) and delivers received bytes to the receiver from then on. A line
  // that cannot open behaves as a port that never receives; describe() then
  // says why.
  virtual void open(uint32_t baud, LineReceiver* receiver) = 0;
  // Stops delivering; the device or connection is released.
  virtual void close() = 0;

  // Waits at most max_wait_us for the transmitter to take one more byte.
  virtual bool wait_transmitter(int max_wait_us) = 0;
  // Sends one byte; only after wait_transmitter said yes.
  virtual void send(uint8_t byte) = 0;
  // Sends as many of the bytes as the transmitter takes without waiting
  // (at least the first, after wait_transmitter said yes); how many. A line
  // whose device takes a block at once sends it in one piece.
  virtual size_t send_block(const uint8_t* bytes, size_t count) {
    if (count == 0) return 0;
    send(bytes[0]);
    return 1;
  }

  // The modem control lines (kMcr* bits) as found, and setting them.
  virtual uint8_t modem_control() = 0;
  virtual void set_modem_control(uint8_t mcr) = 0;
  // The modem status lines (kMsr* bits).
  virtual uint8_t modem_status() = 0;
  // Holds the line in the break state while on.
  virtual void set_break(bool on) = 0;

  // The receiver has room again after its room() said 0; any thread may call
  // it. A line that held bytes back reads on.
  virtual void receiver_ready() {}

  // Hands the received bytes to another receiver (a child program using the
  // line), or back to the one given at open with nullptr.
  virtual void divert(LineReceiver* receiver) = 0;

  // What the line is, for the user: "virtual modem", "/dev/ttyUSB0: no such
  // device", "pty /dev/pts/4".
  virtual std::string describe() = 0;
};

// The lines of the machine by UART base address (0x3F8, 0x2F8, ...). An
// address with nothing configured gives a line that never receives.
class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  virtual SerialLine& line_at(uint16_t base) = 0;
};

}  // namespace korvex::machine
