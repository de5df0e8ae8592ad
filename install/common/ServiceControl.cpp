/*
 * Creates, deletes, starts and stops Windows services through the service control manager, and
 * pauses and resumes local printers around stops of the print spooler. Three process-wide tables,
 * keyed by lower-cased name, remember what this process took down: the dependents stopped with
 * each service, the local services stopped, and the printers paused. Starts, deletes and resumes
 * take their entries out again. A stop with dependents records and stops the dependents first, and
 * the matching start restarts them afterwards. StartStoppedServices starts any local service still
 * recorded, going through SpoolerControl for the spooler so that its printers are resumed too.
 */
#include "ServiceControl.h"

#include <map>
#include <vector>

#include "DebugLog.h"
#include "OSInfo.h"

namespace {

// What each service's stop took down with it, by the service's lower-cased
// name, in the order they were stopped.
std::map<CStdString, std::vector<CStdString>>& StoppedDependents() {
    // A function-local static is built on first use, so it exists whatever order other files'
    // statics are set up in.
    static std::map<CStdString, std::vector<CStdString>> record;
    return record;
}

// All three tables use this key, so names differing only in case meet one entry: "Spooler" and
// "spooler" both give "spooler".
CStdString RecordKey(const CStdString& name) {
    CStdString key = name;
    key.MakeLower();
    return key;
}

// The services of this computer that this process stopped and that have not
// been started or deleted since, by lower-cased name, with their names.
std::map<CStdString, CStdString>& StoppedHere() {
    static std::map<CStdString, CStdString> stopped;
    return stopped;
}

// The local printers that this process paused and has not resumed since,
// by lower-cased name, with their names: a resume never takes a pause that
// the user made.
std::map<CStdString, CStdString>& PausedHere() {
    static std::map<CStdString, CStdString> paused;
    return paused;
}

// The access with which dependents are opened to stop and start them.
const DWORD kDependentAccess = SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS |
                               SC_MANAGER_MODIFY_BOOT_CONFIG;

// Bounds of the poll interval in waitOnService, which is a tenth of the service's wait hint
// clamped to between 1 and 10 seconds.
const DWORD kMinPollMs = 1000;
const DWORD kMaxPollMs = 10000;
const DWORD kJobPollMs = 100;
// Together with kJobPollMs, a job gets at most 51 sleeps of 100 ms, about 5.1 seconds, to halt
// before waitOnCurrentJob gives up.
const int kJobPolls = 51;
// The wait after each successful printer command, so pausing or resuming n printers takes at least
// n half-seconds.
const DWORD kAfterPrinterCommandMs = 500;
// The spooler is asked again this often while it does not answer.
const DWORD kSpoolerPollMs = 100;
// The limit for waitForSpooler; at kSpoolerPollMs this allows about a hundred asks.
const double kSpoolerWaitSeconds = 10.0;

// Matches ChangeServiceConfig2A, which SetDescription looks up at run time.
typedef BOOL(WINAPI* ChangeServiceConfig2Fn)(SC_HANDLE, DWORD, LPVOID);

}  // namespace

// managerAccess governs only the manager handle, because the service is always opened with
// SERVICE_ALL_ACCESS. Errors are kept in openError for Known and OpenError, and a failed manager
// open leaves both handles null.
ServiceControl::ServiceControl(const CStdString& name, const CStdString& machine, DWORD managerAccess)
    : serviceName(name), machineName(machine), manager(nullptr), service(nullptr) {
    manager = OpenSCManagerA(machineName.empty() ? nullptr : machineName.c_str(), nullptr, managerAccess);
    if (!manager) {
        openError = GetLastError();
        GetDebugLog() << "ServiceControl::ctor: OpenSCManager failed with code " << GetLastError() << std::endl;
        return;
    }
    service = OpenServiceA(manager, serviceName.c_str(), SERVICE_ALL_ACCESS);
    if (!service) {
        const DWORD code = GetLastError();
        openError = code;
        // A missing service is the usual answer before Create, so that case alone goes unlogged.
        if (code != ERROR_SERVICE_DOES_NOT_EXIST)
            GetDebugLog() << "ServiceControl::ctor: OpenService of " << serviceName << " failed with code " << code
                          << std::endl;
    }
}

// Either handle may be null after a failed open, and the service handle is null after a successful
// Delete.
ServiceControl::~ServiceControl() {
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
}

bool ServiceControl::Create(const CStdString& displayName, const CStdString& programPath, DWORD desiredAccess,
                            DWORD serviceType, DWORD startType, const char* dependencies) {
    // An open handle means the service exists or this object made it, so a second create is
    // refused and the handle is kept.
    if (service) {
        GetDebugLog() << "ServiceControl::Create: tried to create a service that already exists!" << std::endl;
        return false;
    }
    const CStdString display = displayName.empty() ? serviceName : displayName;
    // A null account and password make the service run as LocalSystem; no load order group or tag
    // is requested.
    service = CreateServiceA(manager, serviceName.c_str(), display.c_str(), desiredAccess, serviceType, startType,
                             SERVICE_ERROR_NORMAL, programPath.c_str(), nullptr, nullptr, dependencies, nullptr,
                             nullptr);
    if (!service) {
        GetDebugLog() << "ServiceControl::Create: could not create service " << serviceName << " (Error "
                      << GetLastError() << ")" << std::endl;
        return false;
    }
    return true;
}

bool ServiceControl::SetDescription(const CStdString& description) {
    if (!service) return false;
    // The function is found at run time rather than linked, so a system without it gives false.
    // The library is freed on every path after it loads.
    HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
    if (!advapi) return false;
    auto change = reinterpret_cast<ChangeServiceConfig2Fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(advapi, "ChangeServiceConfig2A")));
    bool ok = false;
    if (change) {
        // lpDescription is a non-const pointer, so the text is copied into a writable,
        // zero-terminated buffer that lives through the call.
        std::vector<char> text(description.begin(), description.end());
        text.push_back('\0');
        SERVICE_DESCRIPTIONA info;
        info.lpDescription = text.data();
        ok = change(service, SERVICE_CONFIG_DESCRIPTION, &info) != FALSE;
        if (!ok)
            GetDebugLog() << "ServiceControl::SetDescription: ChangeServiceConfig2() failed with error code "
                          << GetLastError() << std::endl;
    }
    FreeLibrary(advapi);
    return ok;
}

// False also when the status cannot be read, so false does not prove the service stopped.
bool ServiceControl::isRunning() {
    if (!service) return false;
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) {
        GetDebugLog() << "ServiceControl::isRunning: QueryServiceStatus of " << serviceName << " failed with code "
                      << GetLastError() << std::endl;
        return false;
    }
    return status.dwCurrentState == SERVICE_RUNNING;
}

// Example: a wait hint of 30000 ms gives 3000 ms polls, a hint of 0 gives 1000 ms, and 200000
// gives 10000 ms. A growing checkpoint restarts the clock; otherwise the wait ends once more than
// one interval has passed since the last growth.
DWORD ServiceControl::waitOnService(DWORD wanted) {
    if (!service) return 0;
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) {
        GetDebugLog() << "ServiceControl::waitOnService: QueryServiceStatus of " << serviceName
                      << " failed with code " << GetLastError() << std::endl;
        return 0;
    }
    DWORD since = GetTickCount();
    DWORD checkpoint = status.dwCheckPoint;
    // Already in the wanted state, so it returns without sleeping.
    if (status.dwCurrentState == wanted) return wanted;
    for (;;) {
        DWORD interval = status.dwWaitHint / 10;
        if (interval < kMinPollMs) interval = kMinPollMs;
        if (interval > kMaxPollMs) interval = kMaxPollMs;
        Sleep(interval);
        if (!QueryServiceStatus(service, &status)) return status.dwCurrentState;
        // Unsigned tick differences stay correct across the wrap of GetTickCount after about 49.7
        // days.
        if (status.dwCheckPoint > checkpoint) {
            checkpoint = status.dwCheckPoint;
            since = GetTickCount();
        } else if (GetTickCount() - since > interval) {
            // No progress for a whole interval: the service is given up on.
            return status.dwCurrentState;
        }
        if (!QueryServiceStatus(service, &status)) return status.dwCurrentState;
        if (status.dwCurrentState == wanted) return wanted;
    }
}

// A failed StartService is only logged, and the result comes from the state read afterwards. An
// already running service therefore counts as started and still restarts its dependents.
bool ServiceControl::start() {
    if (!service) return false;
    if (StartServiceA(service, 0, nullptr))
        waitOnService(SERVICE_RUNNING);
    else
        GetDebugLog() << "ServiceControl::start: StartService of " << serviceName << " returned " << GetLastError()
                      << std::endl;
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) {
        GetDebugLog() << "ServiceControl::start: QueryServiceStatus of " << serviceName << " returned "
                      << GetLastError() << std::endl;
        return false;
    }
    if (status.dwCurrentState != SERVICE_RUNNING) return false;
    // Only local services are tracked, because StartStoppedServices reopens its entries on this
    // computer.
    if (machineName.empty()) StoppedHere().erase(RecordKey(serviceName));
    // Recorded dependents are started only once this service runs, since they need it.
    restartDependents();
    return true;
}

// If the dependents cannot all be stopped, no stop is sent, and the result only says whether the
// service was already stopped.
bool ServiceControl::stop(bool withDependents) {
    if (!service) return false;
    if (!withDependents || stopDependents()) {
        SERVICE_STATUS status;
        if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            // Recorded as soon as the stop is accepted, before the wait, so a stop that completes
            // late is still restarted at the end of the run.
            if (machineName.empty()) StoppedHere()[RecordKey(serviceName)] = serviceName;
            waitOnService(SERVICE_STOPPED);
        } else {
            const DWORD code = GetLastError();
            GetDebugLog() << "ServiceControl::stop: failed to stop service " << serviceName << std::endl;
            GetDebugLog() << "\tControlService returned code " << code << std::endl;
        }
    }
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) {
        GetDebugLog() << "ServiceControl::stop: QueryServiceStatus of service " << serviceName << " failed with code "
                      << GetLastError() << std::endl;
        return false;
    }
    return status.dwCurrentState == SERVICE_STOPPED;
}

bool ServiceControl::stopDependents() {
    if (!service) return false;
    DWORD needed = 0, count = 0;
    // A zero-size call succeeds only when no dependent is active; otherwise needed receives the
    // size to allocate.
    if (EnumDependentServicesA(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return true;
    std::vector<BYTE> buffer(needed, 0);
    auto* dependents = reinterpret_cast<LPENUM_SERVICE_STATUSA>(buffer.data());
    if (!EnumDependentServicesA(service, SERVICE_ACTIVE, dependents, needed, &needed, &count)) {
        GetDebugLog() << "ServiceControl::stopDependents: EnumDependentServices of " << serviceName
                      << " failed with code " << GetLastError() << std::endl;
        // An unreadable dependents list does not block the stop: returning true lets the service
        // itself be stopped.
        return true;
    }
    // Taken by reference and appended to, so dependents from an earlier stop that were not yet
    // restarted stay in the record.
    std::vector<CStdString>& stopped = StoppedDependents()[RecordKey(serviceName)];
    bool allStopped = true;
    for (DWORD i = 0; i < count && allStopped; ++i) {
        ServiceControl dependent(dependents[i].lpServiceName, "", kDependentAccess);
        // Recorded before its stop is tried, so a dependent that fails to stop is also started
        // again.
        stopped.push_back(dependents[i].lpServiceName);
        allStopped = dependent.stop(false);
    }
    if (allStopped) return true;
    // Example: for dependents A, B and C where B fails, A and B are started again and C was never
    // touched. Returning false then keeps stop from stopping this service.
    restartDependents();
    return false;
}

void ServiceControl::restartDependents() {
    auto found = StoppedDependents().find(RecordKey(serviceName));
    if (found == StoppedDependents().end()) return;
    // Taken out first: a dependent's start restarts its own record, never this one.
    std::vector<CStdString> names;
    names.swap(found->second);
    // Started in the order they were stopped. A name whose start fails is not kept for another
    // try.
    for (const CStdString& name : names) {
        ServiceControl dependent(name, "", kDependentAccess);
        dependent.start();
    }
}

// With force the stop is skipped, and DeleteService only marks a running service; the service
// manager removes it once it stops and every handle is closed.
bool ServiceControl::Delete(bool force) {
    deleteLeftIt = false;
    if (!service) return false;
    if (!force && isRunning()) {
        GetDebugLog() << "ServiceControl::Delete: this service is running, first we will stop it." << std::endl;
        // Stopped without its dependents; a service still running afterwards is left in place and
        // flagged through DeleteLeftIt.
        stop(false);
        if (isRunning()) {
            GetDebugLog() << "ServiceControl: not deleting service " << serviceName << " becuase it is still running."
                          << std::endl;
            deleteLeftIt = true;
            return false;
        }
    }
    if (!DeleteService(service)) {
        const DWORD error = GetLastError();
        // A service already marked or already gone counts as not left, since nothing more is
        // needed for it to go.
        deleteLeftIt = error != ERROR_SERVICE_MARKED_FOR_DELETE && error != ERROR_SERVICE_DOES_NOT_EXIST;
        GetDebugLog() << "ServiceControl::Delete: DeleteService of " << serviceName << " failed with code " << error
                      << std::endl;
        return false;
    }
    // Closed at once because a marked service is removed only after all its handles close; IsThere
    // is false from here on.
    CloseServiceHandle(service);
    service = nullptr;
    if (machineName.empty()) StoppedHere().erase(RecordKey(serviceName));
    return true;
}

bool ServiceControl::StartStoppedServices() {
    // Taken out first: each start takes its own name out of the list again.
    std::map<CStdString, CStdString> stopped;
    // Entries whose start fails are not put back, so a second call does not retry them.
    stopped.swap(StoppedHere());
    bool ok = true;
    for (const auto& entry : stopped) {
        ServiceControl control(entry.second, "", kDependentAccess);
        // One that is gone since (deleted by other means) has nothing to start.
        if (!control.service || control.isRunning()) continue;
        // The spooler goes through SpoolerControl so that the printers this process paused are
        // resumed along with it.
        const bool started = entry.first == "spooler" ? SpoolerControl().StartPrinting() : control.start();
        if (started) {
            GetDebugLog() << "ServiceControl::StartStoppedServices: started " << entry.second
                          << " again, which this run had stopped." << std::endl;
        } else {
            GetDebugLog() << "ServiceControl::StartStoppedServices: " << entry.second
                          << ", which this run had stopped, could not be started again." << std::endl;
            ok = false;
        }
    }
    return ok;
}

// The spooler is opened on the local computer with the same manager access used for dependents.
SpoolerControl::SpoolerControl() : ServiceControl("spooler", "", kDependentAccess) {}

bool SpoolerControl::UnpausedPrinters(std::vector<CStdString>& names) {
    names.clear();
    DWORD needed = 0, count = 0;
    // A zero-size call that succeeds means there are no local printers: the result is true with an
    // empty list.
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return true;
    std::vector<BYTE> buffer(needed, 0);
    // A needed size of 0 after a failed sizing call means the failure was not a short buffer.
    if (needed == 0 || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) {
        GetDebugLog() << "SpoolerControl::UnpausedPrinters: EnumPrinters failed with code " << GetLastError()
                      << std::endl;
        return false;
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pPrinterName && !(printers[i].Status & PRINTER_STATUS_PAUSED))
            names.push_back(printers[i].pPrinterName);
    return true;
}

bool SpoolerControl::pausePrinters() {
    std::vector<CStdString> names;
    // A spooler that does not list its printers has none to pause.
    if (!UnpausedPrinters(names)) return true;
    return controlPrinters(PRINTER_CONTROL_PAUSE, names);
}

// With no names given, only the printers recorded in PausedHere are resumed.
bool SpoolerControl::resumePrinters() { return controlPrinters(PRINTER_CONTROL_RESUME, {}); }

bool SpoolerControl::controlPrinters(DWORD command, const std::vector<CStdString>& names) {
    const bool pausing = command == PRINTER_CONTROL_PAUSE;
    std::map<CStdString, CStdString> wanted;
    for (const CStdString& name : names) wanted[RecordKey(name)] = name;
    if (!pausing)
        for (const auto& paused : PausedHere()) wanted.insert(paused);
    // With nothing wanted, the spooler is not asked at all.
    if (wanted.empty()) return true;
    OSInfo os;
    DWORD needed = 0, count = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return true;
    std::vector<BYTE> buffer(needed, 0);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) {
        GetDebugLog() << "SpoolerControl::controlPrinters: EnumPrinters failed with code " << GetLastError()
                      << std::endl;
        // Nothing is paused by a spooler that does not answer; what this
        // process paused stays paused while it does not.
        return pausing;
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    bool ok = true;
    // A pause ends at the first failure, while a resume runs to the end so each paused printer
    // gets its try.
    for (DWORD i = 0; i < count && (ok || !pausing); ++i) {
        const PRINTER_INFO_2A& info = printers[i];
        if (!info.pPrinterName || !wanted.count(RecordKey(info.pPrinterName))) continue;
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(info.pPrinterName, &printer, &defaults)) {
            GetDebugLog() << "SpoolerControl::controlPrinters: OpenPrinter of " << info.pPrinterName
                          << " failed with code " << GetLastError() << std::endl;
            // A printer that cannot be opened is skipped by a pause without failing it. For a
            // resume it stays paused, so the call fails.
            if (!pausing) ok = false;
            continue;
        }
        // Noted before the pause is made: whatever happens after, this
        // process resumes it.
        if (pausing) PausedHere()[RecordKey(info.pPrinterName)] = info.pPrinterName;
        if (SetPrinterA(printer, 0, nullptr, command)) {
            // After a pause the current job gets a short time to halt; after a resume the printer
            // no longer needs resuming.
            if (pausing) waitOnCurrentJob(printer);
            else PausedHere().erase(RecordKey(info.pPrinterName));
            Sleep(kAfterPrinterCommandMs);
        } else {
            const DWORD code = GetLastError();
            // A Vista fax printer that rejects the command with invalid parameter is passed over
            // without counting as a failure, and it is dropped from PausedHere.
            if (code == ERROR_INVALID_PARAMETER && os.isVista() && (info.Attributes & PRINTER_ATTRIBUTE_FAX)) {
                GetDebugLog() << "SpoolerControl::controlPrinters: SetPrinter of " << info.pPrinterName
                              << " failed with code " << 87
                              << ". Its a Fax printer(Vista) proceed with rest of the printers." << std::endl;
                PausedHere().erase(RecordKey(info.pPrinterName));
            } else {
                GetDebugLog() << "SpoolerControl::controlPrinters: SetPrinter of " << info.pPrinterName
                              << " failed with code " << code << std::endl;
                // After a failed pause the printer stays in PausedHere, so a later resume still
                // tries it.
                ok = false;
            }
        }
        ClosePrinter(printer);
    }
    return ok;
}

void SpoolerControl::waitOnCurrentJob(HANDLE printer) {
    DWORD needed = 0, count = 0;
    // Asks for the first job only, at level 1; a sizing call that succeeds means the queue is
    // empty.
    if (EnumJobsA(printer, 0, 1, 1, nullptr, 0, &needed, &count)) return;
    std::vector<BYTE> buffer(needed, 0);
    auto* job = reinterpret_cast<JOB_INFO_1A*>(buffer.data());
    if (!EnumJobsA(printer, 0, 1, 1, buffer.data(), needed, &needed, &count)) {
        GetDebugLog() << "SpoolerControl::waitOnCurrentJob: EnumJobs failed with code " << GetLastError()
                      << std::endl;
        return;
    }
    if (count == 0) return;
    int polls = 0;
    // A status of 0, paused or error counts as halted. Example: at 100 ms polls the 51st sleep
    // ends the wait, about 5.1 seconds in.
    while (job->Status != 0 && !(job->Status & (JOB_STATUS_PAUSED | JOB_STATUS_ERROR))) {
        Sleep(kJobPollMs);
        if (++polls == kJobPolls) {
            GetDebugLog() << "SpoolerControl::waitOnCurrentJob: Job could not be paused on printer "
                          << job->pPrinterName << std::endl;
            return;
        }
        // Read again into the same record; a job that has gone counts as halted.
        DWORD again = 0;
        // The buffer keeps its first size, so a record that has grown since makes the read fail
        // and ends the wait.
        if (!EnumJobsA(printer, 0, 1, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &again, &count) ||
            count == 0)
            return;
    }
}

bool SpoolerControl::waitForSpooler(bool stopping, double seconds) {
    const DWORD began = GetTickCount();
    // Example: 10.0 seconds allows up to 10000 ms, about a hundred asks. A value of 0 or less asks
    // nothing and gives false.
    while (static_cast<double>(GetTickCount() - began) < seconds * 1000.0) {
        DWORD needed = 0, count = 0;
        // Cleared first, so a zero error after the call shows the spooler answered.
        SetLastError(ERROR_SUCCESS);
        const BOOL answered = EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
        const DWORD code = GetLastError();
        // When stopping, the first pass returns true whatever the answer. A short-buffer error
        // means printers exist, so the spooler has answered.
        if (stopping || answered || code == ERROR_INSUFFICIENT_BUFFER || code == ERROR_SUCCESS) return true;
        Sleep(kSpoolerPollMs);
    }
    return false;
}

bool SpoolerControl::StopPrinting() {
    // Each step runs only if the one before it succeeded. If pausing fails the spooler is not
    // stopped, and the printers paused so far stay recorded for a later resume.
    if (!pausePrinters() || !stop(true) || !waitForSpooler(true, kSpoolerWaitSeconds)) return false;
    GetDebugLog() << "SpoolerControl::StopPrinting: Printing has been stopped." << std::endl;
    return true;
}

bool SpoolerControl::StopPrinting(const std::vector<CStdString>& pause) {
    // Only the named printers are paused; the others keep printing until the spooler stops.
    if (!controlPrinters(PRINTER_CONTROL_PAUSE, pause) || !stop(true) || !waitForSpooler(true, kSpoolerWaitSeconds))
        return false;
    GetDebugLog() << "SpoolerControl::StopPrinting: Printing has been stopped." << std::endl;
    return true;
}

bool SpoolerControl::StartPrinting() { return StartPrinting({}); }

bool SpoolerControl::StartPrinting(const std::vector<CStdString>& resume) {
    // start is true even when the spooler already runs. Printers are resumed only once the spooler
    // answers, since otherwise they could not be opened.
    if (!start() || !waitForSpooler(false, kSpoolerWaitSeconds)) return false;
    if (!controlPrinters(PRINTER_CONTROL_RESUME, resume)) {
        GetDebugLog() << "SpoolerControl::StartPrinting: a printer that was paused for the spooler's stop could not "
                         "be resumed."
                      << std::endl;
        return false;
    }
    GetDebugLog() << "SpoolerControl::StartPrinting: Printing has been resumed." << std::endl;
    return true;
}
