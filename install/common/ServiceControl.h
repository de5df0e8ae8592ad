// One Windows service driven through the service control manager, and the
// print spooler service with the printers around it. Each operation waits,
// within bounds, for the service to reach the wanted state.
#pragma once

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
};

// The print spooler ("spooler") of the local computer.
class SpoolerControl : public ServiceControl {
public:
    SpoolerControl();

    // Pauses every local printer, then stops the spooler with its dependents.
    bool StopPrinting();
    // Starts the spooler and, once it answers, resumes every local printer.
    bool StartPrinting();
    // PRINTER_CONTROL_PAUSE or PRINTER_CONTROL_RESUME on every local printer.
    bool controlPrinters(DWORD command);
    bool pausePrinters() { return controlPrinters(PRINTER_CONTROL_PAUSE); }
    bool resumePrinters() { return controlPrinters(PRINTER_CONTROL_RESUME); }
    // Gives the printer's job in progress a little time to halt.
    void waitOnCurrentJob(HANDLE printer);
    // Waits at most the given seconds of the system clock for the spooler to
    // answer (starting) or at once reports it stopping.
    bool waitForSpooler(bool stopping, double seconds);
};
