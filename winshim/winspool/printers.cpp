// Adding, changing and removing printers.
#include <string>

#include "inifile.h"
#include "regkey.h"
#include "registry_internal.h"
#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/winspool/spooler.h"

using namespace winshim::detail;

namespace {

// A null pointer becomes an empty string, so the value is still written rather than skipped.
std::string Text(LPCSTR text) { return text ? text : ""; }

// Looks only among the drivers of the machine's native environment and compares names
// case-insensitively.
bool DriverInstalled(TargetMachine& machine, const std::string& driver) {
    for (const winshim::DriverDescription& d : ReadDrivers(machine, NativePrintEnvironment(machine.facts)))
        if (EqualsNoCaseAscii(d.name, driver)) return true;
    return false;
}

// Windows 95, 98 and Me print through their built-in processor.
bool PrintProcessorInstalled(TargetMachine& machine, const std::string& processor) {
    // The printer is to use a processor of the native environment, found as a subkey of Print
    // Processors by a case-insensitive match.
    if (!machine.facts.nt) return true;
    const std::string key = std::string(kPrintKey) + "\\Environments\\" + NativePrintEnvironment(machine.facts) +
                            "\\Print Processors";
    for (const std::string& p : RegKey::Open(machine.hklm, key).SubKeys())
        if (EqualsNoCaseAscii(p, processor)) return true;
    return false;
}

// The port and driver that a printer is to use: 0 when both are there.
DWORD CheckPortAndDriver(TargetMachine& machine, const std::string& port, const std::string& driver) {
    // The port is checked first, so when both are missing the error is ERROR_UNKNOWN_PORT.
    PortEntry found;
    if (!FindPort(machine, port, found)) return ERROR_UNKNOWN_PORT;
    if (!DriverInstalled(machine, driver)) return ERROR_UNKNOWN_PRINTER_DRIVER;
    return 0;
}

// The values of the printer's key that a level-2 record sets.
bool WriteRecord(const RegKey& key, const PRINTER_INFO_2A& info, DWORD attributes) {
    // The writes stop at the first that fails, and the values written before it stay. A null
    // datatype is stored as "RAW" and a priority of 0 as 1. Attributes come in apart from the
    // record so that AddPrinterA can add PRINTER_ATTRIBUTE_LOCAL.
    return key.SetString("Share Name", Text(info.pShareName)) && key.SetString("Port", Text(info.pPortName)) &&
           key.SetString("Printer Driver", Text(info.pDriverName)) &&
           key.SetString("Description", Text(info.pComment)) && key.SetString("Location", Text(info.pLocation)) &&
           key.SetString("Separator File", Text(info.pSepFile)) &&
           key.SetString("Print Processor", Text(info.pPrintProcessor)) &&
           key.SetString("Datatype", info.pDatatype ? info.pDatatype : "RAW") &&
           key.SetString("Parameters", Text(info.pParameters)) && key.SetDword("Attributes", attributes) &&
           key.SetDword("Priority", info.Priority ? info.Priority : 1) &&
           key.SetDword("Default Priority", info.DefaultPriority) && key.SetDword("StartTime", info.StartTime) &&
           key.SetDword("UntilTime", info.UntilTime);
}

// Returns false so that one return both sets the error and fails; in BOOL functions it converts to
// FALSE.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// False when a key could not be deleted: the printer is still there. Once
// it is gone, a default printer that it was is handed on.
bool RemovePrinter(TargetMachine& machine, const std::string& printer) {
    // The state key goes first: if it cannot be deleted, the printer's own key is not touched.
    // PrinterGone runs only once both keys are gone.
    if (!DeleteKeyTree(machine.hklm, PrinterStatePath(printer)) || !DeleteKeyTree(machine.hklm, PrinterKeyPath(printer)))
        return false;
    PrinterGone(machine, printer);
    return true;
}

}  // namespace

namespace winshim::detail {

// Finishes a DeletePrinter that had to wait for jobs: it removes the printer only when its key
// exists, carries PRINTER_STATUS_PENDING_DELETION and has no jobs left. In any other case it does
// nothing, and a failed removal is not reported.
void ReapPrinter(TargetMachine& machine, const std::string& printer) {
    RegKey key = RegKey::Open(machine.hklm, PrinterKeyPath(printer));
    if (key.valid() && (key.Dword("Status", 0) & PRINTER_STATUS_PENDING_DELETION) && ReadJobs(machine, printer).empty())
        RemovePrinter(machine, printer);
}

// Requires a command of 0, administer access and an existing port and driver. The Name value is
// left as it is, and the attributes are written exactly as given.
BOOL WritePrinterInfo2(PrinterHandle& printer, const BYTE* record, DWORD command) {
    if (printer.printer.empty()) return Fail(ERROR_INVALID_HANDLE);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(record);
    if (!info || command != 0 || !info->pPortName || !info->pDriverName) return Fail(ERROR_INVALID_PARAMETER);
    if (!(printer.access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
    TargetMachine& machine = *printer.machine;
    if (const DWORD error = CheckPortAndDriver(machine, info->pPortName, info->pDriverName)) return Fail(error);
    RegKey key = RegKey::Open(machine.hklm, PrinterKeyPath(printer.printer), KEY_ALL_ACCESS);
    if (!key.valid()) return Fail(ERROR_INVALID_PRINTER_NAME);
    // The caller's record is const, so the WinPrint default is set on a copy.
    PRINTER_INFO_2A kept = *info;
    if (!kept.pPrintProcessor) kept.pPrintProcessor = const_cast<LPSTR>("WinPrint");
    if (!WriteRecord(key, kept, info->Attributes)) return Fail(ERROR_CANTWRITE);
    return TRUE;
}

}  // namespace winshim::detail

// The checks run in a fixed order, so the first one that fails decides the error. Only the local
// computer is served, and the caller must administer it.
extern "C" HANDLE WINAPI AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter) {
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return nullptr;
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(pPrinter);
    if (!info || !info->pPrinterName || !info->pPortName || !info->pDriverName || !info->pPrintProcessor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!CallerAdministers(*machine)) return nullptr;
    const std::string name = info->pPrinterName;
    // Backslashes and commas cannot appear in a printer name.
    if (name.empty() || name.find_first_of("\\,") != std::string::npos) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    // Names are compared case-insensitively, so "LP" is refused when "lp" exists.
    for (const winshim::PrinterDescription& p : ReadPrinters(*machine))
        if (EqualsNoCaseAscii(p.name, name)) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return nullptr;
        }
    if (const DWORD error = CheckPortAndDriver(*machine, info->pPortName, info->pDriverName)) {
        SetLastError(error);
        return nullptr;
    }
    if (!PrintProcessorInstalled(*machine, info->pPrintProcessor)) {
        SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
        return nullptr;
    }
    // A printer half made would be no printer to the spooler's calls, and
    // in their way when it is added again.
    const LONG written = InOneRegistryWrite(machine->hklm, [&]() -> LONG {
        RegKey key = RegKey::Create(machine->hklm, PrinterKeyPath(name));
        // A new printer is always marked local and starts with a status of 0.
        return key.SetString("Name", name) && WriteRecord(key, *info, info->Attributes | PRINTER_ATTRIBUTE_LOCAL) &&
                       key.SetDword("Status", 0)
                   ? ERROR_SUCCESS
                   : ERROR_CANTWRITE;
    });
    if (written != ERROR_SUCCESS) {
        SetLastError(ERROR_CANTWRITE);
        return nullptr;
    }
    // The new handle carries full access and an empty server, so it works as a handle to a local
    // printer.
    auto handle = std::make_shared<PrinterHandle>();
    handle->machine = machine;
    handle->printer = name;
    handle->access = PRINTER_ALL_ACCESS;
    return AddHandle(handle);
}

// With no queued jobs the printer is removed at once. Otherwise it is only flagged
// PRINTER_STATUS_PENDING_DELETION and ReapPrinter removes it later. The handle itself stays open
// in both cases.
extern "C" BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
    auto printer = PrinterOf(hPrinter);
    if (!printer) return FALSE;
    if (printer->printer.empty()) return Fail(ERROR_INVALID_HANDLE);
    if (!(printer->access & DELETE)) return Fail(ERROR_ACCESS_DENIED);
    TargetMachine& machine = *printer->machine;
    RegKey key = RegKey::Open(machine.hklm, PrinterKeyPath(printer->printer), KEY_ALL_ACCESS);
    if (!key.valid()) return Fail(ERROR_INVALID_PRINTER_NAME);
    if (ReadJobs(machine, printer->printer).empty())
        return RemovePrinter(machine, printer->printer) ? TRUE : Fail(ERROR_CANTWRITE);
    // Queued jobs print first; a paused printer would keep them for ever.
    const DWORD status = key.Dword("Status", 0);
    // Jobs are queued and the printer is paused: it is refused, not flagged.
    if (status & PRINTER_STATUS_PAUSED) return Fail(ERROR_ACCESS_DENIED);
    // The flag is added to the other status bits, so they are kept, and calling again only sets it
    // once more.
    if (!key.SetDword("Status", status | PRINTER_STATUS_PENDING_DELETION)) return Fail(ERROR_CANTWRITE);
    return TRUE;
}
