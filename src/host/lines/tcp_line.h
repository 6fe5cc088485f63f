// A raw null-modem link to another program over TCP: `tcp:HOST:PORT` calls
// out when the line opens, `listen:[ADDR:]PORT` takes one caller at a time
// (a second caller while one is connected is turned away). Bytes pass
// unchanged both ways, all 8 bits, no telnet. DCD, DSR and CTS are high while
// connected. A lost connection drops DCD; a calling line stays down until it
// is opened again, a listening one waits for the next caller.
#pragma once

#include <cstdint>
#include <string>

#include "host/lines/fd_line.h"

namespace korvex::host {

class TcpLine : public FdLine {
 public:
  TcpLine(std::string host, uint16_t port);
  ~TcpLine() override;

  // How long opening waits for the other end to answer.
  static constexpr int kConnectTimeoutMs = 5000;

 protected:
  void start(uint32_t baud) override;
  void on_data_end(int error) override;

 private:
  std::string host_;
  uint16_t port_;
  std::string name_;
};

class ListenLine : public FdLine {
 public:
  // An empty address listens on every interface; port 0 takes one the
  // system picks.
  ListenLine(std::string address, uint16_t port);
  ~ListenLine() override;

  // The port listened on while the line is open (the one picked for 0).
  uint16_t port();

 protected:
  void start(uint32_t baud) override;
  void stop() override;
  void on_data_end(int error) override;
  int watch_fd() override { return listener_; }
  void on_watch_ready() override;

 private:
  void name_after(uint16_t port);

  std::string address_;
  uint16_t port_;
  uint16_t bound_port_ = 0;
  std::string name_;
  int listener_ = -1;
};

}  // namespace korvex::host
