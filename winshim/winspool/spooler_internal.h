// Shared by the spooler calls, its folders and the image tools.
#pragma once

#include <string>
#include <vector>

#include "winshim/errors.h"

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
    // Set for a port monitor's configuration handle (",XcvMonitor NAME").
    std::string xcvMonitor;
    // The document being sent (StartDocPrinterA until EndDocPrinter).
    DWORD job = 0;
    DWORD pages = 0;
    bool pageOpen = false;
    std::vector<BYTE> data;
};

// This computer's spooler, null with RPC_S_SERVER_UNAVAILABLE when it does
// not answer.
std::shared_ptr<TargetMachine> LocalSpooler();
// The local spooler for an enumeration call: null with RPC_X_NULL_REF_POINTER
// when a count pointer is missing, RPC_S_SERVER_UNAVAILABLE when pName names
// another computer or the spooler does not answer.
std::shared_ptr<TargetMachine> SpoolerToEnumerate(const char* pName, const DWORD* pcbNeeded,
                                                  const DWORD* pcReturned);
// False with ERROR_ACCESS_DENIED when the user of an NT system is not an
// administrator: the spooler's changes are theirs alone.
bool CallerAdministers(const TargetMachine& machine);

// Enumerations: the records with their texts, or nothing with
// ERROR_INSUFFICIENT_BUFFER and the size needed.
template <typename T>
BOOL Deliver(const std::vector<PackedRecord<T>>& items, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded,
             LPDWORD pcReturned) {
    const size_t needed = PackedSize(items);
    *pcbNeeded = static_cast<DWORD>(needed);
    *pcReturned = 0;
    if (needed > cbBuf || (needed && !buffer)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PackInto(items, buffer, cbBuf);
    *pcReturned = static_cast<DWORD>(items.size());
    return TRUE;
}

struct PortEntry {
    std::string name;
    std::string monitor;
};
std::string MonitorsKeyPath();
std::vector<std::string> ReadMonitors(TargetMachine& machine);
// In the order of their monitors, then of their names.
std::vector<PortEntry> ReadPorts(TargetMachine& machine);
// The port's entry; false when there is none (names compared without case).
bool FindPort(TargetMachine& machine, const std::string& name, PortEntry& port);
bool PortInUse(TargetMachine& machine, const std::string& port);
// SetPrinterA level 2.
BOOL WritePrinterInfo2(PrinterHandle& printer, const BYTE* record, DWORD command);
// The layer's own state of a printer (its jobs).
std::string PrinterStatePath(const std::string& printer);
// Removes a printer marked for deletion once its last job is gone.
void ReapPrinter(TargetMachine& machine, const std::string& printer);
// The printer has gone: when it was this computer's user's default printer,
// the first printer left becomes the default, or none is (defaultprinter.cpp).
void PrinterGone(TargetMachine& machine, const std::string& printer);
// ",XcvMonitor NAME": a configuration handle of the monitor, or false with
// the error set (the name does not ask for one when it returns false with
// error 0).
bool OpenXcvHandle(const std::string& name, PrinterHandle& handle, DWORD& error);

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
// Queues a new job on the printer (its key's name); 0 when the printer is
// marked for deletion or its state cannot be written.
DWORD CreateJob(TargetMachine& machine, const std::string& printer, const std::string& document,
                const std::string& datatype, DWORD status);
// The job's registry key below HKLM.
std::string JobKeyPath(const std::string& printer, DWORD id);
// A job's spool file in the spool folder ("PRINTERS\<id, five digits>"),
// extension ".SPL" for its data, ".SHD" for its shadow file.
std::string SpoolFilePath(const TargetMachine& machine, DWORD id, const char* extension);
// Takes a job off its printer with the spool files that it wrote, as
// Windows does whenever a job goes (printed, cancelled, purged): the files
// first, so that a job never goes leaving them behind. False (the error
// left: a spool file's, else ERROR_CANTWRITE) when the job stays.
bool DeleteJob(TargetMachine& machine, const std::string& printer, DWORD id);

// A printer's level-2 record; server: empty for this computer's printers,
// else "\\NAME", which then prefixes the printer's name.
PackedRecord<PRINTER_INFO_2A> PrinterInfo2(TargetMachine& machine, const PrinterDescription& p,
                                          const std::string& server);

// "\\SERVER\PRINTER" into "\\SERVER" and "PRINTER"; false for any other name.
bool SplitRemotePrinterName(const std::string& name, std::string& server, std::string& printer);
// environment empty: every one.
std::vector<DriverDescription> ReadDrivers(TargetMachine& machine, const std::string& environment);
// The environment's registry key of drivers of one version (Windows 95, 98
// and Me keep no version).
std::string DriverKeyPath(const TargetMachine& machine, const std::string& environment, unsigned long version);
// The environment's driver folder and the folder of one version in it.
std::string DriverFolder(const TargetMachine& machine, const std::string& environment);
std::string DriverVersionFolder(const TargetMachine& machine, const std::string& environment, unsigned long version);
// The environment's proper name; empty for an unknown one.
std::string KnownEnvironment(const std::string& name);

}  // namespace winshim::detail
