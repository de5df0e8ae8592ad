/*
 * Connects to a remote computer for an install in three steps, each logged when it fails. It opens
 * a connection to the computer with the given credentials, reads the computer's SystemRoot through
 * the remote registry, then connects to the administrative share of that drive and makes a
 * temporary folder there. Disconnect cancels both connections, and TestConnection runs Connect
 * followed by Disconnect. The static helpers resolve names to dotted IPv4 addresses, and each one
 * starts and cleans up WinSock itself, so no earlier setup is needed.
 */
#include "NetComputer.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "Registry.h"
#include "win32.h"

namespace {

// Cancels one connection, forced; 0 or the error code.
DWORD Cancel(const CStdString& name) { return WNetCancelConnection2A(name.c_str(), 0, TRUE); }

// Opens a connection with no local drive letter to a computer or share path, and returns 0 or the
// error code.
DWORD AddDiskConnection(const CStdString& remote, const char* password, const char* user) {
    NETRESOURCEA resource{};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpLocalName = nullptr;
    resource.lpProvider = nullptr;
    resource.lpRemoteName = const_cast<char*>(remote.c_str());
    return WNetAddConnection2A(&resource, password, user, 0);
}

}  // namespace

// Leading backslashes are stripped, so "\\srv" and "srv" both become "srv", and the formats below
// add exactly two.
NetComputer::NetComputer(const CStdString& computer, const CStdString& user, const CStdString& pass)
    : computerName(computer), userName(user), password(pass) {
    while (!computerName.empty() && computerName[0] == '\\') computerName.erase(0, 1);
}

bool NetComputer::Connect() {
    CStdString remote;
    remote.Format("\\\\%s", computerName.c_str());
    DWORD rc = AddDiskConnection(remote, password.c_str(), userName.c_str());
    if (rc != NO_ERROR) {
        GetDebugLog() << "NetComputer::Connect: Could not connect to remote machine." << std::endl
                      << "\tShare name: " << remote << std::endl
                      << "\tComputer name: " << computerName << std::endl
                      << "\tError code: " << rc << std::endl;
        return false;
    }

    // The registry of the named computer, which is read over the network once the first connection
    // is in place.
    Registry registry(computerName.c_str());
    CStdString systemRoot =
        registry.ReadString("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot");
    if (systemRoot.empty()) {
        GetDebugLog() << "NetComputer::Connect: could not read remote registry on computer " << computerName
                      << std::endl;
        return false;
    }

    // The first character of SystemRoot is the drive letter: "C:\Windows" on "srv" gives
    // "\\srv\C$".
    adminShare.Format("\\\\%s\\%c$", computerName.c_str(), systemRoot[0]);
    // No user name or password of its own is passed for the share.
    rc = AddDiskConnection(adminShare, nullptr, nullptr);
    if (rc != NO_ERROR) {
        GetDebugLog() << "NetComputer::Connect: WNetAddConnection2 failed with code " << rc << std::endl
                      << "\tShare name: " << adminShare << std::endl
                      << "\tComputer name: " << computerName << std::endl
                      << "\tError code: " << rc << std::endl;
        // A failed step returns at once and leaves the earlier connections open; Disconnect
        // removes them.
        return false;
    }

    // The share is a folder: the trailing backslash keeps it from being read as a file name.
    tempPath = PathObject(adminShare + "\\");
    tempPath.AppendDir("instdir.tmp");
    // Per the class contract, this call also creates the folder; failure means the folder neither
    // existed nor could be made.
    if (!FileOp::DirectoryExists(tempPath, true)) {
        GetDebugLog() << "NetComputer::Connect: temp path could not be created." << std::endl
                      << "\tTemp path: " << tempPath.GetFullPath() << std::endl;
        return false;
    }
    return true;
}

bool NetComputer::Disconnect() {
    CStdString remote;
    remote.Format("\\\\%s", computerName.c_str());
    DWORD rc = Cancel(remote);
    // The admin share is cancelled only when the first cancel succeeded or found no connection; in
    // both checks, a connection that is not there counts as success.
    if ((rc == NO_ERROR || rc == NERR_UseNotFound) && !adminShare.empty()) rc = Cancel(adminShare);
    if (rc != NO_ERROR && rc != NERR_UseNotFound) {
        GetDebugLog() << "NetComputer::Disconnect: Could not disconnect from remote machine." << std::endl
                      << "\tComputer name: " << computerName << std::endl
                      << "\tError code: " << rc << std::endl;
        return false;
    }
    return true;
}

bool NetComputer::TestConnection() {
    bool connected = Connect();
    Disconnect();
    return connected;
}

bool NetComputer::RomoteHost(const CStdString& host, CStdString& out) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        GetDebugLog() << "NetComputer::RomoteHost: initial WinSock failed." << std::endl;
        return false;
    }
    bool found = false;
    hostent* entry = gethostbyname(host.c_str());
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) {
        GetDebugLog() << "NetComputer::RomoteHost: gethostbyname failed." << std::endl;
    } else {
        // Only the first address is used, and inet_ntoa's text is copied into out before
        // WSACleanup runs.
        out = inet_ntoa(*reinterpret_cast<in_addr*>(entry->h_addr_list[0]));
        found = true;
    }
    WSACleanup();
    return found;
}

CStdString NetComputer::GetLocalMachineIP() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        GetDebugLog() << "NetComputer::GetLocalMachineIP: initial WinSock failed." << std::endl;
        return CStdString();
    }
    CStdString address;
    char name[128];
    // A host name longer than the 128-byte buffer makes gethostname fail, and the result then
    // stays empty.
    if (gethostname(name, sizeof name) == SOCKET_ERROR)
        GetDebugLog() << "NetComputer::GetLocalMachineIP: gethostname failed." << std::endl;
    else
        RomoteHost(name, address);
    WSACleanup();
    return address;
}
