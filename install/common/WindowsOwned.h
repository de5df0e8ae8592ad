// What a removal must leave because it is Windows' own: the files, registry
// keys and values, services, port monitors and ports that a fresh
// installation of the Windows in use holds. Windows answers through its
// resource protection (sfc.dll), by where a path or a key leads rather than
// how it is spelled; where a Windows has no answer for a kind (no key
// protection before Vista), nothing of that kind is judged its own.
//
// One guard per kind of object: every step of a removal that deletes an
// object of that kind asks it first, and logs its reason when it refuses.
#pragma once

#include "CStdString.h"
#include "win32.h"

class WindowsOwned {
public:
    // The reasons given; each names the kind of object.
    static const char kFileReason[];     // "a file of Windows"
    static const char kKeyReason[];      // "a key of Windows"
    static const char kValueReason[];    // "a value of Windows"
    static const char kServiceReason[];  // "a service of Windows"
    static const char kNoServiceName[];  // "not a service name"
    static const char kMonitorReason[];  // "a port monitor of Windows"
    static const char kPortReason[];     // "a port of Windows"

    // Why deleting the file at path would take one of Windows' files; empty
    // when it would not (also for a folder, a link's own name and what does
    // not exist).
    static CStdString FileReason(const CStdString& path);
    // Why deleting root\subKey (root a predefined or an open key, of this
    // computer or another) would take a key of Windows or one that holds
    // such a key; empty when it would not. A key that a program added below
    // one of Windows' keys is the program's.
    static CStdString KeyReason(HKEY root, const CStdString& subKey);
    // The same for one value of root\subKey (empty name: the default value).
    static CStdString ValueReason(HKEY root, const CStdString& subKey, const CStdString& valueName);
    // By the service's key; a name that is no single key name ("", "a\b")
    // names no service and is refused with kNoServiceName.
    static CStdString ServiceReason(const CStdString& name);
    // By the monitor's key under the spooler's Monitors.
    static CStdString MonitorReason(const CStdString& name);
    // A port of Windows below any of the spooler's monitors.
    static CStdString PortReason(const CStdString& port);
};
