// A printer that keeps every job's bytes, and can be told to fail.
#pragma once

#include <string>
#include <vector>

#include "machine/printer.h"

namespace korvex::fakes {

class FakePrinter : public machine::Printer {
 public:
  bool open_job() override {
    if (absent) {
      fail(machine::kDeviceUnavailable);
      return false;
    }
    jobs.emplace_back();
    open = true;
    return true;
  }
  bool write(const std::string& bytes) override {
    if (!open) return false;
    if (fail_after_writes >= 0 && writes >= fail_after_writes) {
      open = false;
      fail(machine::kDeviceIoError);
      return false;
    }
    ++writes;
    jobs.back() += bytes;
    return true;
  }
  bool close_job() override {
    const bool was_open = open;
    open = false;
    if (was_open) ++closed;
    return was_open;
  }

  bool absent = false;
  int fail_after_writes = -1;  // the write after this many fails; -1 never
  std::vector<std::string> jobs;
  int writes = 0;
  int closed = 0;
  bool open = false;
};

}  // namespace korvex::fakes
