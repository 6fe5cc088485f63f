// The values worked out once per run from the start directory, the files
// found there and the configuration record. Other parts of the terminal use
// them as they stand.
#pragma once

#include <cstdint>
#include <string>

#include "app/config_record.h"
#include "machine/dos.h"

namespace korvex::app {

struct DerivedValues {
  std::string StartDir;
  // Where the files shipped with the program are, as a DOS path; empty when
  // the drives reach no such directory.
  std::string ShippedDataDir;
  std::string DriverName;  // "GSZ ", "DSZ " or empty: the driver that runs
  // A DSZ or GSZ of the user's is in the start directory but may not run
  // (the host's rule), so the one beside the program, if any, runs instead.
  bool DriverRefused = false;
  std::string DriverPortArg;  // "port 1" ... or "portx 3e8,5"
  std::string ReceiveCommand;
  std::string ModemInit;
  std::string DialPrefix;
  std::string DownloadPath;
  int16_t PortNumber = 0;
  int16_t ActiveSampleRate = 8000;
  std::string FileNameChars;
  std::string TextChars;
  std::string PortAddressText;  // hexadecimal PortBase, for the status screen
  std::string IrqText;
  std::string BaudText;
};

// Characters a file-name field accepts.
std::string file_name_chars();

// The current directory as the terminal keeps it: a root ("C:\") becomes its
// drive and colon, so that appending "\" + a name never doubles the backslash.
std::string start_dir_from(const std::string& current_dir);

// "GSZ " when GSZ is in the current directory, else "DSZ " when DSZ is, else
// empty. A driver is a .COM or .EXE file or, on this host, an executable
// without an extension.
std::string detect_driver_name(machine::Dos& dos);
// Whether the driver `stem` ("DSZ", "GSZ") is in the current directory as
// detect_driver_name looks for it.
bool driver_present(machine::Dos& dos, const std::string& stem);

// "port 1" ... "port 4" for the four standard port/IRQ pairs, else
// "portx " + lower-case hexadecimal base + "," + decimal IRQ.
std::string driver_port_arg(int16_t port_base, int16_t port_irq);
// 1-8 for the pairs the comm-port menu lists, else 0.
int16_t port_number(int16_t port_base, int16_t port_irq);

// The ZMODEM receive command line of the protocol driver.
std::string receive_command(const std::string& start_dir, const std::string& driver_name,
                            const std::string& port_arg, int32_t baud_rate);

// Fills every value that depends on the record (not StartDir, DriverName
// and the character sets, which come first): ModemInit, DriverPortArg,
// PortNumber, the status-screen texts, DialPrefix, DownloadPath,
// ActiveSampleRate and ReceiveCommand.
void derive_from_config(DerivedValues& derived, const ConfigRecord& config);

}  // namespace korvex::app
