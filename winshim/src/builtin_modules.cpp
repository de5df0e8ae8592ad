// The system libraries that the layer provides itself, each with the layer's
// functions that Windows exports from it.
#include "modules_internal.h"
#include "winshim/errors.h"
#include "winshim/files.h"
#include "winshim/kernel.h"
#include "winshim/modules.h"
#include "winshim/nls.h"
#include "winshim/registry.h"
#include "winshim/security.h"
#include "winshim/setupapi.h"
#include "winshim/devices.h"
#include "winshim/network.h"

namespace winshim::detail {

namespace {

// The name is stringized from the identifier itself, so the export name cannot drift from the
// function it points to; the address is wrapped with Entry.
#define EXPORT(f) \
    Export { #f, Entry(&f) }

// Builds the module table: each module has a base name, an extension and its exports. winspool is
// the one module with a drv extension. The same function may sit in several modules;
// MultiByteToWideChar and WideCharToMultiByte are in both kernel32 and unicows, and the LZ calls
// and GetExpandedNameA are in both kernel32 and lz32, each bound to the same function.
std::vector<BuiltinModule> MakeModules() {
    // newdev, user32 and shlwapi are listed with empty export lists, so they exist as modules but
    // hand out no functions from this table. The export names are case-sensitive C identifiers,
    // for example gethostbyname in lower case next to WSAStartup.
    return {
        {"kernel32",
         "dll",
         {
             EXPORT(CloseHandle),
             EXPORT(CompareFileTime),
             EXPORT(CopyFileA),
             EXPORT(CreateDirectoryA),
             EXPORT(CreateFileA),
             EXPORT(DeleteFileA),
             EXPORT(FileTimeToLocalFileTime),
             EXPORT(FileTimeToSystemTime),
             EXPORT(FindClose),
             EXPORT(FindFirstFileA),
             EXPORT(FindNextFileA),
             EXPORT(FlushFileBuffers),
             EXPORT(FormatMessageA),
             EXPORT(FreeLibrary),
             EXPORT(GetACP),
             EXPORT(GetCurrentDirectoryA),
             EXPORT(GetCurrentProcess),
             EXPORT(GetDiskFreeSpaceExA),
             EXPORT(GetDriveTypeA),
             EXPORT(GetExpandedNameA),
             EXPORT(GetFileAttributesA),
             EXPORT(GetFileSize),
             EXPORT(GetFileTime),
             EXPORT(GetFullPathNameA),
             EXPORT(GetLastError),
             EXPORT(GetLocalTime),
             EXPORT(GetLogicalDrives),
             EXPORT(GetLongPathNameA),
             EXPORT(GetModuleFileNameA),
             EXPORT(GetModuleHandleA),
             EXPORT(GetNativeSystemInfo),
             EXPORT(GetProcAddress),
             EXPORT(GetShortPathNameA),
             EXPORT(GetSystemDefaultLCID),
             EXPORT(GetSystemDefaultLangID),
             EXPORT(GetSystemDirectoryA),
             EXPORT(GetSystemInfo),
             EXPORT(GetSystemTime),
             EXPORT(GetTempFileNameA),
             EXPORT(GetTempPathA),
             EXPORT(GetUserDefaultLCID),
             EXPORT(GetUserDefaultLangID),
             EXPORT(GetWindowsDirectoryA),
             EXPORT(IsDBCSLeadByte),
             EXPORT(IsDBCSLeadByteEx),
             EXPORT(IsWow64Process),
             EXPORT(LoadLibraryA),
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
             EXPORT(WideCharToMultiByte),
             EXPORT(WriteFile),
         }},
        {"advapi32",
         "dll",
         {
             EXPORT(AddAccessAllowedAce),
             EXPORT(AddAccessAllowedAceEx),
             EXPORT(AddAccessDeniedAce),
             EXPORT(AllocateAndInitializeSid),
             EXPORT(ConvertSidToStringSidA),
             EXPORT(ConvertStringSidToSidA),
             EXPORT(CopySid),
             EXPORT(EqualSid),
             EXPORT(FreeSid),
             EXPORT(GetAce),
             EXPORT(GetLengthSid),
             EXPORT(GetSecurityDescriptorControl),
             EXPORT(GetSecurityDescriptorDacl),
             EXPORT(GetSecurityDescriptorGroup),
             EXPORT(GetSecurityDescriptorLength),
             EXPORT(GetSecurityDescriptorOwner),
             EXPORT(InitializeAcl),
             EXPORT(InitializeSecurityDescriptor),
             EXPORT(IsValidAcl),
             EXPORT(IsValidSecurityDescriptor),
             EXPORT(IsValidSid),
             EXPORT(RegCloseKey),
             EXPORT(RegConnectRegistryA),
             EXPORT(RegCreateKeyA),
             EXPORT(RegCreateKeyExA),
             EXPORT(RegDeleteKeyA),
             EXPORT(RegDeleteValueA),
             EXPORT(RegEnumKeyA),
             EXPORT(RegEnumKeyExA),
             EXPORT(RegEnumValueA),
             EXPORT(RegFlushKey),
             EXPORT(RegGetKeySecurity),
             EXPORT(RegOpenKeyA),
             EXPORT(RegOpenKeyExA),
             EXPORT(RegQueryInfoKeyA),
             EXPORT(RegQueryValueExA),
             EXPORT(RegSetKeySecurity),
             EXPORT(RegSetValueExA),
             EXPORT(SetEntriesInAclA),
             EXPORT(SetSecurityDescriptorDacl),
             EXPORT(SetSecurityDescriptorGroup),
             EXPORT(SetSecurityDescriptorOwner),
         }},
        {"shell32", "dll", {EXPORT(SHGetPathFromIDListA), EXPORT(SHGetSpecialFolderLocation)}},
        {"ole32", "dll", {EXPORT(CoTaskMemAlloc), EXPORT(CoTaskMemFree)}},
        {"winspool", "drv", {EXPORT(GetPrintProcessorDirectoryA), EXPORT(GetPrinterDriverDirectoryA)}},
        // The Layer for Unicode carries the conversions on Windows 95, 98 and Me.
        {"unicows", "dll", {EXPORT(MultiByteToWideChar), EXPORT(WideCharToMultiByte)}},
        {"setupapi",
         "dll",
         {
             EXPORT(SetupDecompressOrCopyFileA),
             EXPORT(SetupDiCallClassInstaller),
             EXPORT(SetupDiCreateDeviceInfoA),
             EXPORT(SetupDiCreateDeviceInfoList),
             EXPORT(SetupDiDestroyDeviceInfoList),
             EXPORT(SetupDiEnumDeviceInfo),
             EXPORT(SetupDiGetClassDevsA),
             EXPORT(SetupDiGetDeviceInstanceIdA),
             EXPORT(SetupDiGetDeviceRegistryPropertyA),
             EXPORT(SetupDiGetINFClassA),
             EXPORT(SetupDiOpenDevRegKey),
             EXPORT(SetupDiSetDeviceRegistryPropertyA),
             EXPORT(SetupGetFileCompressionInfoA),
             EXPORT(SetupGetFileCompressionInfoExA),
             EXPORT(SetupCloseInfFile),
             EXPORT(SetupOpenInfFileA),
         }},
        // The LZ calls live in kernel32 as well; lz32 is their historical home.
        {"lz32", "dll", {EXPORT(GetExpandedNameA), EXPORT(LZClose), EXPORT(LZCopy), EXPORT(LZOpenFileA)}},
        {"cfgmgr32", "dll", {EXPORT(CM_Get_DevNode_Status)}},
        {"newdev", "dll", {}},
        {"user32", "dll", {}},
        {"version", "dll", {EXPORT(GetFileVersionInfoA), EXPORT(GetFileVersionInfoSizeA), EXPORT(VerQueryValueA)}},
        {"shlwapi", "dll", {}},
        {"mpr", "dll", {EXPORT(WNetAddConnection2A), EXPORT(WNetCancelConnection2A)}},
        {"ws2_32",
         "dll",
         {EXPORT(gethostbyname), EXPORT(gethostname), EXPORT(inet_ntoa), EXPORT(WSACleanup), EXPORT(WSAGetLastError),
          EXPORT(WSAStartup)}},
    };
}

#undef EXPORT

}  // namespace

// The table is built on the first call and reused after that. A function-local static is
// initialized once even when first reached from several threads, and it lives until the program
// exits, so the returned reference stays valid for the program's lifetime.
const std::vector<BuiltinModule>& BuiltinModules() {
    // Later calls skip MakeModules and return the same vector, so the order and contents seen by
    // callers never change between calls.
    static const std::vector<BuiltinModule> modules = MakeModules();
    return modules;
}

}  // namespace winshim::detail
