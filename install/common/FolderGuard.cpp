#include "FolderGuard.h"

#include <cctype>

#include "ItemPlace.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "Registry.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

const DWORD kPathBuffer = 1024;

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

// A path as the file system gives it back ("\\?\C:\dir",
// "\\?\UNC\NAME\C$\dir") without its literal-path prefix.
CStdString WithoutLiteralPrefix(const CStdString& path) {
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return CStdString("\\\\") + path.Mid(8);
    if (path.compare(0, 4, "\\\\?\\") == 0) return path.Mid(4);
    return path;
}

// A full path for comparisons: upper case as Windows compares names, no
// trailing "\\".
CStdString Comparable(const CStdString& full) { return ItemPlace::OfFull(full); }

void AddFolder(std::vector<CStdString>& folders, const CStdString& path) {
    if (path.empty()) return;
    const CStdString comparable = FolderGuard::ComparableForm(path);
    if (!comparable.empty()) folders.push_back(comparable);
}

// Windows' own folders below one of its folders (names relative to it).
void AddFoldersBelow(std::vector<CStdString>& folders, const CStdString& base, std::initializer_list<const char*> names) {
    if (base.empty()) return;
    for (const char* name : names) AddFolder(folders, FolderGuard::WithoutTrailingSeparator(base) + "\\" + name);
}

const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct ShellFolderPlace {
    HKEY root;
    CStdString key;
};

// Every folder (a full path, as written) that Explorer's shell folders name
// at the given places: application data, documents, favourites, templates ...
void AddShellFolders(std::vector<CStdString>& folders, std::initializer_list<ShellFolderPlace> places) {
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
            if (FolderGuard::IsFullPath(data)) folders.push_back(data);
        }
        RegCloseKey(key);
    }
}

// Where a share's root leads, as the file system reaches it: "C:\" or
// "C:\WINDOWS" on this computer (by whatever name, address or share it is
// reached), "\\NAME\C$\WINDOWS" on another, whose shares are all spelt
// as its drives' then; empty when it cannot be reached. The layer of
// files decides which names are this computer, and the guard asks it, so
// that the two never differ.
CStdString ShareRootFolder(const CStdString& root) {
    HANDLE folder = CreateFileA(root.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return CStdString();
    char buffer[kPathBuffer];
    const DWORD length = GetFinalPathNameByHandleA(folder, buffer, kPathBuffer, 0);
    CloseHandle(folder);
    if (length == 0 || length >= kPathBuffer) return CStdString();
    return WithoutLiteralPrefix(CStdString(buffer, length));
}

// A string value of an open key; empty when it has none.
CStdString ReadString(HKEY root, const char* keyName, const char* valueName, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return CStdString();
    char data[kPathBuffer];
    DWORD size = sizeof data - 1, type = 0;
    CStdString value;
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        data[size] = '\0';
        value = data;
    }
    RegCloseKey(key);
    return value;
}

// The folders of Windows of another computer, as its own registry names
// them ("C:\WINDOWS"), in the form its drives are reached by from here
// ("\\NAME\C$\WINDOWS"), comparable. A removal has no business in
// another computer's Windows: its Windows folder is Windows' to the last
// file, and its program, common and profile folders are its own.
void ReadOtherComputer(const CStdString& server, std::vector<CStdString>& folders, std::vector<CStdString>& trees,
                       bool& known) {
    known = false;
    HKEY machine = nullptr;
    const CStdString name = CStdString("\\\\") + server;
    if (RegConnectRegistryA(name.c_str(), HKEY_LOCAL_MACHINE, &machine) != ERROR_SUCCESS) return;
    CStdString windows = ReadString(machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot");
    if (windows.empty()) windows = ReadString(machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SystemRoot");
    // A folder of that computer as a path from here; %SystemDrive% and
    // %SystemRoot% as that computer expands them.
    auto there = [&](CStdString local) -> CStdString {
        if (!windows.empty()) {
            local.Replace("%SystemRoot%", windows.c_str());
            local.Replace("%SYSTEMROOT%", windows.c_str());
            local.Replace("%SystemDrive%", windows.Left(2).c_str());
            local.Replace("%SYSTEMDRIVE%", windows.Left(2).c_str());
        }
        if (local.size() < 3 || local[1] != ':' || local[2] != '\\') return CStdString();
        return Comparable(CStdString("\\\\") + server + "\\" + local.Left(1) + "$" + local.Mid(2));
    };
    auto add = [&](std::vector<CStdString>& list, const CStdString& local) {
        const CStdString form = there(local);
        if (!form.empty()) list.push_back(form);
    };
    if (!windows.empty()) {
        known = true;
        add(trees, windows);
        for (const char* key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"})
            for (const char* value : {"ProgramFilesDir", "ProgramFilesDir (x86)", "CommonFilesDir", "CommonFilesDir (x86)"})
                add(folders, ReadString(machine, key, value));
        static const char kProfiles[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
        add(folders, ReadString(machine, kProfiles, "ProfilesDirectory"));
        HKEY profiles = nullptr;
        if (RegOpenKeyExA(machine, kProfiles, 0, KEY_READ, &profiles) == ERROR_SUCCESS) {
            char sub[256];
            for (DWORD index = 0;; ++index) {
                DWORD size = sizeof sub;
                if (RegEnumKeyExA(profiles, index, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
                add(folders, ReadString(profiles, sub, "ProfileImagePath"));
            }
            RegCloseKey(profiles);
        }
        std::vector<CStdString> shell;
        AddShellFolders(shell, {{machine, kShellFolders}});
        HKEY users = nullptr;
        if (RegConnectRegistryA(name.c_str(), HKEY_USERS, &users) == ERROR_SUCCESS) {
            AddShellFolders(shell, {{users, CStdString(".Default\\") + kShellFolders}});
            RegCloseKey(users);
        }
        for (const CStdString& folder : shell) add(folders, folder);
    }
    RegCloseKey(machine);
}

}  // namespace

bool FolderGuard::IsFullPath(const CStdString& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

CStdString FolderGuard::WithoutTrailingSeparator(CStdString path, size_t keep) {
    while (path.size() > keep && path[path.size() - 1] == '\\') path.erase(path.size() - 1);
    return path;
}

FolderGuard::FolderGuard() {
    static const int kCodes[] = {SystemPathWindows,      SystemPathSystem,        SystemPathProgramFiles,
                                 SystemPathCommonFiles,  SystemPathFonts,         SystemPathInf,
                                 SystemPathSpoolDir,     SystemPathPrinterDriverDir,
                                 SystemPathPrinterDriverVersionDir,               SystemPathPrintProcessorDir,
                                 SystemPathDriversDir,   SystemPathTemp};
    for (int code : kCodes) AddFolder(local.windowsFolders, SystemPath(code, false).GetFullPath());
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
    AddFoldersBelow(local.windowsFolders, windows, {"system", "Temp", "Help", "COMMAND", "SPOOL\\PRINTERS"});
    AddFoldersBelow(local.windowsFolders, system, {"drivers\\etc", "config", "COLOR", "spool\\PRINTERS", "spool\\drivers\\color",
                                             "spool\\drivers\\w32x86\\3", "spool\\prtprocs\\w32x86"});
    // A 64-bit Windows keeps the 32-bit view's system folder beside its own,
    // and the drivers of both views.
    if (OSInfo().is64Bit()) {
        AddFoldersBelow(local.windowsFolders, windows, {"SysWOW64"});
        AddFoldersBelow(local.windowsFolders, system, {"spool\\drivers\\x64\\3", "spool\\prtprocs\\x64"});
    }
    // The driver cache and the driver store are Windows' to the last folder:
    // their packages, Windows' own among them, come and go through Windows'
    // calls, never by a package deleting a folder there.
    AddFoldersBelow(local.windowsTrees, windows, {"Driver Cache"});
    AddFoldersBelow(local.windowsTrees, system, {"DriverStore"});
    // Program Files and Common Files of both views, as either view names them
    // (a 64-bit Windows keeps a key of each; the flags are ignored elsewhere).
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        for (const char* value : {"ProgramFilesDir", "ProgramFilesDir (x86)", "CommonFilesDir", "CommonFilesDir (x86)"})
            AddFolder(local.windowsFolders,
                      ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", value, view));
    // Those of the user and of all users (Windows 95, 98 and Me keep those of
    // all users as the default user's).
    std::vector<CStdString> shell;
    AddShellFolders(shell, {{HKEY_CURRENT_USER, kShellFolders},
                            {HKEY_LOCAL_MACHINE, kShellFolders},
                            {HKEY_USERS, CStdString(".Default\\") + kShellFolders}});
    for (const CStdString& folder : shell) AddFolder(local.windowsFolders, folder);
    local.windowsFolders.insert(local.windowsFolders.end(), linkBases.begin(), linkBases.end());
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
    if (serverEnd == CStdString::npos || serverEnd + 1 >= full.size() || full[serverEnd + 1] == '\\') return full;
    const size_t shareEnd = full.find('\\', serverEnd + 1);
    CStdString folder = ShareRootFolder(CStdString(full.substr(0, shareEnd)) + "\\");
    if (folder.empty()) return full;
    if (folder[folder.size() - 1] != '\\') folder += "\\";
    if (shareEnd != CStdString::npos) folder += full.Mid(static_cast<int>(shareEnd + 1));
    return folder;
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
            return WithoutTrailingSeparator(WithoutLiteralPrefix(CStdString(buffer, length)), 1) + tail;
        }
        slash = parent.rfind('\\');
        if (slash == CStdString::npos || slash < root) return full;
        tail = parent.Mid(static_cast<int>(slash)) + tail;
        parent.erase(slash);
    }
}

const FolderGuard::Folders& FolderGuard::FoldersOf(const CStdString& comparable) const {
    if (comparable.compare(0, 2, "\\\\") != 0) return local;
    const size_t serverEnd = comparable.find('\\', 2);
    const CStdString server = comparable.substr(2, serverEnd == CStdString::npos ? CStdString::npos : serverEnd - 2);
    auto found = others.find(server);
    if (found == others.end()) {
        Folders folders;
        ReadOtherComputer(server, folders.windowsFolders, folders.windowsTrees, folders.known);
        found = others.emplace(server, std::move(folders)).first;
    }
    return found->second;
}

CStdString FolderGuard::Judge(const CStdString& judged, bool folder) const {
    if (IsRoot(judged)) return kRootReason;
    const Folders& folders = FoldersOf(judged);
    if (!folders.known) return kUnknownComputerReason;
    for (const CStdString& tree : folders.windowsTrees)
        if (IsAtOrBelow(judged, tree)) return folder ? "a folder of Windows" : "a file of Windows";
    if (folder)
        for (const CStdString& windowsFolder : folders.windowsFolders)
            if (IsAtOrBelow(windowsFolder, judged)) return "a folder of Windows";
    return CStdString();
}

CStdString FolderGuard::Reason(const CStdString& path) const {
    CStdString full;
    return Reason(path, full);
}

CStdString FolderGuard::Reason(const CStdString& path, CStdString& full) const {
    full.clear();
    if (!IsFullPath(path)) return "not a full path";
    full = LongFullPath(path);
    if (full.empty()) return "not a full path";
    return EntryReason(full, FinalOfFull(full), true);
}

CStdString FolderGuard::EntryReason(const CStdString& full, const CStdString& final, bool folder) const {
    for (const CStdString& judged : {Comparable(full), Comparable(final)}) {
        const CStdString reason = Judge(judged, folder);
        if (!reason.empty()) return reason;
    }
    return CStdString();
}

const char FolderGuard::kRootReason[] = "a drive or share root";
const char FolderGuard::kUnknownComputerReason[] = "a computer whose folders of Windows cannot be read";

CStdString FolderGuard::TreeReason(const CStdString& path, CStdString& full) const {
    full = LongFullPath(path);
    if (full.empty()) return "not a full path";
    return Reason(full);
}

CStdString FolderGuard::PatternReason(const CStdString& pattern, CStdString& full) const {
    full = LongFullPath(pattern);
    if (full.empty()) return "not a full path";
    // The folder that the pattern is searched in, every link on the way to
    // it resolved, the last one too: the matches lie there.
    full = FinalOfFull(full);
    const int slash = full.ReverseFind("\\");
    const CStdString reason = Reason(full.Left(slash + 1));
    if (reason.empty() || NamesOwnFiles(full.Mid(slash + 1))) return CStdString();
    return reason;
}

bool FolderGuard::NamesOwnFiles(const CStdString& pattern) {
    // Every file of a root or of a folder of Windows is no package's to
    // take: a pattern there names the package's own files by at least the
    // first three characters of their names ("ACM*.DLL"), while "*l", "a*",
    // "*32*" or "*.*" would take Windows' files with them.
    if (pattern.size() < 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (pattern[i] == '*' || pattern[i] == '?' || pattern[i] == '.' || pattern[i] == ' ') return false;
    return true;
}

bool FolderGuard::IsLinkBase(const CStdString& path) const {
    const CStdString form = ComparableForm(path);
    if (form.empty()) return false;
    const CStdString name = form.Mid(form.ReverseFind("\\") + 1);
    for (size_t i = 0; i < linkBases.size(); ++i)
        if (form == linkBases[i] || name == linkBaseNames[i]) return true;
    return false;
}
