/*
 * Turns the port settings, the configuration record and the driver files found on disk into the
 * strings and numbers the terminal uses later. find_port's table serves both the driver argument
 * and the port number, so the two agree on what a standard pair is. derive_from_config puts
 * everything together and builds ReceiveCommand last, from the DriverPortArg it has just set and
 * the StartDir and DriverName already there.
 */
#include "app/derived_values.h"
#include "ui/conversions.h"

#include <array>
#include <cstdio>

namespace korvex::app {

namespace {

struct StandardPort {
  int16_t base;
  int16_t irq;
  const char* arg;  // nullptr: the portx form
  int16_t number;
};

// A base alone does not identify a port: 0x3E8 is number 3 with IRQ 4, 5 with IRQ 2 and 7 with IRQ
// 5. Lookups therefore match both fields.
constexpr std::array<StandardPort, 8> kStandardPorts{{
    {0x3F8, 4, "port 1", 1},
    {0x2F8, 3, "port 2", 2},
    {0x3E8, 4, "port 3", 3},
    {0x2E8, 3, "port 4", 4},
    {0x3E8, 2, nullptr, 5},
    {0x2E8, 2, nullptr, 6},
    {0x3E8, 5, nullptr, 7},
    {0x2E8, 5, nullptr, 8},
}};

const StandardPort* find_port(int16_t base, int16_t irq) {
  for (const StandardPort& p : kStandardPorts) {
    if (p.base == base && p.irq == irq) return &p;
  }
  return nullptr;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

// The longest result is four digits and the terminator, which fits the buffer.
std::string hex(uint16_t value, bool upper_case) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, upper_case ? "%X" : "%x", unsigned(value));
  return buffer;
}

}  // namespace

bool driver_present(machine::Dos& dos, const std::string& stem) {
  machine::FindData probe;
  for (const char* suffix : {".COM", ".EXE", ""}) {
    if (dos.find_first(probe, stem + suffix, 0) == 1) return true;
  }
  return false;
}

std::string file_name_chars() {
  return std::string(":\\-!.=&_$@%^()=|") + "`" + "~" +
         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
}

std::string start_dir_from(const std::string& current_dir) {
  // Length is enough to tell a root: "C:\" has three characters, while the shortest directory
  // below it, such as "C:\A", has four.
  return current_dir.size() == 3 ? current_dir.substr(0, 2) : current_dir;
}

std::string detect_driver_name(machine::Dos& dos) {
  std::string name;
  if (driver_present(dos, "DSZ")) name = "DSZ ";
  // Tested second so that GSZ replaces DSZ when both are there. The trailing space belongs to the
  // name, as receive_command adds none.
  if (driver_present(dos, "GSZ")) name = "GSZ ";
  return name;
}

std::string driver_port_arg(int16_t port_base, int16_t port_irq) {
  const StandardPort* p = find_port(port_base, port_irq);
  if (p != nullptr && p->arg != nullptr) return p->arg;
  // Pairs 5 to 8 are in the table but have no argument of their own, so they come here too: 0x3E8
  // with IRQ 5 gives "portx 3e8,5".
  return "portx " + hex(uint16_t(port_base), false) + "," + std::to_string(port_irq);
}

int16_t port_number(int16_t port_base, int16_t port_irq) {
  const StandardPort* p = find_port(port_base, port_irq);
  return p != nullptr ? p->number : 0;
}

std::string receive_command(const std::string& start_dir, const std::string& driver_name,
                            const std::string& port_arg, int32_t baud_rate) {
  // With "C:", "GSZ ", "port 1" and 57600 this gives "C:\GSZ port 1 speed 57600 rz -mrr".
  return start_dir + "\\" + driver_name + lower(port_arg) + " speed " + std::to_string(baud_rate) +
         " rz -mrr";
}

void derive_from_config(DerivedValues& d, const ConfigRecord& config) {
  d.ModemInit = ui::trim_spaces(config.InitString);
  d.DriverPortArg = driver_port_arg(config.PortBase, config.PortIrq);
  d.PortNumber = port_number(config.PortBase, config.PortIrq);
  d.PortAddressText = hex(uint16_t(config.PortBase), true);
  d.IrqText = std::to_string(config.PortIrq);
  // Mode 'T' gives "ATDT", 'P' gives "ATDP".
  d.DialPrefix = std::string("ATD") + config.DialMode;
  d.DownloadPath = ui::trim_spaces(config.DownloadDir);
  d.ActiveSampleRate = config.SampleRate;
  d.BaudText = std::to_string(config.BaudRate);
  d.ReceiveCommand = receive_command(d.StartDir, d.DriverName, d.DriverPortArg, config.BaudRate);
}

}  // namespace korvex::app
