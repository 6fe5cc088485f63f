// The built-in virtual Hayes modem: a serial line whose far end is a Hayes
// command interpreter that dials out over TCP (telnet or raw) and answers
// incoming TCP calls.
//
// Command mode takes "AT" lines (see hayes_commands.h). ATD dials
// `host[:port]` (port 23 unless given) or a number listed in the phonebook
// (phonebook.h); a "/telnet" or "/raw" suffix forces the link type, else the
// setting decides, and "automatic" means telnet exactly when the far side's
// first byte is IAC. While the line is open the modem listens for calls: each
// incoming call rings (RING, the RI line), is answered after S0 rings when S0
// is not 0 and DTR is up, or at once by ATA.
//
// Between two copies of this modem the answering side tells the caller how
// the call goes with three telnet subnegotiations of an unassigned option
// (IAC SB 0xD4 c IAC SE, c = 'R' ringing, 'A' answered, 'B' busy), which
// telnet clients skip. The caller reports CONNECT when the answer comes, or
// when the far side sends anything else, or when it stays silent for the
// answer grace time (a board that waits for a key).
//
// How a call can fail, and what the modem then says:
//   the host name does not exist, the number is not in the phonebook,
//   the connection is refused or reset, the host is unreachable,
//   the far side hangs up before answering         -> NO CARRIER
//   no name server reachable, no network route     -> NO DIALTONE
//   the far modem is in a call (or dialling)       -> BUSY
//   no answer within S7 seconds (the connection
//   attempt or the far modem's ringing)            -> NO ANSWER
//   a character typed while dialling, DTR dropped  -> NO CARRIER
//   the far side hangs up during a call            -> NO CARRIER, DCD low
//
// Typing anything while a dial is in progress abandons it, as on a Hayes
// modem; only a line feed (the second half of a CR LF) does not. A host name
// needs the T or P after ATD when it starts with one of those letters.
//
// The line runs at the port's speed in both directions (baud/10 bytes a
// second) unless pacing is off. One worker thread per open modem waits in
// poll(2) on the sockets and a wake pipe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/lines/hayes_commands.h"
#include "host/lines/modem_options.h"
#include "host/lines/telnet_codec.h"
#include "machine/line.h"

namespace korvex::host {

struct VirtualModemSettings {
  bool answer_calls = true;     // listen for incoming calls while open
  std::string listen_address;   // empty: every interface
  uint16_t listen_port = 2323;  // 0: any free port (see listening_port())
  int ring_interval_ms = 2500;  // between two RINGs
  int answer_grace_ms = 1000;   // a dialled host that stays silent this long is connected
  bool pacing = true;           // run the line at the port's speed
  TelnetMode telnet = TelnetMode::automatic;
  std::string phonebook;  // path of the phonebook file; empty: none

  static VirtualModemSettings from_options(const ModemOptions& options);
};

class VirtualModem : public machine::SerialLine {
 public:
  explicit VirtualModem(VirtualModemSettings settings);
  ~VirtualModem() override;
  VirtualModem(const VirtualModem&) = delete;
  VirtualModem& operator=(const VirtualModem&) = delete;

  void open(uint32_t baud, machine::LineReceiver* receiver) override;
  void close() override;
  bool wait_transmitter(int max_wait_us) override;
  void send(uint8_t byte) override;
  uint8_t modem_control() override;
  void set_modem_control(uint8_t mcr) override;
  uint8_t modem_status() override;
  void set_break(bool on) override;
  void divert(machine::LineReceiver* receiver) override;
  std::string describe() override;

  // The TCP port calls are answered on while open (0 if not listening).
  uint16_t listening_port();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase {
    idle,
    resolving,
    connecting,
    awaiting_answer,
    remote_ringing,
    local_ringing,
    connected
  };

  void run();
  void handle_wake();
  void accept_call(Clock::time_point now);
  void call_io(short revents, Clock::time_point now);
  void read_call();
  void read_signals(const uint8_t* bytes, size_t count);
  void incoming_data(const uint8_t* bytes, size_t count);
  void process_commands(Clock::time_point now);
  void act(const CommandOutcome& outcome, Clock::time_point now);
  void timers(Clock::time_point now);
  struct Resolution;
  void start_resolve();
  void finish_resolve();
  void connect_next(Clock::time_point now);
  void connect_finished(Clock::time_point now);
  void start_call(TelnetMode mode);
  void answer();
  void fail_dial(HayesResult result);
  void end_call();
  void lost_carrier();
  void dtr_dropped();
  void pump_transmit(Clock::time_point now);
  void flush_network();
  size_t take_paced(Clock::time_point& clock, size_t queued, Clock::time_point now) const;
  int poll_timeout_ms(Clock::time_point now) const;
  void result(HayesResult r);
  void say(const std::string& text);
  void wake();
  bool dialling() const;
  size_t transmit_capacity() const;
  void deliver(const std::vector<uint8_t>& bytes);

  const VirtualModemSettings config_;
  std::mutex mutex_;
  std::condition_variable room_;
  bool running_ = false;
  bool stopping_ = false;
  bool wake_pending_ = false;
  uint32_t baud_ = 9600;
  uint8_t mcr_ = 0;
  std::string status_ = "virtual modem";
  int wake_[2] = {-1, -1};
  int listen_fd_ = -1;
  int call_fd_ = -1;
  std::thread worker_;

  CommandInterpreter commands_;
  Phase phase_ = Phase::idle;
  bool online_ = false;  // in a call: data mode (else command mode)
  std::deque<uint8_t> command_in_;
  std::deque<uint8_t> transmit_;  // program data for the far side
  std::vector<uint8_t> network_out_;
  std::deque<uint8_t> receive_;  // for the program
  Clock::time_point receive_clock_{}, transmit_clock_{};

  // Dialling.
  std::shared_ptr<Resolution> resolving_;
  bool abort_dial_ = false;
  bool dtr_drop_pending_ = false;
  DialTarget target_;
  std::vector<std::vector<uint8_t>> addresses_;  // sockaddr bytes, in order
  size_t next_address_ = 0;
  int last_connect_error_ = 0;
  Clock::time_point dial_deadline_{}, grace_deadline_{};
  std::vector<uint8_t> signals_;

  // Answering.
  int rings_ = 0;
  Clock::time_point next_ring_{}, ring_indicator_until_{};
  std::vector<uint8_t> early_;

  // The call.
  TelnetMode telnet_mode_ = TelnetMode::automatic;
  std::optional<TelnetCodec> telnet_;
  bool telnet_decided_ = false;

  // Escape detection ("+++" between guard times).
  Clock::time_point last_send_{};
  Clock::time_point last_plus_{};
  int pluses_ = 0;
  std::optional<Clock::time_point> escape_at_;

  std::mutex receiver_mutex_;
  machine::LineReceiver* receiver_ = nullptr;
  machine::LineReceiver* diverted_ = nullptr;
};

}  // namespace korvex::host
