// The print spooler's calls: printers and their jobs, printer drivers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "handles.h"
#include "inifile.h"
#include "packing.h"
#include "regkey.h"
#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/modules.h"
#include "winshim/winspool/spooler.h"
#include "winshim/sysinfo.h"
#include "winshim/testing.h"

namespace winshim::detail {

// A printer's job state lives under kSpoolerStateKey, apart from its key below Print\Printers; for
// printer "Laser" this gives "SYSTEM\WinShim\Spooler\Laser".
std::string PrinterStatePath(const std::string& printer) { return std::string(kSpoolerStateKey) + "\\" + printer; }

// Every call first needs a spooler that answers.
std::shared_ptr<TargetMachine> LocalSpooler() {
    DWORD error = 0;
    std::shared_ptr<TargetMachine> machine = ConnectMachine(nullptr, error);
    // ConnectMachine's own error is dropped. A machine that cannot be reached and one whose
    // spooler does not answer both end as null with RPC_S_SERVER_UNAVAILABLE.
    if (machine && !SpoolerAnswers(*machine)) machine.reset();
    if (!machine) SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return machine;
}

std::shared_ptr<TargetMachine> SpoolerToEnumerate(const char* pName, const DWORD* pcbNeeded,
                                                  const DWORD* pcReturned) {
    // The count pointers are checked before the name. A null pointer therefore reports
    // RPC_X_NULL_REF_POINTER even when pName names another computer.
    if (!pcbNeeded || !pcReturned) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return nullptr;
    }
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    return LocalSpooler();
}

bool CallerAdministers(const TargetMachine& machine) {
    // Systems other than NT always pass. On NT only an administrator passes.
    if (!machine.facts.nt || machine.facts.administrator) return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

std::string PrinterKeyPath(const std::string& printer) { return std::string(kPrintersKey) + "\\" + printer; }

std::shared_ptr<PrinterHandle> PrinterOf(HANDLE h) {
    // HandleAs gives null for an unknown handle or one of another kind. The spooler then checked
    // is the handle's own machine, which for "\\SERVER\PRINTER" handles is the remote one.
    auto printer = HandleAs<PrinterHandle>(h);
    if (!printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!SpoolerAnswers(*printer->machine)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    return printer;
}


std::vector<Job> ReadJobs(TargetMachine& machine, const std::string& printer) {
    std::vector<Job> jobs;
    RegKey state = RegKey::Open(machine.hklm, PrinterStatePath(printer));
    RegKey list = RegKey::Open(state.get(), "Jobs");
    // PausedAt is 0 while the printer runs. SetPrinterA writes it on a pause and deletes it on
    // resume.
    const uint64_t pausedAt = state.Qword("PausedAt", 0);
    for (const std::string& sub : list.SubKeys()) {
        RegKey key = RegKey::Open(list.get(), sub);
        Job job;
        // The job id is the subkey's name read as a decimal number, so subkey "12" becomes id 12.
        job.id = static_cast<DWORD>(std::strtoul(sub.c_str(), nullptr, 10));
        job.document = key.String("Document");
        job.user = key.String("User");
        job.datatype = key.String("Datatype");
        job.status = key.Dword("Status", 0);
        job.pages = key.Dword("Pages", 1);
        // HaltMs delays the pause for a job that was printing. With PausedAt 1000 and HaltMs 250,
        // the job reads as paused from clock 1250 on. kNever keeps it printing. The change exists
        // only in the returned copy and is never written back.
        job.haltMs = key.Dword("HaltMs", 0);
        // A printing job goes on until its page is out once the printer is paused.
        if (pausedAt && (job.status & JOB_STATUS_PRINTING) && job.haltMs != winshim::testing::kNever &&
            ClockNow() >= pausedAt + job.haltMs)
            job.status = (job.status & ~JOB_STATUS_PRINTING) | JOB_STATUS_PAUSED;
        jobs.push_back(job);
    }
    // Sorting by numeric id puts job 9 before job 10, whatever order the subkey names come in.
    // EnumJobsA's positions rely on this order.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return jobs;
}

std::string JobKeyPath(const std::string& printer, DWORD id) {
    // For printer "Laser" and id 7 this gives kSpoolerStateKey + "\Laser\Jobs\7".
    return PrinterStatePath(printer) + "\\Jobs\\" + std::to_string(id);
}

std::string SpoolFilePath(const TargetMachine& machine, DWORD id, const char* extension) {
    // Windows NT keeps spool files in System32\spool\PRINTERS, Windows 95,
    // 98 and Me in SPOOL\PRINTERS of the Windows folder.
    char folder[MAX_PATH] = {};
    // If a directory call fails, folder stays zeroed, and the path then starts with the spool
    // subfolder alone.
    if (machine.facts.nt) GetSystemDirectoryA(folder, MAX_PATH);
    else GetWindowsDirectoryA(folder, MAX_PATH);
    char name[32];
    // %05lu pads to at least five digits, so id 42 with ".SPL" gives "00042.SPL". Ids above 99999
    // simply get more digits, well within the 32 bytes.
    std::snprintf(name, sizeof name, "%05lu%s", static_cast<unsigned long>(id), extension);
    return std::string(folder) + (machine.facts.nt ? "\\spool" : "\\SPOOL") + "\\PRINTERS\\" + name;
}

bool DeleteJob(TargetMachine& machine, const std::string& printer, DWORD id) {
    const std::string key = JobKeyPath(printer, id);
    // Only the files that the job wrote: the name its data went to, and its
    // shadow beside it.
    const std::string written = RegKey::Open(machine.hklm, key).String("Spool File");
    const std::string data = SpoolFilePath(machine, id, ".SPL");
    // The files are touched only when the job recorded a "Spool File" and it equals the computed
    // .SPL path, ignoring case. Otherwise only the registry key is removed.
    if (!written.empty() && EqualsNoCaseAscii(written, data)) {
        for (const std::string& file : {data, SpoolFilePath(machine, id, ".SHD")}) {
            // Attributes are reset first so that a read-only spool file can still be deleted.
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A file that is already gone counts as deleted. Any other failure returns false
            // before the key is touched, so the job stays with DeleteFileA's error set.
            if (!DeleteFileA(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        }
    }
    if (DeleteKeyTree(machine.hklm, key)) return true;
    SetLastError(ERROR_CANTWRITE);
    return false;
}

DWORD CreateJob(TargetMachine& machine, const std::string& printer, const std::string& document,
                const std::string& datatype, DWORD status) {
    // A printer marked for deletion takes no new job.
    if (RegKey::Open(machine.hklm, PrinterKeyPath(printer)).Dword("Status", 0) & PRINTER_STATUS_PENDING_DELETION)
        return 0;
    // Job ids are the spooler's, not a printer's: they name the spool files.
    RegKey spooler = RegKey::Create(machine.hklm, kSpoolerStateKey);
    // NextJob starts at 1 when absent, so 0 never names a job and can serve as the failure value.
    // The counter is advanced before the job key is written, so a failed write still uses up its
    // id.
    const DWORD id = spooler.Dword("NextJob", 1);
    if (!spooler.SetDword("NextJob", id + 1)) return 0;
    RegKey job = RegKey::Create(machine.hklm, JobKeyPath(printer, id));
    // The job starts with one page, no halt delay and the user of the machine it is queued on.
    const bool ok = job.SetString("Document", document) && job.SetString("User", machine.facts.userName) &&
                    job.SetString("Datatype", datatype) && job.SetDword("Status", status) &&
                    job.SetDword("HaltMs", 0) && job.SetDword("Pages", 1);
    return ok ? id : 0;
}

const std::vector<PrintEnvironmentInfo>& PrintEnvironments() {
    // Each entry pairs an environment's name with its folder name under spool\drivers and
    // spool\prtprocs.
    static const std::vector<PrintEnvironmentInfo> environments = {
        {"Windows NT x86", "w32x86"},
        {"Windows x64", "x64"},
        {"Windows 4.0", "win40"},
    };
    return environments;
}

std::string NativePrintEnvironment(const MachineFacts& facts) {
    // Windows 95, 98 and Me have only "Windows 4.0". NT picks by processor.
    if (!facts.nt) return "Windows 4.0";
    return facts.x64 ? "Windows x64" : "Windows NT x86";
}

unsigned long SpoolerDriverVersion(const MachineFacts& facts, const std::string& environment) {
    // Version 0 means an unversioned driver. NT 5 and later give 3, so NT 4 (major 4) gives 2.
    if (!facts.nt || EqualsNoCaseAscii(environment, "Windows 4.0")) return 0;
    return facts.major >= 5 ? 3 : 2;
}

bool IsLocalComputerName(const char* name) {
    if (!name || !*name) return true;
    std::string computer(name);
    // "\\\\" in C++ source is two backslashes, so "\\HOST" is compared as "HOST". This computer's
    // name comes from Machine(), not from any TargetMachine.
    if (computer.compare(0, 2, "\\\\") == 0) computer.erase(0, 2);
    return EqualsNoCaseAscii(computer, Machine().computerName);
}

std::vector<PrinterDescription> ReadPrinters(TargetMachine& machine) {
    std::vector<PrinterDescription> printers;
    RegKey all = RegKey::Open(machine.hklm, kPrintersKey);
    for (const std::string& sub : all.SubKeys()) {
        RegKey key = RegKey::Open(all.get(), sub);
        PrinterDescription p;
        p.name = key.String("Name");
        // A printer key without a "Name" value takes its subkey's name.
        if (p.name.empty()) p.name = sub;
        p.driver = key.String("Printer Driver");
        p.port = key.String("Port");
        p.share = key.String("Share Name");
        p.comment = key.String("Description");
        p.location = key.String("Location");
        // A missing Attributes value reads as a local printer.
        p.attributes = key.Dword("Attributes", PRINTER_ATTRIBUTE_LOCAL);
        p.status = key.Dword("Status", 0);
        printers.push_back(p);
    }
    return printers;
}

PackedRecord<PRINTER_INFO_2A> PrinterInfo2(TargetMachine& machine, const PrinterDescription& p,
                                          const std::string& server) {
    PackedRecord<PRINTER_INFO_2A> r;
    RegKey key = RegKey::Open(machine.hklm, PrinterKeyPath(p.name));
    if (!server.empty()) r.Text(&PRINTER_INFO_2A::pServerName, server);
    // With server "\\HOST" and printer "Laser" the name becomes "\\HOST\Laser". pServerName is
    // only set for a remote printer.
    r.Text(&PRINTER_INFO_2A::pPrinterName, server.empty() ? p.name : server + "\\" + p.name);
    r.Text(&PRINTER_INFO_2A::pShareName, p.share);
    r.Text(&PRINTER_INFO_2A::pPortName, p.port);
    r.Text(&PRINTER_INFO_2A::pDriverName, p.driver);
    r.Text(&PRINTER_INFO_2A::pComment, p.comment);
    r.Text(&PRINTER_INFO_2A::pLocation, p.location);
    r.Text(&PRINTER_INFO_2A::pSepFile, key.String("Separator File"));
    r.Text(&PRINTER_INFO_2A::pPrintProcessor, key.String("Print Processor"));
    r.Text(&PRINTER_INFO_2A::pDatatype, key.String("Datatype"));
    r.Text(&PRINTER_INFO_2A::pParameters, key.String("Parameters"));
    // Records built for another computer's printer are marked network on top of their stored
    // attributes.
    r.record.Attributes = p.attributes | (server.empty() ? 0 : PRINTER_ATTRIBUTE_NETWORK);
    r.record.Priority = key.Dword("Priority", 1);
    r.record.DefaultPriority = key.Dword("Default Priority", 0);
    r.record.StartTime = key.Dword("StartTime", 0);
    r.record.UntilTime = key.Dword("UntilTime", 0);
    r.record.Status = p.status;
    // The job count reads the whole job list, including each job's HaltMs adjustment.
    r.record.cJobs = static_cast<DWORD>(ReadJobs(machine, p.name).size());
    return r;
}

std::vector<DriverDescription> ReadDrivers(TargetMachine& machine, const std::string& environment) {
    std::vector<DriverDescription> drivers;
    RegKey environments = RegKey::Open(machine.hklm, std::string(kPrintKey) + "\\Environments");
    for (const std::string& env : environments.SubKeys()) {
        // An empty environment matches every subkey. Otherwise the name is compared without case.
        if (!environment.empty() && !EqualsNoCaseAscii(env, environment)) continue;
        RegKey list = RegKey::Open(environments.get(), env + "\\Drivers");
        // Each driver is appended to drivers with env as its environment. A "Version" value, when
        // present, overrides the version taken from the key layout.
        auto read = [&](const RegKey& parent, const std::string& name, unsigned long version) {
            RegKey key = RegKey::Open(parent.get(), name);
            DriverDescription d;
            d.name = name;
            d.environment = env;
            d.version = key.Dword("Version", version);
            d.driverFile = key.String("Driver");
            d.dataFile = key.String("Data File");
            d.configFile = key.String("Configuration File");
            d.helpFile = key.String("Help File");
            d.dependentFiles = key.MultiString("Dependent Files");
            d.monitor = key.String("Monitor");
            d.datatype = key.String("Datatype");
            drivers.push_back(d);
        };
        for (const std::string& sub : list.SubKeys()) {
            // "Version-3" gives default version 3 for each driver below it. A subkey named exactly
            // "Version-" fails the length test and is read as a driver itself.
            if (sub.size() > 8 && EqualsNoCaseAscii(sub.substr(0, 8), "Version-")) {
                RegKey versioned = RegKey::Open(list.get(), sub);
                for (const std::string& name : versioned.SubKeys())
                    read(versioned, name, std::strtoul(sub.c_str() + 8, nullptr, 10));
            } else {
                // Drivers kept directly under Drivers, as Windows 95, 98 and Me do, default to
                // version 0.
                read(list, sub, 0);
            }
        }
    }
    return drivers;
}

}  // namespace winshim::detail

using namespace winshim::detail;

namespace winshim::testing {

unsigned long AddPrintJob(const char* printer, const char* document, unsigned long status, unsigned long haltMs) {
    DWORD error = 0;
    std::shared_ptr<TargetMachine> machine = ConnectMachine(nullptr, error);
    if (!machine || !printer) return 0;
    std::string name;
    // The stored name is used, not the caller's spelling. When names match more than once, the
    // last match wins.
    for (const winshim::PrinterDescription& p : ReadPrinters(*machine))
        if (EqualsNoCaseAscii(p.name, printer)) name = p.name;
    if (name.empty()) return 0;
    const DWORD id = CreateJob(*machine, name, document ? document : "", "RAW", status);
    // CreateJob always writes HaltMs 0, so the requested delay is set afterwards on the new job's
    // key.
    if (id) RegKey::Open(machine->hklm, JobKeyPath(name, id), KEY_ALL_ACCESS).SetDword("HaltMs", haltMs);
    return id;
}

bool CompletePrintJob(const char* printer, unsigned long id) {
    DWORD error = 0;
    std::shared_ptr<TargetMachine> machine = ConnectMachine(nullptr, error);
    if (!machine || !printer) return false;
    for (const winshim::PrinterDescription& p : ReadPrinters(*machine)) {
        if (!EqualsNoCaseAscii(p.name, printer)) continue;
        // An id with no job key fails before anything is deleted. Only the first printer whose
        // name matches is tried.
        if (!RegKey::Open(machine->hklm, JobKeyPath(p.name, id)).valid() || !DeleteJob(*machine, p.name, id))
            return false;
        // ReapPrinter lets a printer marked for deletion go once this was its last job.
        ReapPrinter(*machine, p.name);
        return true;
    }
    return false;
}

}  // namespace winshim::testing

extern "C" BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                     LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return FALSE;
    }
    // Only levels 1, 2, 4 and 5 pass, so the default case below is level 5.
    if (Level != 1 && Level != 2 && Level != 4 && Level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    // Only this computer's own printers are there: no connections, no network.
    const bool local = (Flags & PRINTER_ENUM_LOCAL) ||
                       ((Flags & PRINTER_ENUM_NAME) && IsLocalComputerName(Name));
    std::vector<winshim::PrinterDescription> printers;
    if (local) printers = ReadPrinters(*machine);
    switch (Level) {
        case 1: {
            std::vector<PackedRecord<PRINTER_INFO_1A>> items;
            for (const auto& p : printers) {
                PackedRecord<PRINTER_INFO_1A> r;
                r.record.Flags = PRINTER_ENUM_ICON8;
                // The description joins name, driver and location with commas, so "Laser", "PS",
                // "Hall" gives "Laser,PS,Hall".
                r.Text(&PRINTER_INFO_1A::pDescription, p.name + "," + p.driver + "," + p.location);
                r.Text(&PRINTER_INFO_1A::pName, p.name);
                r.Text(&PRINTER_INFO_1A::pComment, p.comment);
                items.push_back(std::move(r));
            }
            return Deliver(items, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
        }
        case 2: {
            std::vector<PackedRecord<PRINTER_INFO_2A>> items;
            for (const auto& p : printers) items.push_back(PrinterInfo2(*machine, p, ""));
            return Deliver(items, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
        }
        case 4: {
            std::vector<PackedRecord<PRINTER_INFO_4A>> items;
            for (const auto& p : printers) {
                PackedRecord<PRINTER_INFO_4A> r;
                r.Text(&PRINTER_INFO_4A::pPrinterName, p.name);
                r.record.Attributes = p.attributes;
                items.push_back(std::move(r));
            }
            return Deliver(items, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
        }
        default: {
            std::vector<PackedRecord<PRINTER_INFO_5A>> items;
            for (const auto& p : printers) {
                PackedRecord<PRINTER_INFO_5A> r;
                r.Text(&PRINTER_INFO_5A::pPrinterName, p.name);
                r.Text(&PRINTER_INFO_5A::pPortName, p.port);
                r.record.Attributes = p.attributes;
                // These timeouts are fixed values and are not read from the printer's key.
                r.record.DeviceNotSelectedTimeout = 15000;
                r.record.TransmissionRetryTimeout = 45000;
                items.push_back(std::move(r));
            }
            return Deliver(items, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
        }
    }
}

extern "C" BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
    if (!phPrinter) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return FALSE;
    }
    *phPrinter = nullptr;
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    auto handle = std::make_shared<PrinterHandle>();
    handle->machine = machine;
    // No defaults, or a DesiredAccess of 0, opens with PRINTER_ACCESS_USE. SetPrinterA later tests
    // this mask, not the registry.
    handle->access = pDefault && pDefault->DesiredAccess ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
    // "\\SERVER\PRINTER": a printer of another computer, reached through
    // that computer's spooler (as a printer connection is).
    std::string server, name = pPrinterName ? pPrinterName : "";
    // The name is split only for the "\\SERVER\PRINTER" form. If the server is this computer, the
    // remote branch is skipped.
    if (SplitRemotePrinterName(name, server, name) && !IsLocalComputerName(server.c_str())) {
        DWORD error = 0;
        std::shared_ptr<TargetMachine> remote = ConnectMachine(server.c_str(), error);
        // A remote server that is unreachable or silent is reported as a bad printer name, not as
        // an RPC error.
        if (remote && !SpoolerAnswers(*remote)) remote.reset();
        if (!remote) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        // A remote printer can be named by its printer name or its share name. The handle keeps
        // the stored printer name, and the last match wins.
        for (const auto& p : ReadPrinters(*remote))
            if (EqualsNoCaseAscii(p.name, name) || (!p.share.empty() && EqualsNoCaseAscii(p.share, name)))
                handle->printer = p.name;
        if (handle->printer.empty()) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        handle->machine = remote;
        // The server is kept as "\\" plus the remote computer's own name, as PrinterInfo2 expects
        // for its server argument.
        handle->server = "\\\\" + remote->facts.computerName;
        *phPrinter = AddHandle(handle);
        return TRUE;
    }
    DWORD xcvError = 0;
    // xcvError stays 0 when the name does not ask for a monitor handle. Only then does the local
    // printer lookup run.
    if (OpenXcvHandle(name, *handle, xcvError)) {
        *phPrinter = AddHandle(handle);
        return TRUE;
    }
    if (xcvError) {
        SetLastError(xcvError);
        return FALSE;
    }
    // No name: the print server itself.
    if (!name.empty()) {
        pPrinterName = &name[0];
        for (const auto& p : ReadPrinters(*machine))
            if (EqualsNoCaseAscii(p.name, pPrinterName)) handle->printer = p.name;
        if (handle->printer.empty()) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
    }
    *phPrinter = AddHandle(handle);
    return TRUE;
}

extern "C" BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    auto printer = PrinterOf(hPrinter);
    if (!printer) return FALSE;
    // Level 2 is handed to WritePrinterInfo2 before the command and access checks below.
    if (Level == 2) return WritePrinterInfo2(*printer, pPrinter, Command);
    if (Level != 0) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The range admits pause, resume and purge. A server handle cannot take a printer command.
    if (printer->printer.empty() || Command < PRINTER_CONTROL_PAUSE || Command > PRINTER_CONTROL_PURGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(printer->access & PRINTER_ACCESS_ADMINISTER)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    TargetMachine& machine = *printer->machine;
    RegKey key = RegKey::Open(machine.hklm, PrinterKeyPath(printer->printer), KEY_ALL_ACCESS);
    if (!key.valid()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // The fax printer of Windows Vista takes no pause or resume.
    const bool vista = machine.facts.nt && machine.facts.major == 6;
    // This check uses the Attributes stored in the printer's key, defaulting to 0.
    if (vista && (key.Dword("Attributes", 0) & PRINTER_ATTRIBUTE_FAX) && Command != PRINTER_CONTROL_PURGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Command == PRINTER_CONTROL_PURGE) {
        // Every job that can go goes; one that cannot fails the purge with
        // the error that kept it.
        DWORD kept = ERROR_SUCCESS;
        // The purge goes on past a job that stays, and only the first error is kept. A failure
        // with last error 0 becomes ERROR_CANTWRITE.
        for (const Job& job : ReadJobs(machine, printer->printer))
            if (!DeleteJob(machine, printer->printer, job.id) && kept == ERROR_SUCCESS)
                kept = GetLastError() ? GetLastError() : ERROR_CANTWRITE;
        // ReapPrinter runs even after a partial purge, so the jobs that were deleted still count.
        ReapPrinter(machine, printer->printer);
        if (kept != ERROR_SUCCESS) {
            SetLastError(kept);
            return FALSE;
        }
        return TRUE;
    }
    // The state key is created here because a printer that never had jobs may have none yet.
    RegKey state = RegKey::Create(machine.hklm, PrinterStatePath(printer->printer));
    const DWORD status = key.Dword("Status", 0);
    bool ok;
    if (Command == PRINTER_CONTROL_PAUSE) {
        ok = key.SetDword("Status", status | PRINTER_STATUS_PAUSED);
        // PausedAt is only written when the printer goes from running to paused. Pausing again
        // does not restart the HaltMs clock that ReadJobs measures from.
        if (ok && !(status & PRINTER_STATUS_PAUSED)) ok = state.SetQword("PausedAt", ClockNow());
    } else {
        ok = key.SetDword("Status", status & ~PRINTER_STATUS_PAUSED);
        // Removing PausedAt stops ReadJobs from turning printing jobs into paused ones. A failure
        // here does not fail the resume.
        state.Delete("PausedAt");
    }
    if (!ok) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                 LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return FALSE;
    }
    auto printer = PrinterOf(hPrinter);
    if (!printer) return FALSE;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // A server handle has no jobs to list.
    if (printer->printer.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::vector<Job> jobs = ReadJobs(*printer->machine, printer->printer);
    std::vector<PackedRecord<JOB_INFO_1A>> items;
    // FirstJob is a position in the id-sorted list, not a job id. With 5 jobs, FirstJob 2 and
    // NoJobs 10, positions 2 to 4 are returned. A FirstJob past the end returns nothing.
    for (DWORD i = FirstJob; i < jobs.size() && i - FirstJob < NoJobs; ++i) {
        const Job& job = jobs[i];
        PackedRecord<JOB_INFO_1A> r;
        r.record.JobId = job.id;
        r.Text(&JOB_INFO_1A::pPrinterName, printer->printer);
        r.Text(&JOB_INFO_1A::pMachineName, "\\\\" + printer->machine->facts.computerName);
        r.Text(&JOB_INFO_1A::pUserName, job.user);
        r.Text(&JOB_INFO_1A::pDocument, job.document);
        r.Text(&JOB_INFO_1A::pDatatype, job.datatype);
        r.record.Status = job.status;
        r.record.Priority = 1;
        // Positions are 1-based, so the jobs above get Position 3, 4 and 5.
        r.record.Position = i + 1;
        r.record.TotalPages = job.pages;
        // Submitted is the time of this call, not a stored time of the job.
        GetSystemTime(&r.record.Submitted);
        items.push_back(std::move(r));
    }
    return Deliver(items, pJob, cbBuf, pcbNeeded, pcReturned);
}

extern "C" BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    // HandleAs is used rather than PrinterOf, so a handle still closes when its spooler does not
    // answer.
    auto printer = HandleAs<PrinterHandle>(hPrinter);
    if (!printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An open document is ended first, while the handle still exists for EndDocPrinter to use.
    if (printer->job) EndDocPrinter(hPrinter);
    RemoveHandle(hPrinter);
    return TRUE;
}
