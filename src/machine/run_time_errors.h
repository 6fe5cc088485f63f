// Run-time errors: every layer reports its failures here, by number, and then
// carries on with its next step. The error trap of the user interface is the
// one receiver; it shows the error and waits for the user.
#pragma once

namespace korvex::machine {

// Error numbers, one per failure class (the classic BASIC numbering).
enum RunTimeError : int {
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

class RunTimeErrors {
 public:
  virtual ~RunTimeErrors() = default;
  // Shows the error and returns once the user has answered; never throws.
  virtual void report(int error_number) = 0;
};

}  // namespace korvex::machine
