// The built-in virtual Hayes modem: a serial line whose far end is a Hayes
// command interpreter that dials out over TCP (telnet or raw) and answers
// incoming TCP calls.
//
// Command mode takes "AT" lines (see hayes_commands.h). ATD dials
// `host[:port]` (port 23 unless given) or a number listed in the phonebook
// (phonebook.h); a "/telnet" or "/raw" suffix forces the link type, else the
// setting decides. "automatic" decides once per call from what the far side
// sends on its own before any of the program's data has gone out: telnet
// negotiation first means telnet, anything else - or silence through the
// answer grace time - means raw (telnet_detect.h). Until then the program's
// data waits in the modem. While the line is open the modem listens for
// calls, by default on the loopback interface only: each incoming call
// rings (RING, the RI line), is answered after S0 rings when S0 is not 0
// and DTR is up, or at once by ATA.
//
// Between two copies of this modem the answering side tells the caller how
// the call goes (ringing, busy, answered) with telnet subnegotiations of an
// unassigned option, which telnet clients skip, and the two agree on telnet
// or raw at once (call_signals.h). The caller reports CONNECT when the
// answer comes, or when the far side sends anything else, or when it stays
// silent for the answer grace time (a board that waits for a key).
//
// How a call can fail, and what the modem then says (X4; X0-X3 say NO
// CARRIER for some of these, see format_result):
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
// Dropping DTR (with &D1-&D3) takes effect after the bytes the program sent
// before it (those the modem could not take by then, its replies unread,
// are not carried out afterwards): a program that dials and lets go of the
// line at once leaves no call behind. With &D2/&D3 what the program sent
// during the call still goes to the far side before the modem hangs up.
//
// Nothing is lost and nothing grows without bound. The line runs at the
// port's speed in both directions (baud/10 bytes a second) unless pacing is
// off; the modem hands the program no more than its receiver has room for
// and reads the call only while its own buffer has room, so a far side that
// sends faster is held back by TCP. In command mode the echo and results
// are bounded the same way: while the program does not take them, typed
// input waits in the program's line. The escape "+++" and its guard times
// are seen as the bytes are taken, whether or not the program reads.
//
// One worker thread per open modem sleeps in poll(2) on the sockets and an
// eventfd until something happens or a deadline it knows comes: an idle
// modem takes no CPU. It tells the receiver (and a program the line is
// handed to) when DCD or RI change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/lines/escape_detector.h"
#include "host/lines/hayes_commands.h"
#include "host/lines/line_pacer.h"
#include "host/lines/modem_options.h"
#include "host/lines/modem_output.h"
#include "host/lines/telnet_codec.h"
#include "machine/line.h"

namespace korvex::host {

// Where the modem answers when no address is given: this machine only.
inline constexpr const char* kDefaultListenAddress = "127.0.0.1";

struct VirtualModemSettings {
  bool answer_calls = true;     // listen for incoming calls while open
  std::string listen_address;   // empty: kDefaultListenAddress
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
  void receiver_ready() override;
  void divert(machine::LineReceiver* receiver) override;
  // What the modem is and where it answers: while open, "virtual modem,
  // answering on 127.0.0.1 port 2323" or why it is "not answering" (the
  // system's reason: "Address already in use"); while closed, where it
  // will answer ("answers on ...") or why it cannot, found by binding the
  // address for a moment.
  std::string describe() override;

  // The TCP port calls are answered on while open (0 if not listening).
  uint16_t listening_port();

  // For a program side with an event loop of its own (the modem on a
  // pseudo-terminal): takes as many of the bytes as the transmitter takes
  // now and returns how many. After a call that took fewer than offered,
  // on_room is called once there is room again - on the modem's thread,
  // with the modem's lock held, so it must only wake its caller.
  size_t offer(const uint8_t* bytes, size_t count);
  void set_room_callback(std::function<void()> on_room);

  // Replies (echo, results) queued for the program above which command
  // input waits.
  static constexpr size_t kReplyHigh = 2048;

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
  struct Resolution;
  int resolution_fd() const;

  // virtual_modem.cpp: the worker and the program's side.
  void run();
  void step(Clock::time_point now);
  int poll_timeout_ms(Clock::time_point now) const;
  void accept_byte(uint8_t byte, Clock::time_point now);
  size_t transmit_capacity() const;
  bool transmit_room() const;
  void notify_room();
  void deliver_output(std::unique_lock<std::mutex>& lock, Clock::time_point now);
  void report_status(std::unique_lock<std::mutex>& lock, Clock::time_point now);
  uint8_t status_bits(Clock::time_point now) const;
  void wake();
  void open_listener();
  std::string listen_host() const;
  // A socket bound to the listen address and port, or -1 with the reason
  // in `problem` ("127.0.0.1 port 2323: Address already in use").
  int bound_socket(std::string& problem) const;

  // virtual_modem_commands.cpp: command mode and DTR.
  void process_commands(Clock::time_point now, uint64_t up_to);
  void take_dtr_drops(Clock::time_point now);
  void act(const CommandOutcome& outcome, Clock::time_point now);
  void dial(const std::string& dial_string, Clock::time_point now);
  void dtr_dropped();
  void result(HayesResult r);
  void say(const std::string& text);

  // virtual_modem_calls.cpp: setting calls up and ending them.
  void start_resolve();
  void finish_resolve();
  void connect_next(Clock::time_point now);
  void connect_finished(Clock::time_point now);
  void accept_call(Clock::time_point now);
  void ring(Clock::time_point now);
  void answer(Clock::time_point now);
  void read_signals(const uint8_t* bytes, size_t count, Clock::time_point now);
  void start_call(TelnetMode mode, Clock::time_point now);
  void call_timers(Clock::time_point now);
  void fail_dial(HayesResult result);
  void end_call();
  void lost_carrier();
  bool dialling() const;

  // virtual_modem_link.cpp: the call's bytes both ways.
  void call_io(short revents, Clock::time_point now);
  short call_events() const;
  void read_call(Clock::time_point now);
  void incoming_data(const uint8_t* bytes, size_t count);
  void decide_telnet(bool telnet);
  void pump_transmit(Clock::time_point now);
  void flush_network();
  bool reading_call() const;

  const VirtualModemSettings config_;
  std::mutex mutex_;
  std::condition_variable room_;
  bool running_ = false;
  bool stopping_ = false;
  bool wake_pending_ = false;
  uint32_t baud_ = 9600;
  uint8_t mcr_ = 0;
  std::string status_ = "virtual modem";
  int wake_fd_ = -1;
  int listen_fd_ = -1;
  int call_fd_ = -1;
  std::thread worker_;

  // The program's side.
  CommandInterpreter commands_;
  Phase phase_ = Phase::idle;
  bool online_ = false;  // in a call: data mode (else command mode)
  std::deque<uint8_t> command_in_;
  uint64_t commands_taken_ = 0;  // bytes ever taken from command_in_
  // Where in the command input DTR dropped (as commands_taken_ will count),
  // oldest first: the drop takes effect after the bytes before it.
  std::deque<uint64_t> dtr_drops_;
  std::deque<uint8_t> transmit_;  // program data for the far side
  std::vector<uint8_t> network_out_;
  ModemOutput output_;  // for the program
  LinePacer receive_pace_, transmit_pace_;
  bool abort_dial_ = false;
  std::function<void()> on_room_;
  bool room_wanted_ = false;
  // The receiver said it had no room: delivery waits for receiver_ready(),
  // which counts in ready_calls_ (the count when it said so is ready_seen_).
  bool receiver_full_ = false;
  uint64_t ready_calls_ = 0, ready_seen_ = 0;
  uint8_t reported_status_ = 0;

  // Dialling.
  std::shared_ptr<Resolution> resolving_;
  DialTarget target_;
  std::vector<std::vector<uint8_t>> addresses_;  // sockaddr bytes, in order
  size_t next_address_ = 0;
  int last_connect_error_ = 0;
  Clock::time_point dial_deadline_{}, grace_deadline_{};
  std::vector<uint8_t> signals_;

  // Answering.
  int rings_ = 0;
  Clock::time_point next_ring_{}, ring_indicator_until_{};
  std::vector<uint8_t> early_;  // what the caller sent while it rang

  // The call.
  std::optional<TelnetCodec> telnet_;
  bool telnet_decided_ = false;
  std::vector<uint8_t> undecided_;  // the far side's first bytes, not telling yet
  Clock::time_point decide_by_{};   // silent until then: raw
  EscapeDetector escape_;

  std::mutex receiver_mutex_;
  machine::LineReceiver* receiver_ = nullptr;
  machine::LineReceiver* diverted_ = nullptr;
};

}  // namespace korvex::host
