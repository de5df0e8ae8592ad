// Shared by the spooler calls, its folders and the image tools.
#pragma once

#include <string>
#include <vector>

#include "services_internal.h"
#include "winshim/winspool/printimage.h"

namespace winshim::detail {

constexpr char kPrintKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr char kPrintersKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr char kSpoolerStateKey[] = "SYSTEM\\WinShim\\Spooler";

struct PrintEnvironmentInfo {
    const char* name;
    const char* folder;  // below spool\drivers and spool\prtprocs
};
const std::vector<PrintEnvironmentInfo>& PrintEnvironments();
// The environment of the system's own processor.
std::string NativePrintEnvironment(const MachineFacts& facts);
// The spooler's driver version of an environment on this system.
unsigned long SpoolerDriverVersion(const MachineFacts& facts, const std::string& environment);
// Null, empty, this computer's name, with or without "\\".
bool IsLocalComputerName(const char* name);

std::vector<PrinterDescription> ReadPrinters(TargetMachine& machine);
// environment empty: every one.
std::vector<DriverDescription> ReadDrivers(TargetMachine& machine, const std::string& environment);

}  // namespace winshim::detail
