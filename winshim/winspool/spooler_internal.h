// Shared by the spooler calls, its folders and the image tools.
#pragma once

#include <string>
#include <vector>

#include "handles.h"
#include "packing.h"
#include "winshim/advapi32/service_state.h"
#include "winshim/winspool/printimage.h"
#include "winshim/winspool/spooler.h"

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

// An open printer: of this computer, or of another one reached through its
// spooler ("\\SERVER\PRINTER", server then "\\SERVER").
class PrinterHandle : public HandleObject {
public:
    std::shared_ptr<TargetMachine> machine;
    std::string printer;  // the key's name
    std::string server;
    DWORD access = 0;
};

// The handle's printer, with ERROR_INVALID_HANDLE or RPC_S_SERVER_UNAVAILABLE
// (its spooler does not answer) when there is none.
std::shared_ptr<PrinterHandle> PrinterOf(HANDLE h);
std::string PrinterKeyPath(const std::string& printer);

struct Job {
    DWORD id = 0;
    std::string document, user, datatype;
    DWORD status = 0, pages = 0, haltMs = 0;
    uint64_t submitted = 0;
};
std::vector<Job> ReadJobs(TargetMachine& machine, const std::string& printer);

// A printer's level-2 record; server: empty for this computer's printers,
// else "\\NAME", which then prefixes the printer's name.
PackedRecord<PRINTER_INFO_2A> PrinterInfo2(TargetMachine& machine, const PrinterDescription& p,
                                          const std::string& server);

// "\\SERVER\PRINTER" into "\\SERVER" and "PRINTER"; false for any other name.
bool SplitRemotePrinterName(const std::string& name, std::string& server, std::string& printer);
// environment empty: every one.
std::vector<DriverDescription> ReadDrivers(TargetMachine& machine, const std::string& environment);

}  // namespace winshim::detail
