// The printer device: what the program prints goes out through it as bytes,
// one print job at a time (opened, written in order, closed). On this host a
// job goes to a file, to a spooler command, or nowhere; the host options
// choose.
//
// Every failure is reported to the run-time error trap with its number, as
// the DOS services report theirs, and the call returns false; a job that
// failed is over (its later writes and its close do nothing more).
#pragma once

#include <string>

#include "machine/run_time_errors.h"

namespace korvex::machine {

class Printer {
 public:
  virtual ~Printer() = default;

  virtual bool open_job() = 0;
  virtual bool write(const std::string& bytes) = 0;
  // Ends the job: everything written has reached the file or the spooler
  // when this returns true.
  virtual bool close_job() = 0;

  // Where failures are reported; none until the error trap is installed.
  void set_error_trap(RunTimeErrors* trap) { trap_ = trap; }

 protected:
  void fail(int error_number) {
    if (trap_ != nullptr) trap_->report(error_number);
  }

 private:
  RunTimeErrors* trap_ = nullptr;
};

// No printer attached: every job is refused with "device unavailable".
class NoPrinter : public Printer {
 public:
  bool open_job() override {
    fail(kDeviceUnavailable);
    return false;
  }
  bool write(const std::string&) override { return false; }
  bool close_job() override { return false; }
};

}  // namespace korvex::machine
