// The virtual modem in command mode: typed lines, what they ask of the line,
// and DTR.
#include <algorithm>

#include "host/lines/phonebook.h"
#include "host/lines/virtual_modem.h"

namespace korvex::host {

using namespace std::chrono;

void VirtualModem::say(const std::string& text) {
  output_.reply(text);
}

void VirtualModem::result(HayesResult r) {
  say(format_result(r, commands_.settings(), baud_));
}

void VirtualModem::process_commands(Clock::time_point now, uint64_t up_to) {
  // While the program leaves the replies unread, typed input waits: first
  // here, then (once this is full) in the program's own line.
  while (!command_in_.empty() && commands_taken_ < up_to && output_.replies() < kReplyHigh) {
    uint8_t ch = command_in_.front();
    command_in_.pop_front();
    ++commands_taken_;
    if (dialling()) {
      if (ch != '\n') fail_dial(HayesResult::no_carrier);
      continue;
    }
    std::string out;
    CommandOutcome outcome;
    bool act_now = commands_.feed(ch, out, outcome);
    say(out);
    if (act_now) act(outcome, now);
  }
}

void VirtualModem::act(const CommandOutcome& outcome, Clock::time_point now) {
  if (outcome.hang_up) end_call();
  if (outcome.error) return;
  switch (outcome.action) {
    case CommandOutcome::Action::none:
      break;
    case CommandOutcome::Action::answer:
      if (phase_ == Phase::local_ringing) {
        answer(now);
      } else if (phase_ == Phase::connected) {
        result(HayesResult::error);  // a call is held: there is nothing new to answer
      } else {
        result(HayesResult::no_carrier);
      }
      break;
    case CommandOutcome::Action::online:
      if (phase_ == Phase::connected) {
        online_ = true;
        escape_.restart(now);
        result(HayesResult::connect);
      } else {
        result(HayesResult::no_carrier);
      }
      break;
    case CommandOutcome::Action::dial:
      if (phase_ == Phase::connected) {
        result(HayesResult::error);
      } else {
        dial(outcome.dial, now);
      }
      break;
  }
}

void VirtualModem::dial(const std::string& dial_string, Clock::time_point now) {
  if (phase_ == Phase::local_ringing) end_call();  // the incoming call is dropped
  DialTarget target;
  parse_dial_string(dial_string, target);
  if (!target.number.empty()) {
    std::optional<std::string> entry;
    if (!config_.phonebook.empty())
      entry = Phonebook::load(config_.phonebook).lookup(target.number);
    DialTarget listed;
    if (!entry || !parse_dial_string(*entry, listed) || !listed.number.empty()) {
      result(HayesResult::no_carrier);
      return;
    }
    if (target.telnet != TelnetMode::automatic) listed.telnet = target.telnet;
    target = listed;
  }
  target_ = target;
  int wait_s = std::max(1, commands_.settings().carrier_wait_s());
  dial_deadline_ = now + seconds(wait_s);
  start_resolve();
}

void VirtualModem::take_dtr_drops(Clock::time_point now) {
  while (!dtr_drops_.empty()) {
    uint64_t at = dtr_drops_.front();
    // What the program sent before it dropped DTR counts first; what the
    // modem could not take by then is not carried out afterwards.
    process_commands(now, at);
    if (commands_.settings().dtr != 0) {
      while (commands_taken_ < at && !command_in_.empty()) {
        command_in_.pop_front();
        ++commands_taken_;
      }
    }
    dtr_drops_.pop_front();
    dtr_dropped();
  }
}

void VirtualModem::dtr_dropped() {
  HayesSettings& s = commands_.settings();
  if (s.dtr == 0) return;
  if (s.dtr == 1) {
    if (phase_ == Phase::connected && online_) {
      online_ = false;
      result(HayesResult::ok);
    }
    return;
  }
  if (phase_ == Phase::connected) {
    // What the program sent before letting go still reaches the far side.
    std::vector<uint8_t> rest(transmit_.begin(), transmit_.end());
    transmit_.clear();
    if (telnet_) {
      telnet_->encode(rest.data(), rest.size(), network_out_);
    } else {
      network_out_.insert(network_out_.end(), rest.begin(), rest.end());
    }
    flush_network();
  }
  // A call that only rings goes on ringing; with DTR down it is not answered.
  bool had_call = phase_ != Phase::idle && phase_ != Phase::local_ringing;
  if (had_call) {
    end_call();
    result(HayesResult::no_carrier);
  }
  if (s.dtr == 3) commands_.reset();
}

}  // namespace korvex::host
