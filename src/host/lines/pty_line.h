// A pseudo-terminal for other programs: the line is the master side, and
// describe() names the slave ("pty /dev/pts/4") for a program to open. DCD,
// DSR and CTS are high while some program holds the slave open.
//
// The pseudo-terminal for the next opening is made in advance (when the
// line is made, and again when it closes), so that its name can be told
// before the port opens: a program may open the slave early, and what it
// writes waits there. Closing the line ends its pseudo-terminal, which a
// program holding the slave sees as a hang-up.
//
// The master reports when the last program lets go of the slave, but not
// when one opens it. Opening is seen through inotify on the slave's device
// node, so a line waiting for its program sleeps until it comes. (Where
// inotify is not to be had, the waiting line looks again ten times a
// second.)
#pragma once

#include <string>

#include "host/lines/fd_line.h"

namespace korvex::host {

class PtyLine : public FdLine {
 public:
  PtyLine();
  ~PtyLine() override;

  // The slave's path while the line is open, else empty.
  std::string slave_path();

 protected:
  void start(uint32_t baud) override;
  void stop() override;
  void on_data_end(int error) override;
  int watch_fd() override;
  void on_watch_ready() override;
  int parked_poll_ms() override { return opened_ < 0 ? 100 : -1; }
  void on_parked_tick() override;

 private:
  // The slave was opened or closed: look at the master again.
  void look_again();

  // Makes the next pseudo-terminal (next_, next_slave_), or says why not.
  void prepare_next();

  std::string slave_;
  int opened_ = -1;  // inotify on the slave, or -1
  int next_ = -1;    // the master made for the next opening, or -1
  std::string next_slave_;
};

}  // namespace korvex::host
