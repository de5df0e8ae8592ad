// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/errors.h"
#include "winshim/kernel.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/globalmem.h"
#include "winshim/kernel32/osversion.h"
#include "winshim/kernel32/profile.h"
#include "winshim/kernel32/sync.h"
#include "winshim/kernel32/winexec.h"
#include "winshim/modules.h"
#include "winshim/nls.h"
#include "winshim/process.h"
#include "winshim/setupapi.h"
#include "winshim/sysinfo.h"

namespace winshim::detail {

// Builds the description of kernel32 as the layer serves it: a module name, an extension and the
// table of exports, each entry made by EXPORT from the layer's function of the same name. The list
// is not kept in strict alphabetical order (GetCurrentDirectoryA comes before GetComputerNameA,
// GlobalUnlock before GlobalMemoryStatus), so insert new entries anywhere without relying on
// order. Functions listed here can also appear in other modules' tables, as the conversions and LZ
// calls below do, and each such table points at the same function.
BuiltinModule Kernel32Module() {
    // The module's name and its extension are separate fields, the name given without ".dll"; the
    // braced list that follows is the export table.
    return {"kernel32",
            "dll",
            {
                EXPORT(CloseHandle),
                EXPORT(CompareFileTime),
                EXPORT(CopyFileA),
                EXPORT(CreateDirectoryA),
                EXPORT(CreateFileA),
                EXPORT(CreateProcessA),
                EXPORT(DeleteFileA),
                EXPORT(ExitProcess),
                EXPORT(FileTimeToLocalFileTime),
                EXPORT(FileTimeToSystemTime),
                EXPORT(FindClose),
                EXPORT(FindFirstFileA),
                EXPORT(FindNextFileA),
                EXPORT(FlushFileBuffers),
                EXPORT(FormatMessageA),
                EXPORT(FreeLibrary),
                EXPORT(GetACP),
                EXPORT(GetCommandLineA),
                EXPORT(GetCurrentDirectoryA),
                EXPORT(GetComputerNameA),
                EXPORT(GetCurrentProcess),
                EXPORT(GetCurrentThread),
                EXPORT(GetDiskFreeSpaceExA),
                EXPORT(GetDriveTypeA),
                EXPORT(GetExitCodeProcess),
                EXPORT(GetExpandedNameA),
                EXPORT(GetFileAttributesA),
                EXPORT(GetFileSize),
                EXPORT(GetFileTime),
                EXPORT(GetFinalPathNameByHandleA),
                EXPORT(GetFullPathNameA),
                EXPORT(GetLastError),
                EXPORT(GetLocaleInfoA),
                EXPORT(GetLocalTime),
                EXPORT(GetLogicalDrives),
                EXPORT(GetLongPathNameA),
                EXPORT(GetModuleFileNameA),
                EXPORT(GetModuleHandleA),
                EXPORT(GetNativeSystemInfo),
                EXPORT(GetPrivateProfileStringA),
                EXPORT(GetProcAddress),
                EXPORT(GetShortPathNameA),
                EXPORT(GetStartupInfoA),
                EXPORT(GetSystemDefaultLCID),
                EXPORT(GetSystemDefaultLangID),
                EXPORT(GetSystemDirectoryA),
                EXPORT(GetSystemInfo),
                EXPORT(GetSystemTime),
                EXPORT(GetTempFileNameA),
                EXPORT(GetTempPathA),
                EXPORT(GetUserDefaultLCID),
                EXPORT(GetUserDefaultLangID),
                EXPORT(GetVersionExA),
                EXPORT(GetWindowsDirectoryA),
                EXPORT(GlobalAlloc),
                EXPORT(GlobalFree),
                EXPORT(GlobalHandle),
                EXPORT(GlobalLock),
                EXPORT(GlobalSize),
                EXPORT(GlobalUnlock),
                EXPORT(GlobalMemoryStatus),
                EXPORT(IsDBCSLeadByte),
                EXPORT(IsDBCSLeadByteEx),
                EXPORT(IsValidCodePage),
                EXPORT(IsWow64Process),
                EXPORT(LoadLibraryA),
                EXPORT(LoadLibraryExA),
                EXPORT(LocalAlloc),
                EXPORT(LocalFree),
                EXPORT(LZClose),
                EXPORT(LZCopy),
                EXPORT(LZOpenFileA),
                EXPORT(MoveFileA),
                EXPORT(MoveFileExA),
                EXPORT(MultiByteToWideChar),
                EXPORT(ReadFile),
                EXPORT(RemoveDirectoryA),
                EXPORT(SetCurrentDirectoryA),
                EXPORT(SetEndOfFile),
                EXPORT(SetFileAttributesA),
                EXPORT(SetFilePointer),
                EXPORT(SetFileTime),
                EXPORT(SetLastError),
                EXPORT(SystemTimeToFileTime),
                EXPORT(TerminateProcess),
                EXPORT(WideCharToMultiByte),
                EXPORT(WinExec),
                EXPORT(WriteFile),
            }};
}

// The Layer for Unicode carries the conversions on Windows 95, 98 and Me.
BuiltinModule UnicowsModule() { return {"unicows", "dll", {EXPORT(MultiByteToWideChar), EXPORT(WideCharToMultiByte)}}; }

// The LZ calls live in kernel32 as well; lz32 is their historical home.
BuiltinModule Lz32Module() {
    // These four entries are the same functions kernel32 exports, so a program that imports them
    // from either module reaches one implementation and shares its state. Adding an LZ function to
    // one of the two lists does not add it to the other: both must be changed.
    return {"lz32", "dll", {EXPORT(GetExpandedNameA), EXPORT(LZClose), EXPORT(LZCopy), EXPORT(LZOpenFileA)}};
}

}  // namespace winshim::detail
