// Connections to the other computers of the image's network and the WinSock
// name calls (see network.h).
#include "winshim/network/network.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "connections.h"
#include "inifile.h"
#include "network_internal.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"

namespace fs = std::filesystem;

namespace {

using winshim::detail::EqualsNoCaseAscii;
using winshim::detail::IsConnected;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// "\\server" or "\\server\share" (one trailing backslash allowed).
bool SplitRemoteName(const char* remote, std::string& server, std::string& share) {
    if (!remote) return false;
    std::string name = remote;
    if (name.size() < 3 || name[0] != '\\' || name[1] != '\\') return false;
    if (name.back() == '\\') name.pop_back();
    size_t split = name.find('\\', 2);
    server = name.substr(2, split == std::string::npos ? std::string::npos : split - 2);
    share = split == std::string::npos ? "" : name.substr(split + 1);
    return !server.empty() && share.find('\\') == std::string::npos && (split == std::string::npos || !share.empty());
}

bool ShareExists(const std::string& imageRoot, const std::string& share) {
    if (share.empty() || EqualsNoCaseAscii(share, "IPC$") || EqualsNoCaseAscii(share, "ADMIN$")) return true;
    if (share.size() != 2 || share[1] != '$' || !std::isalpha(static_cast<unsigned char>(share[0]))) return false;
    std::error_code ec;
    return fs::is_directory(
        fs::path(imageRoot) / (std::string("drive_") + static_cast<char>(std::tolower(static_cast<unsigned char>(share[0])))),
        ec);
}

// The account part of "COMPUTER\user" or ".\user" for that computer; other
// domains keep their prefix and so match no local account.
std::string AccountName(const std::string& user, const std::string& computer) {
    size_t slash = user.find('\\');
    if (slash == std::string::npos) return user;
    std::string domain = user.substr(0, slash);
    if (domain == "." || EqualsNoCaseAscii(domain, computer)) return user.substr(slash + 1);
    return user;
}

// NO_ERROR when the credentials open a session with the computer.
DWORD CheckLogon(const std::string& imageRoot, const winshim::MachineFacts& facts, LPCSTR password, LPCSTR user) {
    if (facts.networkPassword.empty()) return NO_ERROR;
    if (!password && !user && IsConnected(imageRoot)) return NO_ERROR;
    const DWORD refused = facts.nt ? ERROR_LOGON_FAILURE : ERROR_INVALID_PASSWORD;
    // 9x shares have a password only; NT checks the account as well.
    if (facts.nt && !facts.networkUser.empty()) {
        std::string account = AccountName(user ? user : winshim::Machine().userName, facts.computerName);
        if (!EqualsNoCaseAscii(account, facts.networkUser)) return refused;
    }
    if (!password || facts.networkPassword != password) return refused;
    return NO_ERROR;
}

}  // namespace

extern "C" DWORD WINAPI WNetAddConnection2A(LPNETRESOURCEA lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName,
                                            DWORD) {
    if (!lpNetResource) return ERROR_INVALID_PARAMETER;
    if (lpNetResource->lpLocalName && *lpNetResource->lpLocalName)
        return winshim::detail::RedirectLocalDevice(*lpNetResource);
    if (lpNetResource->dwType != RESOURCETYPE_ANY && lpNetResource->dwType != RESOURCETYPE_DISK)
        return ERROR_BAD_DEV_TYPE;
    std::string server, share;
    if (!SplitRemoteName(lpNetResource->lpRemoteName, server, share)) return ERROR_BAD_NET_NAME;
    const std::string imageRoot = winshim::ComputerImageRoot(server);
    winshim::MachineFacts facts;
    if (imageRoot.empty() || !winshim::ReadMachineFacts(imageRoot, facts)) return ERROR_BAD_NETPATH;
    if (imageRoot != winshim::ImageRoot() && !facts.reachable) return ERROR_BAD_NETPATH;
    const std::string shown = std::string("\\\\") + server + (share.empty() ? "" : "\\" + share);
    const std::string user = lpUserName ? lpUserName : "(default user)";
    const DWORD rc = CheckLogon(imageRoot, facts, lpPassword, lpUserName);
    if (rc != NO_ERROR) {
        winshim::AppendJournal("net: connection to " + shown + " refused for " + user + ", error " + std::to_string(rc));
        return rc;
    }
    if (!ShareExists(imageRoot, share)) return ERROR_BAD_NET_NAME;
    winshim::detail::AddConnection(imageRoot, Upper(shown));
    winshim::AppendJournal("net: connected " + shown + " as " + user);
    return NO_ERROR;
}

extern "C" DWORD WINAPI WNetCancelConnection2A(LPCSTR lpName, DWORD, BOOL) {
    DWORD redirected = NO_ERROR;
    if (winshim::detail::CancelLocalDevice(lpName, redirected)) return redirected;
    std::string server, share;
    if (!SplitRemoteName(lpName, server, share)) return ERROR_NOT_CONNECTED;
    const std::string imageRoot = winshim::ComputerImageRoot(server);
    const std::string shown = std::string("\\\\") + server + (share.empty() ? "" : "\\" + share);
    if (imageRoot.empty() || !winshim::detail::RemoveConnection(imageRoot, Upper(shown))) return ERROR_NOT_CONNECTED;
    winshim::AppendJournal("net: disconnected " + shown);
    return NO_ERROR;
}

// WinSock.

namespace {

struct HostRecord {
    hostent entry{};
    std::string name;
    char* aliases[1] = {nullptr};
    in_addr address{};
    char* addresses[2] = {nullptr, nullptr};
};

HostRecord& ThreadHostRecord() {
    static thread_local HostRecord record;
    return record;
}

// WinSock's start-ups count for the whole process.
std::mutex g_winsockMutex;
int g_winsockStartups = 0;

bool WinsockStarted() {
    std::lock_guard<std::mutex> lock(g_winsockMutex);
    return g_winsockStartups > 0;
}

bool ParseDotted(const std::string& text, uint32_t& address) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return false;
    const BYTE bytes[4] = {static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c), static_cast<BYTE>(d)};
    std::memcpy(&address, bytes, sizeof address);
    return true;
}

// A loopback address of 127.0.1.0/24 .. 127.254.255.0/24 for another computer
// of the image, the same for its name on every run.
uint32_t DerivedLoopback(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : Upper(name)) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    const BYTE bytes[4] = {127, static_cast<BYTE>(h % 254 + 1), static_cast<BYTE>((h >> 8) % 256),
                           static_cast<BYTE>((h >> 16) % 254 + 1)};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// Names of the image's network: the local computer and those under network/.
bool ResolveImageName(const std::string& name, std::string& canonical, uint32_t& address) {
    const std::string imageRoot = winshim::ComputerImageRoot(name);
    if (imageRoot.empty()) return false;
    winshim::MachineFacts facts;
    if (!winshim::ReadMachineFacts(imageRoot, facts)) return false;
    canonical = facts.computerName;
    if (ParseDotted(facts.address, address)) return true;
    if (imageRoot != winshim::ImageRoot()) {
        address = DerivedLoopback(facts.computerName);
        return true;
    }
    const BYTE loopback[4] = {127, 0, 0, 1};
    std::memcpy(&address, loopback, sizeof address);
    return true;
}

}  // namespace

int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
    if (major == 0) return WSAVERNOTSUPPORTED;
    if (!lpWSAData) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    const bool above = major > 2 || (major == 2 && minor > 2);
    lpWSAData->wVersion = above ? MAKEWORD(2, 2) : wVersionRequested;
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    std::lock_guard<std::mutex> lock(g_winsockMutex);
    ++g_winsockStartups;
    return 0;
}

int WINAPI WSACleanup() {
    std::lock_guard<std::mutex> lock(g_winsockMutex);
    if (g_winsockStartups == 0) {
        SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --g_winsockStartups;
    return 0;
}

int WINAPI WSAGetLastError() { return static_cast<int>(GetLastError()); }

hostent* WINAPI gethostbyname(const char* name) {
    if (!WinsockStarted()) {
        SetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    std::string wanted = name && *name ? name : winshim::Machine().computerName;
    std::string canonical;
    uint32_t address = 0;
    if (!ResolveImageName(wanted, canonical, address)) {
        canonical = wanted;
        if (!ParseDotted(wanted, address) && !winshim::detail::HostResolveIPv4(wanted, address)) {
            SetLastError(WSAHOST_NOT_FOUND);
            return nullptr;
        }
    }
    HostRecord& r = ThreadHostRecord();
    r.name = canonical;
    r.address.S_un.S_addr = address;
    r.addresses[0] = reinterpret_cast<char*>(&r.address);
    r.entry.h_name = &r.name[0];
    r.entry.h_aliases = r.aliases;
    r.entry.h_addrtype = 2;  // AF_INET
    r.entry.h_length = sizeof r.address;
    r.entry.h_addr_list = r.addresses;
    SetLastError(ERROR_SUCCESS);
    return &r.entry;
}

int WINAPI gethostname(char* name, int namelen) {
    if (!WinsockStarted()) {
        SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    const std::string& own = winshim::Machine().computerName;
    if (!name || namelen <= 0 || static_cast<size_t>(namelen) <= own.size()) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

char* WINAPI inet_ntoa(in_addr in) {
    static thread_local char text[16];
    const BYTE* b = reinterpret_cast<const BYTE*>(&in.S_un.S_addr);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
