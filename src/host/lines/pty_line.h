// A pseudo-terminal for other programs: the line is the master side, and
// describe() names the slave ("pty /dev/pts/4") for a program to open. DCD,
// DSR and CTS are high while some program holds the slave open.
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
  void on_data_end(int error) override;
  void on_parked_tick() override;
  // How soon a program opening the slave raises DCD. The master reports
  // only the hang-up, not a new opener, so the parked master is looked at
  // again this often.
  int parked_poll_ms() override { return 100; }

 private:
  std::string slave_;
};

}  // namespace korvex::host
