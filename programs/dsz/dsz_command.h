// The command lines dsz (and gsz, the same program) accepts, and what they
// become for lrzsz.
//
//   dsz [--drive X=DIR]... [port N | portx ADDR,IRQ] [speed B] COMMAND
//
//   rz [-mrr]            ZMODEM receive         sz [-mrr] PATH...  ZMODEM send
//   rb [-g]              YMODEM (-g: YMODEM-g)  sb [-k] PATH...    YMODEM send
//   rx [-g] [NAME]       XMODEM (-g: QMODEM-g)  sx [-k] PATH       XMODEM send
//   rc [NAME]            XMODEM/CRC receive
//   ro [NAME]            XMODEM/O receive
//
// The port and speed name the line the terminal hands over on standard input
// and output; they are checked and otherwise only reported. Send paths are
// DOS paths (wildcards allowed), resolved later through the drive mapping.
#pragma once

#include <string>
#include <vector>

namespace korvex::dsz {

enum class Protocol { Zmodem, Ymodem, Xmodem };

struct DszCommand {
  bool help = false;
  std::vector<std::string> drive_options;  // "X=DIR", in order
  int port = 0;                            // 1-4; 0 when none or portx
  unsigned port_address = 0;               // portx
  int port_irq = 0;
  unsigned long speed = 0;  // 0 when not given
  bool send = false;
  Protocol protocol = Protocol::Zmodem;
  char verb = 0;                   // the letter after r/s: z, b, x, c, o
  bool resume = false;             // -mrr
  bool streaming = false;          // -g (YMODEM-g, QMODEM-g)
  bool one_k = false;              // -k
  std::vector<std::string> paths;  // send paths, or the XMODEM receive name
  std::string error;               // empty when the line is good
};

DszCommand parse_dsz_command(const std::vector<std::string>& args);

// The lrzsz program (rz or sz) and its options, without the files: see the
// help text for how each variant maps.
std::vector<std::string> lrzsz_options(const DszCommand& command);

// The --help text.
std::string dsz_usage(const std::string& program);

}  // namespace korvex::dsz
