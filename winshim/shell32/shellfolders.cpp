// The shell's special folders, as the image's registry names them, and the
// task memory that carries their item lists.
#include <cstdlib>
#include <cstring>
#include <string>

#include "network_items.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/module_folders.h"
#include "winshim/modules.h"
#include "winshim/registry.h"
#include "winshim/shell32/browse.h"

namespace {

const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// How FolderPath finds a folder: three sources read a registry value, while kWindows and kSystem
// ask the layer's own folders and have no value name.
enum Source {
    kUserShellFolder,    // HKCU Shell Folders
    kCommonShellFolder,  // HKLM Shell Folders
    kProgramFolder,      // HKLM Windows\CurrentVersion, the 32-bit program's view
    kWindows,
    kSystem,
};

struct SpecialFolder {
    int csidl;
    Source source;
    const char* value;
};

// SHGetSpecialFolderLocation takes the first entry with the CSIDL; the desktop must stay first,
// since SHGetPathFromIDListA reads kFolders[0] for the desktop's empty list.
const SpecialFolder kFolders[] = {
    {CSIDL_DESKTOP, kUserShellFolder, "Desktop"},
    {CSIDL_PROGRAMS, kUserShellFolder, "Programs"},
    {CSIDL_PERSONAL, kUserShellFolder, "Personal"},
    {CSIDL_STARTUP, kUserShellFolder, "Startup"},
    {CSIDL_SENDTO, kUserShellFolder, "SendTo"},
    {CSIDL_STARTMENU, kUserShellFolder, "Start Menu"},
    {CSIDL_DESKTOPDIRECTORY, kUserShellFolder, "Desktop"},
    {CSIDL_FONTS, kUserShellFolder, "Fonts"},
    {CSIDL_APPDATA, kUserShellFolder, "AppData"},
    {CSIDL_COMMON_STARTMENU, kCommonShellFolder, "Common Start Menu"},
    {CSIDL_COMMON_PROGRAMS, kCommonShellFolder, "Common Programs"},
    {CSIDL_COMMON_STARTUP, kCommonShellFolder, "Common Startup"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, kCommonShellFolder, "Common Desktop"},
    {CSIDL_COMMON_APPDATA, kCommonShellFolder, "Common AppData"},
    {CSIDL_WINDOWS, kWindows, nullptr},
    {CSIDL_SYSTEM, kSystem, nullptr},
    {CSIDL_PROGRAM_FILES, kProgramFolder, "ProgramFilesDir"},
    {CSIDL_PROGRAM_FILES_COMMON, kProgramFolder, "CommonFilesDir"},
};

// The result is whatever the source gives; the empty string after the switch is reached only for a
// source the switch has no case for.
std::string FolderPath(const SpecialFolder& folder) {
    using winshim::detail::ReadRegistryText;
    switch (folder.source) {
        case kUserShellFolder: return ReadRegistryText(HKEY_CURRENT_USER, kShellFoldersKey, folder.value);
        case kCommonShellFolder: return ReadRegistryText(HKEY_LOCAL_MACHINE, kShellFoldersKey, folder.value);
        case kWindows: return winshim::detail::WindowsFolder();
        case kSystem: return winshim::detail::SystemFolder();
        case kProgramFolder: {
            // The programs are 32-bit: on x64 the shell gives them the x86 folders.
            std::string name = folder.value;
            // E.g. "ProgramFilesDir" becomes "ProgramFilesDir (x86)" on an x64 machine.
            if (winshim::Machine().x64) name += " (x86)";
            return ReadRegistryText(HKEY_LOCAL_MACHINE, kWindowsKey, name);
        }
    }
    return "";
}

// The item lists that the layer makes hold the folder's path after a
// signature, then the list's terminating zero; the desktop's list is empty,
// as the shell's is.
const BYTE kSignature[4] = {'W', 'S', 'F', 'P'};
// Six bytes precede the path: the size and the signature; unlike the network lists, there is no
// kind byte.
const size_t kHeader = sizeof(USHORT) + sizeof kSignature;

// For "C:\WINDOWS", cb is 6 + 10 + 1 = 17 and 19 bytes are allocated, the last two ending the
// list; the caller keeps the path under MAX_PATH, so cb fits its USHORT.
LPITEMIDLIST MakeItemList(const std::string& path) {
    const size_t cb = kHeader + path.size() + 1;
    BYTE* list = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (!list) return nullptr;
    const USHORT size = static_cast<USHORT>(cb);
    std::memcpy(list, &size, sizeof size);
    std::memcpy(list + sizeof(USHORT), kSignature, sizeof kSignature);
    std::memcpy(list + kHeader, path.c_str(), path.size() + 1);
    std::memset(list + cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(list);
}

// Holds only the list's terminating zero, the form the desktop's list takes.
LPITEMIDLIST MakeEmptyItemList() {
    BYTE* list = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(USHORT)));
    if (list) std::memset(list, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(list);
}

}  // namespace

// *ppidl is cleared first, so every failure leaves it null; the network root is handled before the
// table because it has no entry there, and an unknown CSIDL gives E_INVALIDARG.
extern "C" HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl) {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    if (csidl == CSIDL_NETWORK) {
        *ppidl = winshim::detail::MakeNetworkItemList(winshim::detail::kNetworkRoot, "");
        return *ppidl ? S_OK : E_OUTOFMEMORY;
    }
    for (const SpecialFolder& folder : kFolders) {
        if (folder.csidl != csidl) continue;
        // The desktop's path is never read: its list is empty whatever the registry holds.
        if (csidl == CSIDL_DESKTOP) {
            *ppidl = MakeEmptyItemList();
            return *ppidl ? S_OK : E_OUTOFMEMORY;
        }
        const std::string path = FolderPath(folder);
        // A folder the registry does not name, or a path too long for a MAX_PATH buffer, fails
        // with E_FAIL rather than producing a list no caller could turn back into a path.
        if (path.empty() || path.size() >= MAX_PATH) return E_FAIL;
        *ppidl = MakeItemList(path);
        return *ppidl ? S_OK : E_OUTOFMEMORY;
    }
    return E_INVALIDARG;
}

// pszPath is taken to hold MAX_PATH characters and is emptied first, so a FALSE result leaves an
// empty string.
extern "C" BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
    if (!pidl || !pszPath) return FALSE;
    pszPath[0] = '\0';
    const BYTE* list = reinterpret_cast<const BYTE*>(pidl);
    USHORT cb = 0;
    std::memcpy(&cb, list, sizeof cb);
    std::string path;
    winshim::detail::NetworkItemKind kind;
    // The network form is tried first; the desktop's empty list and the special-folder lists fail
    // its size or signature check and fall through to the branches below.
    if (winshim::detail::ReadNetworkItemList(pidl, kind, path)) {
        // Of the network only a shared printer has a name that opens it.
        if (kind != winshim::detail::kNetworkPrinter) return FALSE;
    } else if (cb == 0) {
        // The empty list is the desktop's, so its path is read as SHGetSpecialFolderLocation would
        // read it.
        path = FolderPath(kFolders[0]);
    } else {
        // cb must exceed the header so the item holds at least the path's zero.
        if (cb <= kHeader || std::memcmp(list + sizeof(USHORT), kSignature, sizeof kSignature) != 0) return FALSE;
        const char* text = reinterpret_cast<const char*>(list + kHeader);
        path.assign(text, strnlen(text, cb - kHeader));
    }
    // Empty or over-long paths fail, so a desktop with no registry value gives FALSE.
    if (path.empty() || path.size() >= MAX_PATH) return FALSE;
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}
