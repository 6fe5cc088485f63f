#include "dialer/dialling_passes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "modem/hang_up.h"
#include "modem/modem_init.h"
#include "modem/modem_send.h"
#include "modem/wait_for_text.h"
#include "terminal/read_key.h"
#include "terminal/receive_step.h"
#include "ui/conversions.h"
#include "ui/mouse_input.h"
#include "ui/seed_pool.h"
#include "ui/widgets.h"
#include "utilities/port_opening.h"

namespace korvex::dialer {

namespace {

constexpr uint16_t kPassCursorShape = 0x0607;
constexpr uint8_t kPassAttr = 7;
constexpr int kPointerRow = 25;
constexpr int kPointerColumn = 5;
constexpr int kMessageRow = 1;
constexpr int kCallingRow = 2;
constexpr int kEscapeGuardMs = 1000;
constexpr int64_t kTryTenths = 1000;
constexpr int kConnectLineSeconds = 2;
constexpr int kRedialDelaySeconds = 15;

// Matched in capitals and anywhere in the history, so the modem has to answer in words, not in
// digits.
constexpr std::array<std::string_view, 5> kFailureTexts = {"NO CARRIER", "NO DIALTONE", "BUSY",
                                                           "ERROR", "NO ANSWER"};
constexpr std::string_view kConnectText = "CONNECT";

enum class TryEnd { Failed, Connected, Quit };

bool holds(const std::string& seen, std::string_view text) {
  return seen.find(text) != std::string::npos;
}

bool failure_in(const std::string& seen) {
  return std::any_of(kFailureTexts.begin(), kFailureTexts.end(),
                     [&](std::string_view text) { return holds(seen, text); });
}

class Dialler {
 public:
  explicit Dialler(DialerContext& c)
      : c_(c), ui_(c.t.ui), tb_(c.t.ui.tb), history_(c.t.state.ReceiveHistory) {}

  void run() {
    start();
    DialState& d = c_.dial;
    // Only what the list holds can be called.
    if (size_t(c_.DialPending) > d.DialList.size()) c_.DialPending = int16_t(d.DialList.size());
    if (c_.DialPending <= 0) {
      c_.DialPending = 0;
      return;
    }
    // The online session that ended before these passes hung up.
    c_.HungUp = 0;
    for (;;) {
      ++d.DialPass;
      const size_t positions = size_t(c_.DialPending);
      for (size_t position = 0; position < positions; ++position) {
        const TryEnd end = try_position(position);
        // A quit in the redial pause ends the passes in the pass it came in.
        if (end == TryEnd::Quit || c_.HungUp != 0) return quit_summary();
        if (end == TryEnd::Connected) return connected_at(position);
      }
    }
  }

 private:
  void start() {
    tb_.cursor_shape(kPassCursorShape);
    ui_.screen.TextAttr = kPassAttr;
    ui::clear_work_area(ui_);
    ui::move_pointer_to(ui_, kPointerRow, kPointerColumn);
    ui::show_pointer(ui_);
  }

  DirectoryRecord entry_record(int entry) const {
    const Directory& known = c_.dial.Entries;
    // Entry numbers start at 1, so entry 7 is known[6]. A number outside the directory gives an
    // empty record instead of a read past the end.
    if (entry < 1 || size_t(entry) > known.size()) return {};
    return known[size_t(entry - 1)];
  }

  // Steps a to j of one list position.
  TryEnd try_position(size_t position) {
    DialState& d = c_.dial;
    ui_.screen.TextAttr = kPassAttr;
    ui::clear_work_area(ui_);
    // Catches a quit key pressed during the redial pause, before anything more is sent to the
    // modem.
    if (c_.HungUp != 0) return TryEnd::Quit;

    utilities::open_port(c_.t.serial, ui_.PortOpen, c_.PortBase, c_.BaudRate, c_.PortIrq);
    modem::modem_init(c_.t, c_.ModemInit, c_.ModemInitDone);
    c_.HungUp = 0;
    d.CurrentEntry = d.DialList[position];
    const DirectoryRecord record = entry_record(d.CurrentEntry);
    const std::string name = record.trimmed_name();
    const std::string number = record.dial_number();

    // The escape text goes out without a CR and is followed by a second of silence, which modems
    // expect before they take commands. Only then come the dial prefix and the number, ended by a
    // CR.
    modem::modem_send_slow(ui_, c_.t.serial, "+++");
    ui::delay_ms(ui_, kEscapeGuardMs);
    modem::modem_send_slow(ui_, c_.t.serial, c_.DialPrefix);
    modem::modem_send_slow(ui_, c_.t.serial, number + '\r');
    // DTR and RTS on: the RTS-on state of the modem control holds both.
    c_.t.serial.comm_set_rts(-1);

    ui::clear_work_area(ui_);
    ui::show_centered(ui_, "Dialing will terminate with CONNECT. Press alt+q or F4 to quit.",
                      kMessageRow);
    ui::show_centered(
        ui_, "Pass " + ui::int_to_text(tb_, d.DialPass) + " Calling...." + name + " " + number,
        kCallingRow);
    put_char('\r');
    put_char('\n');

    const TryEnd end = wait_for_result(record);
    if (end != TryEnd::Failed) {
      if (end == TryEnd::Quit) d.CurrentEntry = 0;
      return end;
    }
    int16_t scratch = 0;  // a failed try is no quit: HungUp stays as it is
    modem::hang_up(c_.t, c_.key_events, {c_.AutoAnswer, scratch});
    d.CurrentEntry = 0;
    // With several entries, calling the others gives a busy number time; a lone number would be
    // redialled at once without this wait.
    if (d.DialList.size() == 1) redial_pause();
    return TryEnd::Failed;
  }

  void put_char(char ch) {
    ui::ScreenState& s = ui_.screen;
    s.CursorPos = tb_.screen_put_char(s.ScrollTop, s.TerminalRows - 1, s.TextAttr, uint8_t(ch),
                                      s.VideoSegment, s.CursorPos, s.CompatibleVideo);
    tb_.cursor_set(s.CursorPos);
  }

  // Step h: until a result text, a quit or the end of the 100 seconds
  // (which counts as a failed try).
  TryEnd wait_for_result(const DirectoryRecord& record) {
    // Old text must go first: a CONNECT or BUSY left from an earlier call would be taken as this
    // call's result.
    history_.reset();
    const int64_t deadline = tb_.monotonic_tenths() + kTryTenths;
    while (tb_.monotonic_tenths() <= deadline) {
      bool busy = take_key(true);
      if (c_.HungUp != 0) return TryEnd::Quit;
      busy = busy || c_.t.serial.comm_bytes_waiting() > 0;
      if (!terminal::receive_step(c_.t).empty()) {
        // The whole history is searched, not just the newest piece, so a result that arrives as
        // "BU" and then "SY" is still found. Failure is tested first, so text holding both kinds
        // counts as failed.
        const std::string seen = history_.text();
        if (failure_in(seen)) {
          history_.reset();
          return TryEnd::Failed;
        }
        if (holds(seen, kConnectText)) {
          connect(record);
          return TryEnd::Connected;
        }
      }
      // The loop still runs at the deadline itself, so the sleep aims one tenth later; it would
      // otherwise wake for one more turn.
      if (!busy) tb_.idle_until_tenths(deadline + 1);
    }
    return TryEnd::Failed;
  }

  // One key, if there is one: the seed fed, an extended key to the main
  // loop's dispatcher, an ordinary one to the modem when `to_modem`.
  bool take_key(bool to_modem) {
    const std::string key = terminal::read_key(ui_);
    if (key.empty()) return false;
    ui::feed_seed(ui_.seeds, tb_);
    if (key.size() >= 2 && key[0] == '\0') {
      if (c_.dispatch_key) c_.dispatch_key(uint8_t(key[1]));
    } else if (to_modem) {
      modem::modem_send_slow(ui_, c_.t.serial, key);
    }
    return true;
  }

  void connect(const DirectoryRecord& record) {
    // The rest of the connect line (the speed, say) is shown.
    modem::wait_for_text(c_.t, "\r", kConnectLineSeconds);
    c_.OnlineSession = -1;
    c_.t.serial.comm_set_carrier_watch(-1);
    show_keeping_cursor("On Line To " + record.trimmed_name());

    DialState& d = c_.dial;
    const std::string today = ui::today_text(ui_);
    write_last_on(ui_.machine().dos, c_.DirectoryPath, d.CurrentEntry, today, d.Entries);
    // The copy in memory is stamped as well, because later calls take their records from it and
    // not from the file.
    if (d.CurrentEntry >= 1 && size_t(d.CurrentEntry) <= d.Entries.size()) {
      d.Entries[size_t(d.CurrentEntry - 1)].set_last_on(today);
    }
    d.EntryPassword = record.trimmed_password();
  }

  void show_keeping_cursor(const std::string& text) {
    // Two positions are saved, the BIOS cursor and the program's own CursorPos, as they need not
    // be equal. Received text then goes on where it was.
    const drivers::CursorWord bios = tb_.cursor_get();
    const drivers::CursorWord pos = ui_.screen.CursorPos;
    ui::show_centered(ui_, text, kMessageRow);
    ui_.screen.CursorPos = pos;
    tb_.cursor_set(bios);
  }

  void redial_pause() {
    show_keeping_cursor("No Answer on Try " + ui::int_to_text(tb_, c_.dial.DialPass) +
                        ". Will Try Again In " + ui::int_to_text(tb_, kRedialDelaySeconds) +
                        " Seconds!");
    const int64_t until = tb_.monotonic_tenths() + int64_t(kRedialDelaySeconds) * 10;
    while (tb_.monotonic_tenths() <= until) {
      // A key cuts the wait short. An ordinary one is not sent to the modem; an extended one is
      // dispatched first, and a hang-up it causes is seen at the start of the next try.
      if (take_key(false)) return;
      tb_.idle_until_tenths(until + 1);
    }
  }

  void quit_summary() {
    DialState& d = c_.dial;
    ui::clear_work_area(ui_);
    ui::show_centered(ui_,
                      "No answer on " + ui::int_to_text(tb_, d.DialPass) + " passes at " +
                          ui::int_to_text(tb_, c_.DialPending) + " number(s).",
                      kMessageRow);
    // Needs the count before it is cleared below: 5 entries listed and 3 still pending give 2
    // connected.
    ui::show_centered(ui_,
                      "Connected with " +
                          ui::int_to_text(tb_, int16_t(d.DialListed - c_.DialPending)) +
                          " number(s).",
                      kCallingRow);
    history_.reset();
    ui_.screen.CursorPos = drivers::make_cursor(kCallingRow, 0);
    tb_.cursor_set(ui_.screen.CursorPos);
    modem::hang_up(c_.t, c_.key_events, {c_.AutoAnswer, c_.HungUp});
    c_.DialPending = 0;
    d.DialList.clear();
    finish();
  }

  void connected_at(size_t position) {
    DialState& d = c_.dial;
    ui_.screen.CursorPos = tb_.cursor_get();
    // Only the connected entry goes: with 4, 9 and 12 listed and position 1 connected, 4 and 12
    // remain and DialPending becomes 2.
    d.DialList.erase(d.DialList.begin() + std::ptrdiff_t(position));
    c_.DialPending = int16_t(d.DialList.size());
    finish();
  }

  void finish() {
    c_.dial.DialPass = 0;
    c_.HungUp = 0;
  }

  DialerContext& c_;
  ui::UiContext& ui_;
  drivers::Toolbox& tb_;
  terminal::HistoryBuffer& history_;
};

}  // namespace

void dialling_passes(DialerContext& c) {
  Dialler(c).run();
}

}  // namespace korvex::dialer
