// Drives, the Windows and system folders and temporary files.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "files_internal.h"
#include "inifile.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/registry.h"

namespace {

using namespace winshim::detail;

// Answers drive, folder and temporary-file queries from the image: drive types and sizes from
// machine.ini's drive facts, drive presence also from drive_<letter> folders under the image root,
// and the Windows and system folders from WindowsFolder with C:\WINDOWS as fallback. Free space of
// a drive without facts comes from the host's statvfs. Environment values are read from the user's
// and then the system's registry Environment key. Their %NAME% parts are expanded by Expand and
// Variable, which call each other with a depth that stops the recursion. Fail sets the last error
// and returns false, which the UINT-returning callers pass back as 0.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// The facts of a drive of an image; false when machine.ini names no such drive.
bool DriveOf(const winshim::MachineFacts& facts, char letter, winshim::DriveFacts& out) {
    for (const winshim::DriveFacts& d : facts.drives)
        if (d.letter == letter) {
            out = d;
            return true;
        }
    return false;
}

bool DriveFolderExists(const std::string& imageRoot, char letter) {
    struct stat st {};
    // For example, 'D' looks for "<image root>/drive_d".
    std::string folder = imageRoot + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

UINT DriveType(const std::string& type) {
    struct Name {
        const char* text;
        UINT type;
    } static const kTypes[] = {{"fixed", DRIVE_FIXED},   {"cdrom", DRIVE_CDROM},   {"removable", DRIVE_REMOVABLE},
                               {"remote", DRIVE_REMOTE}, {"ramdisk", DRIVE_RAMDISK}};
    // Compared without regard to case; unknown text gives DRIVE_UNKNOWN.
    for (const Name& n : kTypes)
        if (EqualsNoCaseAscii(type, n.text)) return n.type;
    return DRIVE_UNKNOWN;
}

std::string CurrentDirectory() {
    char buf[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof buf, buf);
    // Falls back to "C:\" when the current directory cannot be read or does not fit.
    return length > 0 && length < sizeof buf ? std::string(buf, length) : std::string("C:\\");
}

std::string WindowsDirectory() {
    std::string folder = WindowsFolder("");
    return folder.empty() ? "C:\\WINDOWS" : folder;
}

// A value of the user's environment, else of the system's; empty when
// neither has it.
std::string EnvironmentValue(const std::string& name) {
    struct Place {
        HKEY root;
        const char* key;
    } const places[] = {{HKEY_CURRENT_USER, "Environment"},
                        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"}};
    for (const Place& place : places) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(place.root, place.key, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        char buf[1024] = {};
        // One byte is held back so the value always ends in a zero. A value too large for the
        // buffer makes the query fail, and the next place is tried.
        DWORD size = sizeof buf - 1, type = 0;
        LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(key);
        // Values of any type other than a string are skipped, just as missing ones are.
        if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) return buf;
    }
    return "";
}

std::string Expand(const std::string& text, int depth = 0);

// The variables of a logged-on user's environment that Windows makes itself.
std::string Variable(const std::string& name, int depth) {
    const winshim::MachineFacts& facts = winshim::Machine();
    std::string windows = WindowsDirectory();
    if (EqualsNoCaseAscii(name, "SystemRoot") || EqualsNoCaseAscii(name, "windir")) return windows;
    // "C:\WINDOWS" gives "C:".
    if (EqualsNoCaseAscii(name, "SystemDrive")) return windows.substr(0, 2);
    if (EqualsNoCaseAscii(name, "USERNAME")) return facts.userName;
    if (EqualsNoCaseAscii(name, "COMPUTERNAME")) return facts.computerName;
    if (EqualsNoCaseAscii(name, "USERPROFILE")) {
        HKEY key = nullptr;
        std::string profile;
        // The profile folder is read for the user's SID and expanded. It is empty when the key or
        // value is missing, so %USERPROFILE% then stays as written.
        std::string path = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + facts.userSid;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            char buf[MAX_PATH] = {};
            DWORD size = sizeof buf - 1;
            if (RegQueryValueExA(key, "ProfileImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) ==
                ERROR_SUCCESS)
                profile = Expand(buf, depth + 1);
            RegCloseKey(key);
        }
        return profile;
    }
    return Expand(EnvironmentValue(name), depth + 1);
}

// %NAME% replaced by its value; unknown names stay as they are.
std::string Expand(const std::string& text, int depth) {
    // Stops a variable that names itself, such as A set to "%A%", from recursing without end; past
    // depth 8 the text is returned unexpanded.
    if (depth > 8) return text;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find('%', at);
        size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        // A lone '%' with no partner, as in "100%", ends the scan and is kept as text.
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        std::string value = Variable(text.substr(open + 1, close - open - 1), depth);
        // With TEMP set to "C:\T", "%TEMP%\x" gives "C:\T\x"; an unknown "%FOO%" is kept with its
        // percent signs.
        out += value.empty() ? text.substr(open, close - open + 1) : value;
        at = close + 1;
    }
    return out;
}

}  // namespace

extern "C" UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
    // A null root means the current directory's drive.
    std::string root = lpRootPathName ? lpRootPathName : CurrentDirectory();
    if (root.size() >= 2 && std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
        winshim::DriveFacts drive;
        // A type from machine.ini wins. Otherwise a drive folder in the image counts as fixed, and
        // no folder means no root.
        if (DriveOf(winshim::Machine(), letter, drive)) return DriveType(drive.type);
        return DriveFolderExists(winshim::ImageRoot(), letter) ? static_cast<UINT>(DRIVE_FIXED)
                                                                : static_cast<UINT>(DRIVE_NO_ROOT_DIR);
    }
    // A UNC path counts as remote only if it resolves to something that exists.
    if (root.compare(0, 2, "\\\\") == 0 || root.compare(0, 2, "//") == 0) {
        ResolvedPath path;
        DWORD error = 0;
        return ResolveWindowsPath(root, path, error) && path.exists ? DRIVE_REMOTE : DRIVE_NO_ROOT_DIR;
    }
    return DRIVE_NO_ROOT_DIR;
}

extern "C" BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                           PULARGE_INTEGER lpTotalNumberOfBytes,
                                           PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    const std::string dir = lpDirectoryName ? lpDirectoryName : CurrentDirectory();
    ResolvedPath path;
    if (!ResolveExisting(dir.c_str(), path)) return FALSE;
    if (!S_ISDIR(path.st.st_mode)) return Fail(ERROR_DIRECTORY);
    winshim::MachineFacts facts;
    const winshim::MachineFacts* owner = &winshim::Machine();
    // A path that resolves into another image is answered from that image's machine.ini.
    if (path.imageRoot != winshim::ImageRoot()) {
        winshim::ReadMachineFacts(path.imageRoot, facts);
        owner = &facts;
    }
    // The volume is "<image>|<letter>".
    winshim::DriveFacts drive;
    uint64_t total = 0, free = 0;
    if (DriveOf(*owner, path.volumeId.back(), drive)) {
        // Megabytes to bytes: 2048 MB gives 2^31.
        total = drive.totalMB << 20;
        free = drive.freeMB << 20;
    } else {
        struct statvfs vfs {};
        if (statvfs(path.volume.c_str(), &vfs) == 0) {
            total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
            // f_bavail counts blocks free to ordinary users. When statvfs fails, the call still
            // succeeds with all sizes zero.
            free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        }
    }
    // The caller's free space and the total free space are reported as the same number.
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = free;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free;
    return TRUE;
}

extern "C" DWORD WINAPI GetLogicalDrives(void) {
    DWORD drives = 0;
    winshim::DriveFacts drive;
    // A drive machine.ini names is there even without a medium in it.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (DriveFolderExists(winshim::ImageRoot(), letter) || DriveOf(winshim::Machine(), letter, drive))
            drives |= 1u << (letter - 'A');
    return drives;
}

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyOut(WindowsDirectory(), lpBuffer, uSize);
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    // NT images use "system32", others "SYSTEM".
    return CopyOut(WindowsDirectory() + (winshim::Machine().nt ? "\\system32" : "\\SYSTEM"), lpBuffer, uSize);
}

extern "C" DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string temp;
    for (const char* name : {"TMP", "TEMP"}) {
        // TMP is tried before TEMP, and each value is expanded before use.
        temp = Expand(EnvironmentValue(name));
        if (!temp.empty()) break;
    }
    std::string full;
    DWORD error = 0;
    // A temp value that cannot be made a full path falls back to the Windows folder.
    if (temp.empty() || !winshim::FullWindowsPath(temp, full, error)) full = WindowsDirectory();
    if (full.back() != '\\') full += "\\";
    return CopyOut(full, lpBuffer, nBufferLength);
}

// Builds the folder, at most three prefix characters and up to four hex digits plus ".tmp":
// "C:\TEMP", "abc" and 0x1A2B give "C:\TEMP\abc1a2b.tmp". A nonzero uUnique only builds the name;
// no file is created, and only its low 16 bits enter the name.
extern "C" UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                       LPSTR lpTempFileName) {
    if (!lpTempFileName) return Fail(ERROR_INVALID_PARAMETER);
    ResolvedPath folder;
    DWORD error = 0;
    if (!lpPathName || !ResolveWindowsPath(lpPathName, folder, error) || !folder.exists ||
        !S_ISDIR(folder.st.st_mode))
        return Fail(ERROR_DIRECTORY);
    std::string base = lpPathName;
    if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += "\\";
    base += std::string(lpPrefixString ? lpPrefixString : "").substr(0, 3);
    // Nine more characters: four hex digits, ".tmp" and the terminator.
    if (base.size() + 9 >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW);
    auto name = [&](UINT n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", n & 0xFFFF);
        return base + hex + ".tmp";
    };
    if (uUnique != 0) {
        std::strcpy(lpTempFileName, name(uUnique).c_str());
        return uUnique;
    }
    // Numbers from the clock, tried until one names no file yet.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    UINT start = static_cast<UINT>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) & 0xFFFF;
    for (UINT i = 0; i < 0xFFFF; ++i) {
        // n runs over 1..0xFFFF, never 0. Starting at 0xFFFF, i = 0 gives 0xFFFF % 0xFFFF + 1 = 1,
        // and the 0xFFFF tries visit each nonzero value once.
        UINT n = (start + i) % 0xFFFF + 1;
        std::string candidate = name(n);
        // CREATE_NEW claims the name in one step; the empty file stays behind to reserve it.
        HANDLE h = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            std::strcpy(lpTempFileName, candidate.c_str());
            SetLastError(ERROR_SUCCESS);
            return n;
        }
        // Any error other than the name being taken ends the search, returning 0 with that error
        // set.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    }
    return Fail(ERROR_FILE_EXISTS);
}
