/*
 * Turns a command line into a DszCommand, and that into options for lrzsz. parse_dsz_command()
 * walks the arguments once with a single index, in a fixed order: own options, port and speed, the
 * verb, the verb's options, then paths. The table kVerbs decides which options and how many paths
 * a verb takes. The first mistake ends the parse with a message in `error`, so a caller has to
 * look at `error` and `help` before using the other fields. lrzsz_options() relies on the verb
 * letter and flags set here.
 */
#include "dsz_command.h"

#include <cctype>
#include <cstdlib>

namespace korvex::dsz {
namespace {

// The cast to uint8_t matters: tolower() is undefined for negative values, which a plain char
// above 127 can be.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// An empty string fails, so "3e8," and ",5" are both refused by parse_portx() without a check of
// their own.
bool all_of(const std::string& s, int (*test)(int)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!test(uint8_t(c))) return false;
  }
  return true;
}

// "3e8,5": a hexadecimal base address and an IRQ from 2 to 15.
bool parse_portx(const std::string& value, DszCommand& c) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  const std::string address = value.substr(0, comma);
  const std::string irq = value.substr(comma + 1);
  // The length limits come with the digit tests: at most ffff for the address and 99 for the IRQ,
  // so neither conversion below can overflow or meet a sign.
  if (address.size() > 4 || !all_of(address, isxdigit) || irq.size() > 2 || !all_of(irq, isdigit)) {
    return false;
  }
  c.port_address = unsigned(std::strtoul(address.c_str(), nullptr, 16));
  c.port_irq = std::atoi(irq.c_str());
  // "3e8,5" gives address 0x3e8 (1000) and IRQ 5 and passes; "0,5" and "3e8,1" are well formed but
  // fail here.
  return c.port_address != 0 && c.port_irq >= 2 && c.port_irq <= 15;
}

// One row per command. `options` holds a letter for each option allowed: m for -mrr, g for -g, k
// for -k. The second letter of `name` is also used, as DszCommand::verb, so it must stay distinct
// among the XMODEM receivers.
struct Verb {
  const char* name;
  bool send;
  Protocol protocol;
  const char* options;  // the options it takes
  int min_paths;
  int max_paths;  // -1: any number
};

constexpr Verb kVerbs[] = {
    {"rz", false, Protocol::Zmodem, "m", 0, 0}, {"rb", false, Protocol::Ymodem, "g", 0, 0},
    {"rx", false, Protocol::Xmodem, "g", 0, 1}, {"rc", false, Protocol::Xmodem, "", 0, 1},
    {"ro", false, Protocol::Xmodem, "", 0, 1},  {"sz", true, Protocol::Zmodem, "m", 1, -1},
    {"sb", true, Protocol::Ymodem, "k", 1, -1}, {"sx", true, Protocol::Xmodem, "k", 1, 1},
};

}  // namespace

DszCommand parse_dsz_command(const std::vector<std::string>& args) {
  DszCommand c;
  // Returns a copy of the command as parsed so far, with the message added; fields set before the
  // mistake keep their values.
  auto fail = [&](const std::string& message) {
    c.error = message;
    return c;
  };
  size_t i = 0;
  // Our own options, then the port and speed, then the command.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") {
      // The loop goes on after a help option, so an unknown option behind it is still reported as
      // an error.
      c.help = true;
    } else if (a == "--drive" || a.rfind("--drive=", 0) == 0) {
      if (a == "--drive") {
        if (i + 1 == args.size()) return fail("--drive needs a value X=DIR");
        c.drive_options.push_back(args[++i]);
      } else {
        // Cuts off the 8 characters of "--drive=", so "--drive=D=/srv" and "--drive D=/srv" both
        // store "D=/srv". The value itself is not checked here.
        c.drive_options.push_back(a.substr(8));
      }
    } else if (a.rfind("--", 0) == 0) {
      return fail("unknown option \"" + a + "\"");
    } else {
      break;
    }
  }
  // Help needs no command, so the parse stops before the checks that would demand one.
  if (c.help) return c;
  bool have_port = false;
  bool have_speed = false;
  for (; i < args.size(); ++i) {
    const std::string word = lower(args[i]);
    // The first other word is taken as the command. From there on "port" or "speed" has no special
    // meaning and can be a file name.
    if (word != "port" && word != "portx" && word != "speed") break;
    if (i + 1 == args.size()) return fail("\"" + args[i] + "\" needs a value");
    const std::string value = lower(args[++i]);
    if (word == "speed") {
      if (have_speed) return fail("speed given twice");
      have_speed = true;
      // Seven digits at most keep the number well inside an unsigned long; the real limits are
      // tested after the conversion.
      if (value.size() > 7 || !all_of(value, isdigit)) {
        return fail("speed wants a line speed in bits per second, not \"" + args[i] + "\"");
      }
      c.speed = std::strtoul(value.c_str(), nullptr, 10);
      if (c.speed < 110 || c.speed > 921600) {
        return fail("speed " + value + " is outside 110 to 921600");
      }
      continue;
    }
    if (have_port) return fail("port given twice");
    have_port = true;
    if (word == "port") {
      if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
        return fail("port wants 1 to 4, not \"" + args[i] + "\"");
      }
      c.port = value[0] - '0';
    } else if (!parse_portx(value, c)) {
      return fail("portx wants a hexadecimal address and an IRQ (3e8,5), not \"" + args[i] + "\"");
    }
  }
  if (i == args.size()) return fail("no command given (rz, rb, rx, rc, ro, sz, sb or sx)");
  const std::string verb_word = lower(args[i++]);
  const Verb* verb = nullptr;
  for (const Verb& v : kVerbs) {
    if (verb_word == v.name) verb = &v;
  }
  if (verb == nullptr) return fail("unknown command \"" + args[i - 1] + "\"");
  // The index has already moved past the verb, so args[i] is now its first option or path.
  c.send = verb->send;
  c.protocol = verb->protocol;
  // Keeps the letter after r or s, which tells rx, rc and ro apart; all three share
  // Protocol::Xmodem and the receive direction.
  c.verb = verb->name[1];
  const std::string allowed = verb->options;
  // Options end at the first argument that does not start with '-', and a lone "-" counts as a
  // path. In "sx -k a.txt" the -k is an option; in "sb a.txt -k" it is a second path.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string option = lower(args[i]);
    // An option that exists but is not in this verb's list falls through to the error, as with "rz
    // -g".
    if (option == "-mrr" && allowed.find('m') != std::string::npos) {
      c.resume = true;
    } else if (option == "-g" && allowed.find('g') != std::string::npos) {
      c.streaming = true;
    } else if (option == "-k" && allowed.find('k') != std::string::npos) {
      c.one_k = true;
    } else {
      return fail("\"" + args[i] + "\" is not an option of " + verb_word);
    }
  }
  for (; i < args.size(); ++i) {
    if (args[i].empty()) return fail("an empty file name");
    c.paths.push_back(args[i]);
  }
  const int count = int(c.paths.size());
  if (count < verb->min_paths) return fail(verb_word + " needs a file to send");
  // A negative max_paths switches the upper limit off. "rz a.txt" has 1 path against a limit of 0
  // and gets the first message, "rx a b" has 2 against 1 and gets the second.
  if (verb->max_paths >= 0 && count > verb->max_paths) {
    return fail(verb->max_paths == 0
                    ? verb_word + " takes no file name (files land in the current directory)"
                    : verb_word + " takes one file name");
  }
  return c;
}

// Builds the argument list without the paths, starting with the program name. "sb -k a.txt" gives
// sz, --ymodem, -vv, --1k. On the receiving side rc, ro and rx -g add --with-crc, while plain rx
// does not.
std::vector<std::string> lrzsz_options(const DszCommand& c) {
  std::vector<std::string> out;
  out.push_back(c.send ? "sz" : "rz");
  switch (c.protocol) {
    case Protocol::Zmodem:
      out.push_back("--zmodem");
      break;
    case Protocol::Ymodem:
      out.push_back("--ymodem");
      break;
    case Protocol::Xmodem:
      out.push_back("--xmodem");
      break;
  }
  out.push_back("-vv");
  if (c.send) {
    // Only a sender passes this on; for "rz -mrr" the flag is set but adds nothing to the list.
    if (c.resume) out.push_back("--resume");
    if (c.one_k) out.push_back("--1k");
  } else {
    // Restricted: no paths, no remote commands. Files land in a private
    // directory first and are moved in by dsz, so nothing is overwritten.
    out.push_back("--restricted");
    out.push_back("--keep-uppercase");
    // Plain XMODEM checks with a sum; every other receive asks for a CRC.
    if (c.protocol == Protocol::Xmodem && (c.verb != 'x' || c.streaming))
      out.push_back("--with-crc");
  }
  return out;
}

// The lines end in CR LF, which a terminal in raw mode needs. Verbs, options and limits are
// written out by hand, so a change to kVerbs or to the parser's checks has to be repeated in this
// text.
std::string dsz_usage(const std::string& program) {
  return "Usage: " + program +
         " [--drive X=DIR]... [port N | portx ADDR,IRQ] [speed B] COMMAND\r\n"
         "A file transfer driver on standard input and output (the serial line the\r\n"
         "terminal hands over), carried out by lrzsz. Progress goes to standard error.\r\n"
         "\r\n"
         "Receiving (into the current directory):\r\n"
         "  rz [-mrr]      ZMODEM. -mrr (crash recovery) is accepted; a file that\r\n"
         "                 already exists is never overwritten or appended to: the\r\n"
         "                 new copy is kept under a free name (NAME-1.EXT, ...).\r\n"
         "  rb             YMODEM (batch, CRC).\r\n"
         "  rb -g          YMODEM-g: lrzsz has no streaming YMODEM; plain YMODEM is used.\r\n"
         "  rx [NAME]      XMODEM with checksum. Without NAME the file is called\r\n"
         "                 XMODEM.DAT (or the next free name) and the name is reported.\r\n"
         "  rc [NAME]      XMODEM/CRC.\r\n"
         "  ro [NAME]      XMODEM/O: lrzsz has no overlapped XMODEM; XMODEM/CRC is used.\r\n"
         "  rx -g [NAME]   QMODEM-g: lrzsz has no streaming XMODEM; XMODEM/CRC is used.\r\n"
         "  Only base names of offered files are kept; control characters and other\r\n"
         "  unsafe characters become '_'. Nothing is written outside the current\r\n"
         "  directory, no link is followed, no existing file is replaced.\r\n"
         "\r\n"
         "Sending (DOS paths, wildcards allowed):\r\n"
         "  sz [-mrr] PATH...  ZMODEM; -mrr asks the receiver to resume (sz --resume).\r\n"
         "  sb [-k] PATH...    YMODEM, 128-byte blocks; -k sends 1K blocks.\r\n"
         "  sx [-k] PATH       XMODEM, one file; -k sends 1K blocks.\r\n"
         "\r\n"
         "DOS paths name host files through the terminal's drive mapping, matched\r\n"
         "without case: C: is / unless KORVEX_DRIVES (\"C=/;D=/srv/files\", set by the\r\n"
         "terminal) or --drive X=DIR options (which win) say otherwise.\r\n"
         "\r\n"
         "port N (1-4) / portx ADDR,IRQ and speed B are checked and reported; the line\r\n"
         "itself is standard input and output. SIGTERM or SIGINT (the terminal's Alt-N)\r\n"
         "stops the transfer, sends the ZMODEM cancel (8 CAN, 8 BS) and exits with 2.\r\n"
         "lrzsz is taken from /usr/bin (lrz/lsz or rz/sz), or from KORVEX_LRZSZ_DIR.\r\n"
         "Exit status: 0 every file transferred, 1 the transfer failed, 2 cancelled,\r\n"
         "3 a bad command line or a file to send not found.\r\n";
}

}  // namespace korvex::dsz
