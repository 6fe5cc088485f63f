// The one line dsz ends with: what the transfer did, for the terminal to
// keep on its screen when the driver's own screen is gone.
//
//   Received REPORT.TXT (300000 bytes) in /home/me/down
//   Received 2 files: A.ZIP (100 bytes), B.TXT (20 bytes) in /home/me/down
//   Sent report.txt (300000 bytes)
//   Receive failed: rz: write error: No space left on device
#pragma once

#include <string>
#include <vector>

namespace korvex::dsz {

struct FileDone {
  std::string name;
  long long size = 0;
};

struct TransferEnd {
  bool send = false;
  bool ok = false;
  bool cancelled = false;
  std::vector<FileDone> files;
  std::string directory;  // where received files were stored
  std::string reason;     // why it failed, when known
};

std::string summary_line(const TransferEnd& end);

}  // namespace korvex::dsz
