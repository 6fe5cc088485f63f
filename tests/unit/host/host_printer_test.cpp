// The printer option's forms, and print jobs into a file and through a
// command on this host.
#include "host/host_printer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "host/host_options.h"

namespace korvex::host {
namespace {

using Kind = PrinterWiring::Kind;

struct OptionCase {
  std::vector<std::string> args;
  PrinterWiring expected;
};

// Covers each accepted spelling, including no option at all, which equals "auto". Every case must
// also leave the command tail empty.
TEST(PrinterOption, EveryFormIsParsed) {
  const std::string cwd = std::filesystem::current_path().string();
  // A relative file path is made absolute against the current directory. A command is split at
  // runs of spaces, so the two spaces before "-o" give no empty argument, and the semicolon stays
  // inside the first word instead of ending a command.
  const OptionCase cases[] = {
      {{}, {Kind::automatic, "", {}}},
      {{"--printer", "auto"}, {Kind::automatic, "", {}}},
      {{"--printer=none"}, {Kind::none, "", {}}},
      {{"--printer", "file:/tmp/print.txt"}, {Kind::file, "/tmp/print.txt", {}}},
      {{"--printer", "file:out/p.txt"}, {Kind::file, cwd + "/out/p.txt", {}}},
      {{"--printer", "command:lpr"}, {Kind::command, "", {"lpr"}}},
      {{"--printer", "command:lpr -P office  -o sides=one-sided"},
       {Kind::command, "", {"lpr", "-P", "office", "-o", "sides=one-sided"}}},
      {{"--printer", "command:/usr/bin/lp;rm -rf x"},
       {Kind::command, "", {"/usr/bin/lp;rm", "-rf", "x"}}},
  };
  for (const OptionCase& c : cases) {
    // back() is undefined on an empty vector, so the case without arguments needs its own label.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    const HostOptions o = parse_host_options(c.args);
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(o.printer, c.expected);
    EXPECT_EQ(o.command_tail, "");
  }
}

TEST(PrinterOption, AutoTakesTheSpoolerOnThePathElseNone) {
  fakes::TempDir dir;
  // The file needs execute permission as well as the right name to count as a program on the path.
  auto executable = [&](const std::string& name) {
    dir.write_file(name, "#!/bin/sh\n");
    std::filesystem::permissions(dir.path() + "/" + name, std::filesystem::perms::owner_all);
  };
  const PrinterWiring automatic;
  EXPECT_EQ(resolve_printer_wiring(automatic, dir.path() + "/none").kind, Kind::none);
  executable("a/lp");
  PrinterWiring lp = resolve_printer_wiring(automatic, dir.path() + "/a");
  EXPECT_EQ(lp.argv, std::vector<std::string>{"lp"});
  executable("b/lpr");
  // lp is in the earlier directory and lpr in the later one, yet lpr is chosen: the preference
  // between programs outranks the order of the path.
  PrinterWiring lpr = resolve_printer_wiring(automatic, dir.path() + "/a:" + dir.path() + "/b");
  EXPECT_EQ(lpr.argv, std::vector<std::string>{"lpr"});
  const PrinterWiring none{Kind::none, "", {}};
  // An explicit choice is returned unchanged, even though this path does hold an lpr.
  EXPECT_EQ(resolve_printer_wiring(none, dir.path() + "/b"), none);
}

// Runs one whole job and stops at the first step that fails, so a failed open is followed by
// neither write nor close.
bool print_job(HostPrinter& printer, const std::vector<std::string>& pieces) {
  if (!printer.open_job()) return false;
  for (const std::string& p : pieces)
    if (!printer.write(p)) return false;
  return printer.close_job();
}

// The second job must follow the first in the file, with its form feed and line ends unchanged.
TEST(HostPrinter, JobsAreAppendedToTheFile) {
  fakes::TempDir dir;
  HostPrinter printer({Kind::file, dir.path() + "/print.txt", {}});
  fakes::RecordingErrors errors;
  printer.set_error_trap(&errors);
  EXPECT_TRUE(print_job(printer, {"one\r\n", "two\r\n"}));
  EXPECT_TRUE(print_job(printer, {"\f\r\n"}));
  EXPECT_EQ(dir.read_file("print.txt"), "one\r\ntwo\r\n\f\r\n");
  EXPECT_TRUE(errors.errors.empty());
}

TEST(HostPrinter, ACommandGetsTheJobOnItsInputWithoutAShell) {
  fakes::TempDir dir;
  // A shell would split this name at the space, expand "$x" and end the command at the semicolon.
  // The file appears under its literal name only if the argument is passed on as it is.
  const std::string out = dir.path() + "/spooled $x;.txt";
  HostPrinter printer({Kind::command, "", {"tee", out}});
  fakes::RecordingErrors errors;
  printer.set_error_trap(&errors);
  std::string big;
  // This makes 228,890 bytes, more than the 64 KiB a Linux pipe holds by default, so the job
  // cannot simply be parked in a pipe before the command reads it.
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(print_job(printer, {"head\r\n", big}));
  // The file is read as soon as the job is closed, so close_job must not return before the command
  // has finished writing.
  EXPECT_EQ(dir.read_file("spooled $x;.txt"), "head\r\n" + big);
  EXPECT_TRUE(errors.errors.empty());
}

struct FailureCase {
  const char* name;
  PrinterWiring wiring;
  int error;
};

TEST(HostPrinter, FailuresAreReportedByNumber) {
  fakes::TempDir dir;
  const FailureCase cases[] = {
      {"no printer", {Kind::none, "", {}}, machine::kDeviceUnavailable},
      {"no such program",
       {Kind::command, "", {dir.path() + "/no-such-spooler"}},
       machine::kDeviceUnavailable},
      {"the command fails", {Kind::command, "", {"false"}}, machine::kDeviceIoError},
      {"no such directory",
       {Kind::file, dir.path() + "/no/such/print.txt", {}},
       machine::kPathNotFound},
  };
  const std::string fifo = dir.path() + "/fifo";
  // Opening a FIFO for writing normally blocks until somebody reads it. This case therefore also
  // requires the printer to give up with an error instead of hanging.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<FailureCase> all(std::begin(cases), std::end(cases));
  all.push_back({"a FIFO nobody reads", {Kind::file, fifo, {}}, machine::kDeviceIoError});
  for (const FailureCase& c : all) {
    SCOPED_TRACE(c.name);
    HostPrinter printer(c.wiring);
    fakes::RecordingErrors errors;
    printer.set_error_trap(&errors);
    EXPECT_FALSE(print_job(printer, {"text\r\n"}));
    // Comparing the whole list means that each failed job reports exactly one error number.
    EXPECT_EQ(errors.errors, std::vector<int>{c.error});
  }
}

}  // namespace
}  // namespace korvex::host
