// The printer on this host, as the host options wire it (printer_wiring.h):
// a file that every print job is appended to, a spooler command run once per
// job with the job on its standard input, or nothing.
//
// A command runs without a shell, in its own process group, with standard
// output and error on /dev/null so that it cannot write over the screen.
// A command that takes no input for kStallMs, or has not ended kStallMs
// after its input was closed, is killed; a file (a FIFO, a device) that
// takes nothing for kStallMs fails the job. Failures, reported to the error
// trap: 68 (device unavailable) for no printer or a command that cannot be
// started, 57 (device I/O error) for a command that stops reading, fails or
// hangs, and for a file the number of what went wrong (61 disk full, 70
// permission denied, 76 path not found, else 57).
#pragma once

#include <sys/types.h>

#include <string>

#include "host/printer_wiring.h"
#include "machine/printer.h"

namespace korvex::host {

class HostPrinter : public machine::Printer {
 public:
  static constexpr int kStallMs = 30'000;

  // `auto` is resolved here, on the PATH of the environment.
  explicit HostPrinter(const PrinterWiring& wiring);
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  bool open_job() override;
  bool write(const std::string& bytes) override;
  bool close_job() override;

  const PrinterWiring& wiring() const { return wiring_; }

 private:
  // Ends the job after a failure: reports it, kills a command.
  bool failed(int error_number);
  void end_child(bool kill_it);

  PrinterWiring wiring_;
  int fd_ = -1;     // the file, or our end of the command's input
  pid_t pid_ = -1;  // the command while a job runs
  int status_ = 0;  // the command's wait status once it ended
};

}  // namespace korvex::host
