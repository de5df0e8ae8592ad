// The Service action: creates, deletes, starts, stops, restarts or describes
// a Windows service; the print spooler is stopped and started with the
// printers paused around it.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "win32.h"

class ServiceAction : public Action {
public:
    enum Operation {
        NoOperation = -1,
        Create = 0,
        Delete = 1,
        Recycle = 2,
        SetDescription = 3,
        Start = 4,
        Stop = 5
    };

    // operation, service name, then by operation: Create: access, type and
    // start type (hexadecimal), program path, description, dependencies
    // separated by "|"; Start: "FALSE" to start even while a restart is
    // pending; Recycle: delay in milliseconds; SetDescription: description.
    explicit ServiceAction(std::vector<CStdString> arguments);

    // A Create lists its service in the install record (item type service)
    // ahead of making it; over a service that was there it writes only the
    // description again, and only when the product's record lists the
    // service (an install run again): one of Windows' or another product's
    // is not the product's to change. A Delete takes only a service that
    // the product's record lists, once the record lists services at all
    // (UninstallLog::ProductListsServices); one it leaves is logged, and
    // the Delete is done. A record of an earlier release deletes as before.
    bool Perform() override;
    // A Delete that left the service in place fails its set: the component
    // stays listed, and a run again deletes it.
    bool StopOnFailure() override { return serviceStays; }
    // A Create whose service is not there or has not its description, a
    // description not written or a service that a Delete left leave the
    // product incomplete; a start or
    // stop that failed leaves what is installed as it is.
    bool FailureLeavesUndone() override;
    bool IsEqual(const Action* other) override;

protected:
    bool createService();
    bool deleteService();
    bool startService();
    bool stopService();
    bool recycleService();
    bool setDesc();

    CStdString serviceName;
    DWORD desiredAccess;
    DWORD serviceType;
    DWORD startType;
    CStdString programPath;
    CStdString dependencies;
    CStdString description;
    bool honourRestart;
    int delay;
    int operation;

private:
    bool isSpooler() const;
    bool serviceStays = false;
    bool createUndone = false;  // a Create that left the service missing or without its description
};

// The full path of the program that the service manager starts for the
// service (its "ImagePath", environment references expanded, without quotes
// and arguments); empty when the service or its path cannot be read.
CStdString ServiceProgramPath(const CStdString& service);
