// dsz's command lines (parse_dsz_command, lrzsz_options). The first byte
// picks the part: any arguments (NUL-separated), or the command lines the
// terminal builds for a configuration and a file the input gives. Beyond not
// crashing:
// - any arguments give help, a message, or a command; a command written out
//   again in its plain form, with its words in upper case, is the same
//   command;
// - a receive names no file for ZMODEM and YMODEM and at most one for the
//   XMODEM variants, and lrzsz gets only options for it, among them
//   --restricted (no paths from the sender);
// - a send names exactly the files given after its options, in order, none
//   empty, and lrzsz gets only options besides them;
// - every receive and send command line the terminal makes for protocols 1
//   to 7 is taken by dsz exactly when its port and speed are ones dsz
//   takes, as that protocol, and a send names the one file given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/derived_values.h"
#include "dsz_command.h"
#include "fuzz/fuzz_support.h"
#include "terminal/terminal_state.h"
#include "transfer/command_lines.h"
#include "transfer/transfer_tables.h"

namespace {

using namespace korvex;
using dsz::DszCommand;
using dsz::Protocol;

bool same(const DszCommand& a, const DszCommand& b) {
  return a.help == b.help && a.drive_options == b.drive_options && a.port == b.port &&
         a.port_address == b.port_address && a.port_irq == b.port_irq && a.speed == b.speed &&
         a.send == b.send && a.protocol == b.protocol && a.verb == b.verb && a.resume == b.resume &&
         a.streaming == b.streaming && a.one_k == b.one_k && a.paths == b.paths &&
         a.error == b.error;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

std::string hex(unsigned value) {
  const char* digits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

// The command's words in the plain form, with the words dsz reads without
// case in upper case when `shout`.
std::vector<std::string> plain_form(const DszCommand& c, bool shout) {
  auto word = [shout](const std::string& w) { return shout ? upper(w) : w; };
  std::vector<std::string> args;
  for (const std::string& d : c.drive_options) args.insert(args.end(), {"--drive", d});
  if (c.port != 0) args.insert(args.end(), {word("port"), std::to_string(c.port)});
  if (c.port_address != 0) {
    args.insert(args.end(),
                {word("portx"), word(hex(c.port_address)) + "," + std::to_string(c.port_irq)});
  }
  if (c.speed != 0) args.insert(args.end(), {word("speed"), std::to_string(c.speed)});
  args.push_back(word(std::string(1, c.send ? 's' : 'r') + c.verb));
  if (c.resume) args.push_back(word("-mrr"));
  if (c.streaming) args.push_back(word("-g"));
  if (c.one_k) args.push_back(word("-k"));
  args.insert(args.end(), c.paths.begin(), c.paths.end());
  return args;
}

void check_options(const DszCommand& c) {
  const std::vector<std::string> options = dsz::lrzsz_options(c);
  FUZZ_CHECK(!options.empty() && options[0] == (c.send ? "sz" : "rz"));
  bool restricted = false;
  for (size_t i = 1; i < options.size(); ++i) {
    FUZZ_CHECK(options[i].size() > 1 && options[i][0] == '-');
    if (options[i] == "--restricted") restricted = true;
  }
  FUZZ_CHECK(restricted == !c.send);
}

void any_arguments(fuzz::FuzzInput& in) {
  std::vector<std::string> args;
  while (in.left() > 0) args.push_back(in.until('\0'));
  const DszCommand c = dsz::parse_dsz_command(args);
  if (c.help || !c.error.empty()) {
    FUZZ_CHECK(c.help || c.error.size() > 10);
    return;
  }
  check_options(c);
  if (c.send) {
    FUZZ_CHECK(c.verb == 'z' || c.verb == 'b' || c.verb == 'x');
    FUZZ_CHECK(!c.paths.empty());
    if (c.verb == 'x') FUZZ_CHECK(c.paths.size() == 1);
    // The files are the last arguments, as given.
    FUZZ_CHECK(c.paths.size() <= args.size());
    FUZZ_CHECK(std::equal(c.paths.begin(), c.paths.end(), args.end() - long(c.paths.size())));
    for (const std::string& p : c.paths) FUZZ_CHECK(!p.empty());
  } else {
    FUZZ_CHECK(c.paths.size() <= (c.protocol == Protocol::Xmodem ? 1u : 0u));
  }
  for (const bool shout : {false, true}) {
    FUZZ_CHECK(same(dsz::parse_dsz_command(plain_form(c, shout)), c));
  }
}

// What the terminal makes for its configuration: the words after the
// program go to dsz.
DszCommand dsz_takes(const std::string& line) {
  std::vector<std::string> argv = transfer::driver_arguments(line);
  FUZZ_CHECK(!argv.empty());
  argv.erase(argv.begin());
  return dsz::parse_dsz_command(argv);
}

std::string chars_from(fuzz::FuzzInput& in, const std::string& set, size_t most) {
  std::string text;
  for (size_t n = in.byte() % (most + 1); n > 0; --n) text += set[in.byte() % set.size()];
  return text;
}

void terminal_lines(fuzz::FuzzInput& in) {
  struct Pair {
    int16_t base, irq;
  };
  static const Pair kPairs[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
                                {0x3E8, 2}, {0x2E8, 2}, {0x3E8, 5}, {0x2E8, 5}};
  static const int32_t kBauds[] = {9600, 19200, 38400, 57600, 115200};
  const uint8_t pick = in.byte();
  Pair pair = kPairs[pick % 8];
  int32_t baud = kBauds[pick / 8 % 5];
  if ((pick & 0x80) != 0) {
    pair = {int16_t(uint16_t(in.byte()) << 8 | in.byte()), int16_t(int8_t(in.byte()))};
    baud = int32_t(uint32_t(in.byte()) << 24 | uint32_t(in.byte()) << 16 |
                   uint32_t(in.byte()) << 8 | in.byte());
  }
  const std::string start_dir =
      "C:" + chars_from(in, "\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ ", 20);
  const std::string driver = (in.byte() & 1) != 0 ? "GSZ " : "DSZ ";
  const std::string receive =
      app::receive_command(start_dir, driver, app::driver_port_arg(pair.base, pair.irq), baud);
  const std::string file_chars = app::file_name_chars();
  const std::string directory = "C:\\" + chars_from(in, file_chars + "\\ ", 24) + "\\";
  const std::string name = chars_from(in, file_chars, 12);

  const bool standard =
      app::port_number(pair.base, pair.irq) >= 1 && app::port_number(pair.base, pair.irq) <= 4;
  const bool portx_ok = pair.base != 0 && pair.irq >= 2 && pair.irq <= 15;
  const bool takes = (standard || portx_ok) && baud >= 110 && baud <= 921600;

  transfer::TransferTables tables;
  std::string text_chars;
  terminal::HistoryBuffer history;
  transfer::init_transfer_tables(tables, text_chars, history);
  struct Expected {
    Protocol protocol;
    char receive_verb;
    bool resume, streaming;
    char send_verb;
    bool send_resume, one_k;
  };
  static const Expected kProtocols[] = {
      {Protocol::Zmodem, 'z', true, false, 'z', true, false},
      {Protocol::Ymodem, 'b', false, false, 'b', false, false},
      {Protocol::Ymodem, 'b', false, true, 'b', false, true},
      {Protocol::Xmodem, 'x', false, false, 'x', false, false},
      {Protocol::Xmodem, 'c', false, false, 'x', false, false},
      {Protocol::Xmodem, 'o', false, false, 'x', false, true},
      {Protocol::Xmodem, 'x', false, true, 'x', false, false},
  };
  for (int protocol = 1; protocol <= 7; ++protocol) {
    const Expected& e = kProtocols[protocol - 1];
    const DszCommand r = dsz_takes(transfer::receive_command_for(tables, receive, protocol));
    FUZZ_CHECK(r.error.empty() == takes);
    if (takes) {
      FUZZ_CHECK(!r.send && r.protocol == e.protocol && r.verb == e.receive_verb);
      FUZZ_CHECK(r.resume == e.resume && r.streaming == e.streaming && !r.one_k);
      FUZZ_CHECK(r.paths.empty());
      FUZZ_CHECK(r.speed == unsigned(baud));
      check_options(r);
    }
    if (name.empty()) continue;
    const DszCommand s =
        dsz_takes(transfer::send_command_for(tables, receive, protocol, directory, name));
    FUZZ_CHECK(s.error.empty() == takes);
    if (takes) {
      FUZZ_CHECK(s.send && s.protocol == e.protocol && s.verb == e.send_verb);
      FUZZ_CHECK(s.resume == e.send_resume && s.one_k == e.one_k && !s.streaming);
      std::string path = directory + name;
      for (char& c : path) c = c == '\\' ? '/' : c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
      FUZZ_CHECK(s.paths == std::vector<std::string>{path});
      check_options(s);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  if (in.byte() % 2 == 0) {
    any_arguments(in);
  } else {
    terminal_lines(in);
  }
  return 0;
}
