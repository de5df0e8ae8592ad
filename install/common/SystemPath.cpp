/*
 * Resolves a folder code to a directory, and for the driver cabinet to a file. The sources are the
 * registry's shell-folder keys, Win32 folder calls, the spooler's directory calls and the running
 * module's path. SetPath first clears directory and name, then dispatches on the code. Several
 * codes call SetPath again for the Windows folder or the printer driver folder and append or strip
 * folders from it, so a failing base call leaves only the appended part. An unknown code is logged
 * and leaves the path empty.
 */
#include "SystemPath.h"

#include <cstring>

#include "DebugLog.h"
#include "OSInfo.h"
#include "Registry.h"
#include "win32.h"

namespace {

// Size in characters of every fixed buffer below. FolderFromCall rejects any folder that does not
// fit with its terminating NUL.
const int kBufferSize = 260;

const char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kDefaultUserShellFolders[] =
    ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kCommonShellFolders[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The folder below the Windows folder that a code names.
const char* BelowWindows(int code) {
    switch (code) {
        case SystemPathDriverCacheI386: return "Driver Cache\\i386";
        case SystemPathDriverCacheAmd64: return "Driver Cache\\amd64";
        case SystemPathDriverCacheX64: return "Driver Cache\\x64";
        case SystemPathFonts: return "Fonts";
        case SystemPathInf: return "Inf";
    }
    return "";
}

// The root is named by text ("HKCU", "HKLM", "HKU") and handed to Registry.
CStdString ReadLocal(const char* root, const char* key, const char* value) {
    Registry registry;
    return registry.ReadString(root, key, value);
}

// A folder read into a buffer of kBufferSize characters by a call that
// returns its length; a failure or a folder too long for the buffer is empty.
template <typename Call>
CStdString FolderFromCall(Call call) {
    char buffer[kBufferSize];
    DWORD length = call(buffer);
    // These calls return 0 on failure. When the buffer is too small they return the size they
    // needed, or for GetModuleFileNameA the buffer size itself, so a result of 260 or more counts
    // as truncated and gives an empty string.
    if (length == 0 || length >= static_cast<DWORD>(kBufferSize)) return CStdString();
    return CStdString(buffer, length);
}

// A shell folder of the current user or of all users. Windows 95, 98 and Me
// keep the folders of all users as those of the default user.
CStdString ShellFolder(bool allUsers, const char* userValue, const char* commonValue) {
    // A system that is neither in the 9x family nor in the NT family gets an empty folder for all
    // users.
    if (!allUsers) return ReadLocal("HKCU", kUserShellFolders, userValue);
    OSInfo os;
    if (os.isWin9x()) return ReadLocal("HKU", kDefaultUserShellFolders, userValue);
    if (os.isNT()) return ReadLocal("HKLM", kCommonShellFolders, commonValue);
    return CStdString();
}

typedef BOOL(WINAPI* SpoolFolderCall)(LPSTR, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD);

// A folder of the local spooler for the system's own environment.
CStdString SpoolFolder(SpoolFolderCall call) {
    char buffer[kBufferSize];
    DWORD needed = 0;
    // Level 1 with no server and no environment asks the local spooler about its own environment.
    // The reply is NUL-terminated, and strnlen keeps the length within the buffer.
    if (!call(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer), kBufferSize, &needed)) return CStdString();
    return CStdString(buffer, strnlen(buffer, kBufferSize));
}

}  // namespace

CStdString ShellFolderPath(int csidl) {
    LPITEMIDLIST list = nullptr;
    CStdString path;
    // The item list is freed with the COM task allocator whether or not a path came out of it.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) && list) {
        char buffer[kBufferSize];
        if (SHGetPathFromIDListA(list, buffer)) path = buffer;
        CoTaskMemFree(list);
    }
    return path;
}

SystemPath::SystemPath(int code, bool allUsers) { SetPath(code, allUsers); }

void SystemPath::SetPath(int code, bool allUsers) {
    // Clearing first means a failed lookup, or a code that only appends, starts from nothing
    // rather than from a previous result.
    SetDir(CStdString());
    SetName(CStdString());
    switch (code) {
        case SystemPathMediaRoot:
        case SystemPathSourceRoot:
            setModuleDir();
            // The media root is two folders above the folder that holds the running program.
            PathObject::operator=(GetParentDir().GetParentDir());
            break;
        case SystemPathCommonFiles:
            SetDir(ReadLocal("HKLM", kWindowsKey, "CommonFilesDir"));
            break;
        case SystemPathCurrentDir:
            SetDir(FolderFromCall([](char* b) { return GetCurrentDirectoryA(kBufferSize, b); }));
            break;
        case SystemPathDesktop:
            SetDir(ShellFolder(allUsers, "Desktop", "Common Desktop"));
            break;
        case SystemPathDriverCab:
            setDriverCabPath();
            break;
        case SystemPathDriverCache:
            SetPath(SystemPathWindows, allUsers);
            // Chooses x64 on 64-bit systems and i386 otherwise; amd64 is reached only through the
            // driver cabinet search.
            AppendDir(BelowWindows(OSInfo().is64Bit() ? SystemPathDriverCacheX64 : SystemPathDriverCacheI386));
            break;
        case SystemPathDriverCacheI386:
        case SystemPathDriverCacheAmd64:
        case SystemPathDriverCacheX64:
        case SystemPathFonts:
        case SystemPathInf:
            SetPath(SystemPathWindows, allUsers);
            AppendDir(BelowWindows(code));
            break;
        case SystemPathProgramDir:
            setModuleDir();
            break;
        case SystemPathPrinterDriverDir:
            setPrinterDriverDir();
            break;
        case SystemPathPrinterDriverVersionDir: {
            setPrinterDriverDir();
            const int type = OSInfo().getType();
            // NT4 gets version folder "2", Windows 2000 through Vista get "3", and any other type
            // gets no sub-folder.
            if (type == OSTypeNT4)
                AppendDir("2");
            else if (type == OSTypeWin2000 || type == OSTypeNT52 || type == OSTypeXP || type == OSTypeVista)
                AppendDir("3");
            break;
        }
        case SystemPathPrintProcessorDir:
            SetDir(SpoolFolder(&GetPrintProcessorDirectoryA));
            break;
        case SystemPathProgramFiles:
            SetDir(ReadLocal("HKLM", kWindowsKey, "ProgramFilesDir"));
            break;
        case SystemPathSendTo:
            SetDir(ReadLocal("HKCU", kUserShellFolders, "SendTo"));
            break;
        case SystemPathSpoolDir:
            setPrinterDriverDir();
            // On NT the spool folder is two levels above the printer driver folder; elsewhere it
            // is that folder itself.
            if (OSInfo().isNT()) PathObject::operator=(GetParentDir().GetParentDir());
            break;
        case SystemPathDriversDir:
            setPrinterDriverDir();
            if (OSInfo().isNT()) PathObject::operator=(GetParentDir());
            break;
        case SystemPathProgramsMenu:
            SetDir(ShellFolder(allUsers, "Programs", "Common Programs"));
            break;
        case SystemPathSystem:
            SetDir(FolderFromCall([](char* b) { return GetSystemDirectoryA(b, kBufferSize); }));
            break;
        case SystemPathWindowsDrive:
            SetPath(SystemPathWindows, allUsers);
            // Keeps the drive letter and colon, e.g. "C:\WINDOWS\" gives "C:". When the Windows
            // folder is unknown, the result is empty.
            SetDir(GetDir().Left(2));
            break;
        case SystemPathTemp:
            SetDir(FolderFromCall([](char* b) { return GetTempPathA(kBufferSize, b); }));
            break;
        case SystemPathWindows:
            SetDir(FolderFromCall([](char* b) { return GetWindowsDirectoryA(b, kBufferSize); }));
            break;
        case SystemPathWin40DriverDir:
            setPrinterDriverDir();
            // Win40\0 sits beside the printer driver folder, under its parent.
            PathObject::operator=(GetParentDir());
            AppendDir("Win40");
            AppendDir("0");
            break;
        case SystemPathUserModeDriverDir:
            setPrinterDriverDir();
            AppendDir("3");
            break;
        case SystemPathKernelModeDriverDir:
            setPrinterDriverDir();
            AppendDir("2");
            break;
        case SystemPathCommonAppData:
            SetDir(ReadLocal("HKLM", kCommonShellFolders, "Common AppData"));
            break;
        case SystemPathMyDocuments:
            SetDir(ShellFolderPath(CSIDL_PERSONAL));
            break;
        default:
            GetDebugLog() << "SystemPath::ctor: invalid path code " << code << std::endl;
            break;
    }
}

void SystemPath::setModuleDir() {
    SetDir(CStdString());
    // The module's full path becomes directory plus name, and dropping the name leaves the folder.
    // A path too long for the buffer leaves the directory empty.
    PathObject::SetPath(FolderFromCall([](char* b) { return GetModuleFileNameA(nullptr, b, kBufferSize); }));
    SetName(CStdString());
}

void SystemPath::setPrinterDriverDir() {
    SetDir(SpoolFolder(&GetPrinterDriverDirectoryA));
}

// Windows keeps its own driver cabinet in the driver cache; on x64 systems it
// lies under the processor's name (x64, else amd64), beside the 32-bit one.
void SystemPath::setDriverCabPath() {
    if (!OSInfo().is64Bit()) {
        SetPath(SystemPathDriverCache, true);
        SetName("driver.CAB");
        return;
    }
    // The x64 folder is tried before amd64, and the first folder where driver.CAB exists wins.
    // Only the file's existence is tested.
    for (int code : {SystemPathDriverCacheX64, SystemPathDriverCacheAmd64}) {
        SetPath(code, true);
        SetName("driver.CAB");
        if (GetFileAttributesA(GetFullPath().c_str()) != INVALID_FILE_ATTRIBUTES) return;
    }
    // When neither 64-bit cabinet exists, the 32-bit cabinet in the i386 cache is used, under its
    // own file name.
    SetPath(SystemPathDriverCacheI386, true);
    SetName("driver32.CAB");
}
