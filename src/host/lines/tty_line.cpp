/*
 * Runs a serial device through termios and the modem-line ioctls. start() configures the device
 * before attaching it, and sets DTR and RTS only afterwards, because apply_modem_control() works
 * on the attached descriptor. Whether the device has modem lines is probed at opening and kept in
 * no_modem_lines_, which governs line control, the reported status and whether watch_ runs.
 */
#include "host/lines/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvex::host {

namespace {

struct Rate {
  uint32_t bits;
  speed_t speed;
};

constexpr Rate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

// The comparison is strict, so a tie goes to the earlier, lower rate: 122 lies 12 from both 110
// and 134 and gives 110. 23040 is 3840 from 19200 and 15360 from 38400, so it gives 19200.
const Rate& nearest_rate(uint32_t baud) {
  const Rate* best = &kRates[0];
  for (const Rate& r : kRates)
    if (std::labs(long(r.bits) - long(baud)) < std::labs(long(best->bits) - long(baud))) best = &r;
  return *best;
}

}  // namespace

uint32_t tty_standard_rate(uint32_t baud) {
  return nearest_rate(baud).bits;
}

TtyLine::TtyLine(std::string device) : device_(std::move(device)) {
  set_status(device_);
}

TtyLine::~TtyLine() {
  close();
}

void TtyLine::start(uint32_t baud) {
  // O_NONBLOCK: opening does not wait for a carrier, and reads and writes
  // never hold up the reader thread.
  int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    set_status(device_ + ": " + error_text(errno));
    return;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    set_status(device_ + ": not a serial device (" + error_text(errno) + ")");
    ::close(fd);
    return;
  }
  cfmakeraw(&tio);
  // The size field is several bits wide and has to be cleared before CS8 is put in.
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL stays on: DCD is read with TIOCMGET all the same, and without it
  // the kernel hangs the descriptor up for good at every lost carrier.
  tio.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
  // cfmakeraw() clears IXON but leaves the other two alone.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const Rate& rate = nearest_rate(baud);
  cfsetispeed(&tio, rate.speed);
  cfsetospeed(&tio, rate.speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    set_status(device_ + ": cannot set the line (" + error_text(errno) + ")");
    ::close(fd);
    return;
  }
  // Discards what was queued in either direction before the new settings applied.
  tcflush(fd, TCIOFLUSH);
  int lines = 0;
  // The probe has to come before the status text, apply_modem_control() and the watch, which all
  // depend on its result.
  no_modem_lines_ = ioctl(fd, TIOCMGET, &lines) != 0;
  attach(fd, false);
  set_status(device_ + " at " + std::to_string(rate.bits) +
             (no_modem_lines_ ? " (no modem lines)" : ""));
  // Passing the complement as the old value makes every bit count as changed, so both lines are
  // set outright. With 0x03 the old value is 0xFC and the difference 0xFF.
  apply_modem_control(uint8_t(~mcr()), mcr());
  if (!no_modem_lines_) watch_.start(ModemLineWatch::device_of(fd));
}

void TtyLine::stop() {
  watch_.stop();
}

void TtyLine::on_data_end(int error) {
  watch_.stop();
  detach();
  set_status(device_ + ": " + (error ? error_text(error) : std::string("hung up")));
}

void TtyLine::apply_modem_control(uint8_t old_mcr, uint8_t new_mcr) {
  int fd = data_fd();
  if (fd < 0 || no_modem_lines_) return;
  auto apply = [&](uint8_t bit, int line) {
    // An unchanged bit costs no ioctl and leaves its line alone.
    if ((old_mcr ^ new_mcr) & bit) ioctl(fd, (new_mcr & bit) ? TIOCMBIS : TIOCMBIC, &line);
  };
  apply(machine::kMcrDtr, TIOCM_DTR);
  apply(machine::kMcrRts, TIOCM_RTS);
}

uint8_t TtyLine::modem_status() {
  std::lock_guard guard(lock());
  int fd = data_fd();
  if (fd < 0) return 0;
  if (no_modem_lines_) return machine::kMsrCts | machine::kMsrDsr | machine::kMsrDcd;
  int lines = 0;
  // A device that can no longer be asked, such as an unplugged adapter, shows all lines low.
  if (ioctl(fd, TIOCMGET, &lines) != 0) return 0;
  uint8_t msr = 0;
  if (lines & TIOCM_CTS) msr |= machine::kMsrCts;
  if (lines & TIOCM_DSR) msr |= machine::kMsrDsr;
  if (lines & TIOCM_RI) msr |= machine::kMsrRing;
  if (lines & TIOCM_CD) msr |= machine::kMsrDcd;
  return msr;
}

void TtyLine::set_break(bool on) {
  std::lock_guard guard(lock());
  // The break lasts until it is switched off with a second call; the driver does not time it.
  if (int fd = data_fd(); fd >= 0) ioctl(fd, on ? TIOCSBRK : TIOCCBRK);
}

}  // namespace korvex::host
