#include "FolderGuard.h"

#include "PathObject.h"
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

// A full path for comparisons: lower case, no trailing "\".
CStdString Comparable(CStdString form) {
    while (form.size() > 1 && form[form.size() - 1] == '\\') form.erase(form.size() - 1);
    form.MakeLower();
    return form;
}

void AddFolder(std::vector<CStdString>& folders, const CStdString& path) {
    if (path.empty()) return;
    const CStdString comparable = FolderGuard::ComparableForm(path);
    if (!comparable.empty()) folders.push_back(comparable);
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
    const CStdString full(buffer, length);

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

CStdString FolderGuard::ComparableForm(const CStdString& path) { return Comparable(LongFullPath(path)); }

CStdString FolderGuard::FinalPath(const CStdString& path) {
    const CStdString full = LongFullPath(path);
    CStdString parent = full;
    while (parent.size() > 1 && parent[parent.size() - 1] == '\\') parent.erase(parent.size() - 1);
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
            while (resolved.size() > 1 && resolved[resolved.size() - 1] == '\\') resolved.erase(resolved.size() - 1);
            return resolved + tail;
        }
        slash = parent.rfind('\\');
        if (slash == CStdString::npos || slash < root) return full;
        tail = parent.Mid(static_cast<int>(slash)) + tail;
        parent.erase(slash);
    }
}

CStdString FolderGuard::Reason(const CStdString& path) const {
    if (!IsFullPath(path)) return "not a full path";
    const CStdString form = ComparableForm(path);
    if (form.empty()) return "not a full path";
    for (const CStdString& judged : {form, Comparable(FinalPath(path))}) {
        if (IsRoot(judged)) return kRootReason;
        for (const CStdString& folder : windowsFolders)
            if (IsAtOrBelow(folder, judged)) return "a folder of Windows";
    }
    return CStdString();
}

const char FolderGuard::kRootReason[] = "a drive or share root";

CStdString FolderGuard::TreeReason(const CStdString& path, CStdString& full) const {
    full = LongFullPath(path);
    if (full.empty()) return "not a full path";
    return Reason(full);
}

bool FolderGuard::IsLinkBase(const CStdString& path) const {
    const CStdString form = ComparableForm(path);
    if (form.empty()) return false;
    const CStdString name = form.Mid(form.ReverseFind("\\") + 1);
    for (size_t i = 0; i < linkBases.size(); ++i)
        if (form == linkBases[i] || name == linkBaseNames[i]) return true;
    return false;
}
