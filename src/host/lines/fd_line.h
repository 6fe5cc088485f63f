// The common part of the lines that are a file descriptor on the host (a
// serial device, a TCP socket, a pseudo-terminal master).
//
// One reader thread per open line waits in poll(2) on the descriptor and a
// wake pipe, so an idle line costs no CPU. It hands received bytes to the
// current receiver and drains a small send queue when the descriptor would
// not take a byte at once. The backends fill in how the descriptor comes to
// be and what ends it; every hook runs with the line's lock held.
//
// Nothing received is lost: the reader takes from the descriptor no more
// than the receiver's room(), and while that is 0 it leaves the descriptor
// alone (the kernel's buffers and TCP's flow control hold the sender back)
// until receiver_ready(). An end of the connection found meanwhile is taken
// in its place in the byte stream: after every byte that came before it.
//
// Whenever what modem_status() says changes (a connection made or lost, a
// program opening the pseudo-terminal, a device's carrier), the reader tells
// the receiver with status_changed().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "machine/line.h"

namespace korvex::host {

class FdLine : public machine::SerialLine {
 public:
  FdLine();
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  void open(uint32_t baud, machine::LineReceiver* receiver) final;
  void close() final;
  bool wait_transmitter(int max_wait_us) final;
  void send(uint8_t byte) final;
  size_t send_block(const uint8_t* bytes, size_t count) final;
  uint8_t modem_control() final;
  void set_modem_control(uint8_t mcr) final;
  // Connected lines show CTS, DSR and DCD, as a null-modem cable does.
  uint8_t modem_status() override;
  void set_break(bool on) override;
  void receiver_ready() final;
  void divert(machine::LineReceiver* receiver) final;
  std::string describe() final;

  // Bytes that may wait in the send queue before wait_transmitter says no.
  static constexpr size_t kSendQueue = 4096;

 protected:
  // Opens the device or connection: attach() on success, else set_status()
  // with the reason.
  virtual void start(uint32_t baud) = 0;
  // Releases what start() opened besides the attached descriptor; called
  // after the reader has stopped.
  virtual void stop() {}
  // The attached descriptor ended: end of file, hang-up or a read error
  // (error is then the errno). The default detaches and says why.
  virtual void on_data_end(int error);
  // A second descriptor the reader waits on for input (a listening socket),
  // or -1.
  virtual int watch_fd() { return -1; }
  virtual void on_watch_ready() {}
  // While the descriptor is parked (kept but not waited on) and the backend
  // has no event to wait for, the reader wakes this often to let it look at
  // the descriptor again; -1: never.
  virtual int parked_poll_ms() { return -1; }
  virtual void on_parked_tick() {}
  // The modem control lines changed (DTR, RTS towards a real device).
  virtual void apply_modem_control(uint8_t /*old_mcr*/, uint8_t /*new_mcr*/) {}

  // For the hooks (the lock is held).
  void attach(int fd, bool socket);
  void detach();
  void set_status(std::string status) { status_ = std::move(status); }
  void set_connected(bool connected) { connected_ = connected; }
  void set_parked(bool parked);
  int data_fd() const { return fd_; }
  bool connected() const { return connected_; }
  bool parked() const { return parked_; }
  uint32_t baud() const { return baud_; }
  uint8_t mcr() const { return mcr_; }
  // Guards every member; held by the hooks. Exposed for backends that read
  // their own state in modem_status() or set_break().
  std::mutex& lock() { return mutex_; }

  // From any thread, with or without the lock: the modem status lines may
  // have changed (a watcher saw an edge); the reader tells the receiver.
  void notify_status();

 private:
  void run();
  // Reads what the receiver has room for. hung_up: the descriptor reported
  // a hang-up or error, so nothing to read is its end.
  void read_ready(bool hung_up);
  void write_ready();
  void flush_queue();                         // with the lock held
  machine::LineReceiver* current_receiver();  // with receiver_mutex_ held
  size_t receiver_room();
  void report_status(uint8_t& reported);
  void wake();
  bool write_now(const uint8_t* bytes, size_t count, size_t& written);

  std::mutex mutex_;
  std::condition_variable send_room_;
  int fd_ = -1;
  bool socket_ = false;
  bool connected_ = false;
  bool parked_ = false;
  bool running_ = false;
  bool stopping_ = false;
  uint32_t baud_ = 0;
  uint8_t mcr_ = 0;
  std::string status_;
  uint8_t queue_[kSendQueue];
  size_t queue_head_ = 0;  // next byte to write
  size_t queue_size_ = 0;
  int wake_[2] = {-1, -1};
  std::thread reader_;
  std::atomic<bool> status_event_{false};

  // Delivery has its own lock so that divert() returns only once the old
  // receiver gets nothing more, without holding up senders. (So a receiver
  // must not call divert() from receive().)
  std::mutex receiver_mutex_;
  machine::LineReceiver* receiver_ = nullptr;
  machine::LineReceiver* diverted_ = nullptr;
};

// "Connection refused" and the like, for describe().
std::string error_text(int error);

}  // namespace korvex::host
