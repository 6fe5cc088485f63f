// The terminal's line on a loopback TCP connection, opened, with the peer's
// descriptor to play the other end; closed again at the end.
#pragma once

#include <unistd.h>

#include "host/lines/tcp_line.h"
#include "unit/host/lines/line_test_support.h"

namespace korvex::host {

struct LoopbackLine {
  testing::LoopbackListener listener;
  TcpLine line{"127.0.0.1", listener.port};
  testing::Collector terminal;
  int peer = -1;
  LoopbackLine() {
    line.open(115200, &terminal);
    peer = listener.accept_one();
  }
  ~LoopbackLine() {
    line.close();
    if (peer >= 0) ::close(peer);
  }
  LoopbackLine(const LoopbackLine&) = delete;
  LoopbackLine& operator=(const LoopbackLine&) = delete;
};

}  // namespace korvex::host
