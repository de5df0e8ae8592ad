// Another Windows computer as the target of an install: reached with a user
// name and password through its administrative share, its system folder read
// from its registry. Host names are resolved over WinSock.
#pragma once

#include "CStdString.h"
#include "PathObject.h"

class NetComputer {
public:
    // The computer name may be given with or without leading backslashes.
    NetComputer(const CStdString& computer, const CStdString& user, const CStdString& password);
    // Connections are left as they are.
    ~NetComputer() = default;

    // Connects, finds the system drive's administrative share and creates the
    // folder "instdir.tmp" there.
    bool Connect();
    bool Disconnect();
    // Connect, then always Disconnect; the result of Connect.
    bool TestConnection();

    // The first address of a host in dotted form; out is left as it was when
    // the name does not resolve.
    static bool RomoteHost(const CStdString& host, CStdString& out);
    // Empty on failure.
    static CStdString GetLocalMachineIP();

    const PathObject& GetTempPath() const { return tempPath; }
    const CStdString& GetAdminShare() const { return adminShare; }

private:
    CStdString computerName;
    CStdString userName;
    // Held in memory for the connection call only; never logged.
    CStdString password;
    PathObject tempPath;
    CStdString adminShare;
};
