// One Windows service driven through the service control manager, and the
// print spooler service with the printers around it. Each operation waits,
// within bounds, for the service to reach the wanted state.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

class ServiceControl {
public:
    // An empty machine name is the local computer. Failures are only logged:
    // a service that does not exist leaves a null handle, and every later
    // operation then fails.
    ServiceControl(const CStdString& serviceName, const CStdString& machineName, DWORD managerAccess);
    // Not virtual: the objects live on the caller's stack.
    ~ServiceControl();
    ServiceControl(const ServiceControl&) = delete;
    ServiceControl& operator=(const ServiceControl&) = delete;

    // dependencies: a double-zero-terminated list, or null.
    bool Create(const CStdString& displayName, const CStdString& programPath, DWORD desiredAccess, DWORD serviceType,
                DWORD startType, const char* dependencies);
    bool SetDescription(const CStdString& description);
    bool isRunning();
    // The last state read; 0 without a service handle or when it cannot be read.
    DWORD waitOnService(DWORD wanted);
    virtual bool start();
    virtual bool stop(bool withDependents);
    bool Delete(bool force);
    // After a Delete that failed: whether the service is still there and
    // not marked to go (it could not be stopped, or its deletion could not
    // be written), as against one missing or already marked for deletion.
    bool DeleteLeftIt() const { return deleteLeftIt; }
    // The service is there: opened when the object was made, or created by it.
    bool IsThere() const { return service != nullptr; }
    // Whether the service manager told whether the service is there: false
    // when it could not be opened, or answered the service's opening with
    // anything but a service that does not exist, a name that none can have,
    // or a system without services (its error then in OpenError).
    bool Known() const {
        return service != nullptr || openError == ERROR_SERVICE_DOES_NOT_EXIST || openError == ERROR_INVALID_NAME ||
               openError == ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD OpenError() const { return openError; }
    // Stops the running dependents and remembers them for this process, so
    // that starting this service starts them again.
    bool stopDependents();
    void restartDependents();

    // Starts again every service of this computer that this process stopped
    // and neither started again nor deleted (the spooler with its printers
    // resumed): a run never leaves a service down that it took down. False
    // when one of them does not run afterwards (each is logged).
    static bool StartStoppedServices();

protected:
    CStdString serviceName;
    CStdString machineName;
    SC_HANDLE manager;
    SC_HANDLE service;
    bool deleteLeftIt = false;
    DWORD openError = 0;
};

// The print spooler ("spooler") of the local computer.
class SpoolerControl : public ServiceControl {
public:
    SpoolerControl();

    // Pauses every local printer that is not paused (one that the user
    // paused stays his), then stops the spooler with its dependents; the
    // second form pauses the named printers only.
    bool StopPrinting();
    bool StopPrinting(const std::vector<CStdString>& pause);
    // Starts the spooler and, once it answers, resumes the printers that
    // this process paused and has not resumed since; the second form the
    // named printers too (those that an earlier run paused). False when the
    // spooler does not answer or a printer stays paused.
    bool StartPrinting();
    bool StartPrinting(const std::vector<CStdString>& resume);
    // The local printers that are not paused, in spooler order; false
    // (logged) when the spooler cannot list them.
    bool UnpausedPrinters(std::vector<CStdString>& names);
    // PRINTER_CONTROL_PAUSE or PRINTER_CONTROL_RESUME on each of the named
    // local printers (compared without case) that the spooler lists: a
    // printer gone since is neither paused nor resumed. A pause stops at the
    // first printer that cannot be paused; a resume tries every printer and
    // is false when one stays paused (or they cannot be listed).
    bool controlPrinters(DWORD command, const std::vector<CStdString>& names);
    bool pausePrinters();
    bool resumePrinters();
    // Gives the printer's job in progress a little time to halt.
    void waitOnCurrentJob(HANDLE printer);
    // Waits at most the given seconds of the system clock for the spooler to
    // answer (starting) or at once reports it stopping.
    bool waitForSpooler(bool stopping, double seconds);
};
