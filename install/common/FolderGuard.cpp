#include "FolderGuard.h"

#include <cctype>

#include "NetComputer.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "Registry.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

const DWORD kPathBuffer = 1024;

bool IsFullPath(const CStdString& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The length of "X:\" or of "\\server\share\" at the start of a full path.
size_t RootLength(const CStdString& full) {
    if (full.size() >= 3 && full[1] == ':') return 3;
    if (full.compare(0, 2, "\\\\") != 0) return 0;
    const size_t server = full.find('\\', 2);
    if (server == CStdString::npos) return full.size();
    const size_t share = full.find('\\', server + 1);
    return share == CStdString::npos ? full.size() : share + 1;
}

bool IsRoot(const CStdString& comparable) {
    if (comparable.size() == 2 && comparable[1] == ':') return true;
    if (comparable.size() > 2 && comparable[0] == '\\' && comparable[1] == '\\') {
        // "\\server" or "\\server\share"
        const int shareSlash = comparable.Find("\\", 2);
        return shareSlash < 0 || comparable.Find("\\", shareSlash + 1) < 0;
    }
    return false;
}

// Whether path is folder or lies below it (both comparable forms).
bool IsAtOrBelow(const CStdString& path, const CStdString& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '\\');
}

// The path without the separators at its end, keeping at least keep
// characters ("C:\\" keeps its own).
CStdString WithoutTrailingSeparator(CStdString path, size_t keep = 3) {
    while (path.size() > keep && path[path.size() - 1] == '\\') path.erase(path.size() - 1);
    return path;
}

// A full path for comparisons: lower case, no trailing "\".
CStdString Comparable(const CStdString& full) {
    CStdString form = WithoutTrailingSeparator(full, 1);
    form.MakeLower();
    return form;
}

void AddFolder(std::vector<CStdString>& folders, const CStdString& path) {
    if (path.empty()) return;
    const CStdString comparable = FolderGuard::ComparableForm(path);
    if (!comparable.empty()) folders.push_back(comparable);
}

// Windows' own folders below one of its folders (names relative to it).
void AddFoldersBelow(std::vector<CStdString>& folders, const CStdString& base, std::initializer_list<const char*> names) {
    if (base.empty()) return;
    for (const char* name : names) AddFolder(folders, WithoutTrailingSeparator(base) + "\\" + name);
}

// Every folder that Explorer's shell folders name, of the user and of all
// users (Windows 95, 98 and Me keep those of all users as the default
// user's): application data, documents, favourites, templates ...
void AddShellFolders(std::vector<CStdString>& folders) {
    static const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const struct {
        HKEY root;
        CStdString key;
    } places[] = {{HKEY_CURRENT_USER, kShellFolders},
                  {HKEY_LOCAL_MACHINE, kShellFolders},
                  {HKEY_USERS, CStdString(".Default\\") + kShellFolders}};
    for (const auto& place : places) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(place.root, place.key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        for (DWORD index = 0;; ++index) {
            char name[256];
            char data[kPathBuffer];
            DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
            const LONG result = RegEnumValueA(key, index, name, &nameSize, nullptr, &type,
                                              reinterpret_cast<BYTE*>(data), &dataSize);
            if (result == ERROR_NO_MORE_ITEMS) break;
            if (result != ERROR_SUCCESS || type != REG_SZ) continue;
            data[dataSize] = '\0';
            // Only a full path names a folder: Windows keeps notes among the values.
            if (IsFullPath(data)) AddFolder(folders, data);
        }
        RegCloseKey(key);
    }
}

bool IsDottedAddress(const CStdString& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Whether a server name of a UNC path names this computer, as the file
// system of Windows takes it: its name, "localhost", the loopback address
// and the address its name resolves to.
bool IsThisComputer(const CStdString& server) {
    if (server.EqualsNoCase("localhost") || server == "127.0.0.1") return true;
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size) && size > 0 && server.EqualsNoCase(CStdString(name, size).c_str())) return true;
    return IsDottedAddress(server) && server == NetComputer::GetLocalMachineIP();
}

// The folder a share of this computer names: "X$" the drive's root, "ADMIN$"
// the Windows folder, any other the folder that the server keeps for it
// under lanmanserver\Shares (a REG_MULTI_SZ value named after the share with
// "Path=C:\dir" among its strings). Empty for a share it does not have.
CStdString SharedFolder(const CStdString& share) {
    if (share.size() == 2 && share[1] == '$' && std::isalpha(static_cast<unsigned char>(share[0])))
        return CStdString(1, static_cast<char>(std::toupper(static_cast<unsigned char>(share[0])))) + ":\\";
    if (share.EqualsNoCase("ADMIN$")) return SystemPath(SystemPathWindows, false).GetFullPath();
    RegistryValue value;
    Registry registry;
    if (!registry.ReadValue("HKLM", "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares", share.c_str(), value) ||
        value.kind != RegistryValue::MultiString)
        return CStdString();
    for (const CStdString& entry : value.strings)
        if (entry.size() > 5 && entry.Left(5).EqualsNoCase("Path=")) return entry.Mid(5);
    return CStdString();
}

}  // namespace

FolderGuard::FolderGuard() {
    static const int kCodes[] = {SystemPathWindows,      SystemPathSystem,        SystemPathProgramFiles,
                                 SystemPathCommonFiles,  SystemPathFonts,         SystemPathInf,
                                 SystemPathSpoolDir,     SystemPathPrinterDriverDir,
                                 SystemPathPrinterDriverVersionDir,               SystemPathPrintProcessorDir,
                                 SystemPathDriversDir,   SystemPathTemp};
    for (int code : kCodes) AddFolder(windowsFolders, SystemPath(code, false).GetFullPath());
    for (bool allUsers : {false, true}) {
        AddFolder(linkBases, SystemPath(SystemPathDesktop, allUsers).GetFullPath());
        AddFolder(linkBases, SystemPath(SystemPathProgramsMenu, allUsers).GetFullPath());
    }
    AddFolder(linkBases, SystemPath(SystemPathSendTo, false).GetFullPath());
    for (int csidl : {CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_STARTUP, CSIDL_COMMON_STARTUP})
        AddFolder(linkBases, ShellFolderPath(csidl));
    // Windows' own folders that no path code names: its temporary files and
    // the 16-bit system folder, the DOS commands of Windows 95, 98 and Me,
    // the hosts file's folder, the registry's hives, the colour profiles that
    // printer drivers share, queued print jobs.
    const CStdString windows = SystemPath(SystemPathWindows, false).GetFullPath();
    const CStdString system = SystemPath(SystemPathSystem, false).GetFullPath();
    AddFoldersBelow(windowsFolders, windows, {"system", "Temp", "Help", "COMMAND", "SPOOL\\PRINTERS"});
    AddFoldersBelow(windowsFolders, system, {"drivers\\etc", "config", "COLOR", "spool\\PRINTERS", "spool\\drivers\\color",
                                             "spool\\drivers\\w32x86\\3", "spool\\prtprocs\\w32x86"});
    // A 64-bit Windows keeps the 32-bit view's system folder beside its own,
    // and the drivers of both views.
    if (OSInfo().is64Bit()) {
        AddFoldersBelow(windowsFolders, windows, {"SysWOW64"});
        AddFoldersBelow(windowsFolders, system, {"spool\\drivers\\x64\\3", "spool\\prtprocs\\x64"});
    }
    // The driver cache and the driver store are Windows' to the last folder:
    // their packages, Windows' own among them, come and go through Windows'
    // calls, never by a package deleting a folder there.
    AddFoldersBelow(windowsTrees, windows, {"Driver Cache"});
    AddFoldersBelow(windowsTrees, system, {"DriverStore"});
    // Program Files and Common Files of both views, as either view names them.
    Registry registry;
    for (const char* key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                            "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"})
        for (const char* value : {"ProgramFilesDir", "ProgramFilesDir (x86)", "CommonFilesDir", "CommonFilesDir (x86)"})
            AddFolder(windowsFolders, registry.ReadString("HKLM", key, value));
    AddShellFolders(windowsFolders);
    windowsFolders.insert(windowsFolders.end(), linkBases.begin(), linkBases.end());
    for (const CStdString& base : linkBases) linkBaseNames.push_back(base.Mid(base.ReverseFind("\\") + 1));
}

CStdString FolderGuard::LongFullPath(const CStdString& path) {
    if (path.empty()) return CStdString();
    // The literal-path prefix names the same file as the path behind it. It
    // goes before the full path is made: behind it ".." could climb over the
    // drive into the prefix, and the guard must judge the folder the removal
    // reaches, not a name. Slashes count as separators there too.
    CStdString plain = path;
    plain.Replace("/", "\\");
    if (plain.compare(0, 8, "\\\\?\\UNC\\") == 0)
        plain = CStdString("\\\\") + plain.Mid(8);
    else if (plain.compare(0, 4, "\\\\?\\") == 0)
        plain = plain.Mid(4);
    if (plain.empty()) return CStdString();
    char buffer[kPathBuffer];
    DWORD length = GetFullPathNameA(plain.c_str(), kPathBuffer, buffer, nullptr);
    if (length == 0 || length >= kPathBuffer) return CStdString();
    CStdString full(buffer, length);
    // A share of this computer leads to one of its own folders: judged and
    // removed there. The share's own folder may be spelt in any way, too.
    const CStdString local = LocalPath(full);
    if (local.empty()) return CStdString();
    if (local != full) {
        length = GetFullPathNameA(local.c_str(), kPathBuffer, buffer, nullptr);
        if (length == 0 || length >= kPathBuffer) return CStdString();
        full = CStdString(buffer, length);
    }

    // Only what exists has a long form: the longest existing part is
    // resolved, the names below it stay as they are.
    const size_t root = RootLength(full);
    CStdString head = full, tail;
    for (;;) {
        length = GetLongPathNameA(head.c_str(), buffer, kPathBuffer);
        if (length > 0 && length < kPathBuffer) return CStdString(buffer, length) + tail;
        const size_t slash = head.rfind('\\');
        if (slash == CStdString::npos || slash < root) return full;
        tail = head.Mid(static_cast<int>(slash)) + tail;
        head.erase(slash);
        if (head.size() < root) return full;
    }
}

CStdString FolderGuard::LocalPath(const CStdString& full) {
    if (full.compare(0, 2, "\\\\") != 0) return full;
    const size_t serverEnd = full.find('\\', 2);
    if (serverEnd == 2) return CStdString();  // "\\\share": no computer at all
    if (serverEnd == CStdString::npos || !IsThisComputer(full.substr(2, serverEnd - 2))) return full;
    const size_t shareEnd = full.find('\\', serverEnd + 1);
    const CStdString share = full.substr(serverEnd + 1, shareEnd == CStdString::npos ? CStdString::npos
                                                                                     : shareEnd - serverEnd - 1);
    const CStdString folder = share.empty() ? CStdString() : SharedFolder(share);
    if (folder.empty()) return full;
    const CStdString rest = shareEnd == CStdString::npos ? CStdString() : full.substr(shareEnd + 1);
    CStdString local = folder;
    if (local[local.size() - 1] != '\\') local += "\\";
    return local + rest;
}

CStdString FolderGuard::ComparableForm(const CStdString& path) { return Comparable(LongFullPath(path)); }

CStdString FolderGuard::FinalPath(const CStdString& path) { return FinalOfFull(LongFullPath(path)); }

CStdString FolderGuard::FinalOfFull(const CStdString& full) {
    CStdString parent = WithoutTrailingSeparator(full, 1);
    const size_t root = RootLength(full);
    size_t slash = parent.rfind('\\');
    if (root == 0 || slash == CStdString::npos || slash < root) return full;
    // The folder that holds the final name, as far as it exists.
    CStdString tail = full.Mid(static_cast<int>(slash));
    parent.erase(slash);
    char buffer[kPathBuffer];
    for (;;) {
        HANDLE folder = CreateFileA(parent.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder != INVALID_HANDLE_VALUE) {
            const DWORD length = GetFinalPathNameByHandleA(folder, buffer, kPathBuffer, 0);
            CloseHandle(folder);
            if (length == 0 || length >= kPathBuffer) return full;
            CStdString resolved(buffer, length);
            if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0)
                resolved = CStdString("\\\\") + resolved.Mid(8);
            else if (resolved.compare(0, 4, "\\\\?\\") == 0)
                resolved = resolved.Mid(4);
            return WithoutTrailingSeparator(resolved, 1) + tail;
        }
        slash = parent.rfind('\\');
        if (slash == CStdString::npos || slash < root) return full;
        tail = parent.Mid(static_cast<int>(slash)) + tail;
        parent.erase(slash);
    }
}

CStdString FolderGuard::Reason(const CStdString& path) const {
    if (!IsFullPath(path)) return "not a full path";
    const CStdString full = LongFullPath(path);
    if (full.empty()) return "not a full path";
    for (const CStdString& judged : {Comparable(full), Comparable(FinalOfFull(full))}) {
        if (IsRoot(judged)) return kRootReason;
        for (const CStdString& folder : windowsFolders)
            if (IsAtOrBelow(folder, judged)) return "a folder of Windows";
        for (const CStdString& tree : windowsTrees)
            if (IsAtOrBelow(judged, tree)) return "a folder of Windows";
    }
    return CStdString();
}

const char FolderGuard::kRootReason[] = "a drive or share root";

CStdString FolderGuard::TreeReason(const CStdString& path, CStdString& full) const {
    full = LongFullPath(path);
    if (full.empty()) return "not a full path";
    return Reason(full);
}

CStdString FolderGuard::PatternReason(const CStdString& pattern, CStdString& full) const {
    full = LongFullPath(pattern);
    if (full.empty()) return "not a full path";
    const int slash = full.ReverseFind("\\");
    CStdString name = full.Mid(slash + 1);
    // An extension alone names nobody's files: the name before it must.
    const int dot = name.ReverseFind(".");
    if (dot >= 0) name = name.Left(dot);
    if (name.find_first_not_of("*?.") != CStdString::npos) return CStdString();
    return Reason(full.Left(slash + 1));
}

bool FolderGuard::IsLinkBase(const CStdString& path) const {
    const CStdString form = ComparableForm(path);
    if (form.empty()) return false;
    const CStdString name = form.Mid(form.ReverseFind("\\") + 1);
    for (size_t i = 0; i < linkBases.size(); ++i)
        if (form == linkBases[i] || name == linkBaseNames[i]) return true;
    return false;
}
