// The system libraries that the layer provides itself, each with the layer's
// functions that Windows exports from it.
#include "modules_internal.h"
#include "winshim/errors.h"
#include "winshim/com.h"
#include "winshim/files.h"
#include "winshim/help.h"
#include "winshim/kernel.h"
#include "winshim/modules.h"
#include "winshim/image.h"
#include "winshim/nls.h"
#include "winshim/process.h"
#include "winshim/registry.h"
#include "winshim/resources.h"
#include "winshim/security.h"
#include "winshim/services.h"
#include "winshim/setupapi.h"
#include "winshim/user.h"
#include "winshim/shell.h"
#include "winshim/shutdown.h"
#include "winshim/sysinfo.h"
#include "winshim/tokens.h"
#include "winshim/spooler.h"

namespace winshim::detail {

namespace {

#define EXPORT(f) \
    Export { #f, Entry(&f) }
// An entry point of the Safer API, which Windows XP brought.
#define SAFER_EXPORT(f) \
    Export { #f, Entry(&f), [] { return Machine().safer; } }

std::vector<BuiltinModule> MakeModules() {
    return {
        {"kernel32",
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
             EXPORT(GetFullPathNameA),
             EXPORT(GetLastError),
             EXPORT(GetLocaleInfoA),
             EXPORT(GetLocalTime),
             EXPORT(GetLogicalDrives),
             EXPORT(GetLongPathNameA),
             EXPORT(GetModuleFileNameA),
             EXPORT(GetModuleHandleA),
             EXPORT(GetNativeSystemInfo),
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
             EXPORT(WriteFile),
         }},
        {"advapi32",
         "dll",
         {
             EXPORT(AddAccessAllowedAce),
             EXPORT(AddAccessAllowedAceEx),
             EXPORT(AddAccessDeniedAce),
             EXPORT(AdjustTokenPrivileges),
             EXPORT(AllocateAndInitializeSid),
             EXPORT(ChangeServiceConfig2A),
             EXPORT(CloseServiceHandle),
             EXPORT(ControlService),
             EXPORT(ConvertSidToStringSidA),
             EXPORT(ConvertStringSidToSidA),
             EXPORT(CopySid),
             EXPORT(CreateProcessAsUserA),
             EXPORT(CreateServiceA),
             EXPORT(DeleteService),
             EXPORT(EnumDependentServicesA),
             EXPORT(EqualSid),
             EXPORT(FreeSid),
             EXPORT(GetAce),
             EXPORT(GetLengthSid),
             EXPORT(GetSecurityDescriptorControl),
             EXPORT(GetSecurityDescriptorDacl),
             EXPORT(GetSecurityDescriptorGroup),
             EXPORT(GetSecurityDescriptorLength),
             EXPORT(GetSecurityDescriptorOwner),
             EXPORT(GetTokenInformation),
             EXPORT(GetUserNameA),
             EXPORT(InitializeAcl),
             EXPORT(InitializeSecurityDescriptor),
             EXPORT(IsValidAcl),
             EXPORT(IsValidSecurityDescriptor),
             EXPORT(IsValidSid),
             EXPORT(LookupPrivilegeValueA),
             EXPORT(OpenProcessToken),
             EXPORT(OpenThreadToken),
             EXPORT(OpenSCManagerA),
             EXPORT(OpenServiceA),
             EXPORT(QueryServiceStatus),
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
             SAFER_EXPORT(SaferCloseLevel),
             SAFER_EXPORT(SaferComputeTokenFromLevel),
             SAFER_EXPORT(SaferCreateLevel),
             EXPORT(SetEntriesInAclA),
             EXPORT(SetSecurityDescriptorDacl),
             EXPORT(SetSecurityDescriptorGroup),
             EXPORT(SetSecurityDescriptorOwner),
             EXPORT(StartServiceA),
         }},
        {"shell32",
         "dll",
         {
             EXPORT(SHChangeNotify),
             EXPORT(SHFileOperationA),
             EXPORT(SHGetPathFromIDListA),
             EXPORT(SHGetSpecialFolderLocation),
             EXPORT(ShellExecuteA),
         }},
        {"ole32",
         "dll",
         {
             EXPORT(CoCreateInstance),
             EXPORT(CoInitialize),
             EXPORT(CoInitializeEx),
             EXPORT(CoInitializeSecurity),
             EXPORT(CoTaskMemAlloc),
             EXPORT(CoTaskMemFree),
             EXPORT(CoUninitialize),
         }},
        {"oleaut32",
         "dll",
         {
             EXPORT(SysAllocString),
             EXPORT(SysAllocStringLen),
             EXPORT(SysFreeString),
             EXPORT(SysStringLen),
             EXPORT(VariantClear),
             EXPORT(VariantInit),
         }},
                {"winspool",
         "drv",
         {
             EXPORT(ClosePrinter),
             EXPORT(EnumJobsA),
             EXPORT(EnumPrinterDriversA),
             EXPORT(EnumPrintersA),
             EXPORT(GetPrintProcessorDirectoryA),
             EXPORT(GetPrinterDriverDirectoryA),
             EXPORT(OpenPrinterA),
             EXPORT(SetPrinterA),
         }},
        // The Layer for Unicode carries the conversions on Windows 95, 98 and Me.
        {"unicows", "dll", {EXPORT(MultiByteToWideChar), EXPORT(WideCharToMultiByte)}},
        {"setupapi",
         "dll",
         {
             EXPORT(SetupDecompressOrCopyFileA),
             EXPORT(SetupGetFileCompressionInfoA),
             EXPORT(SetupGetFileCompressionInfoExA),
         }},
        // The LZ calls live in kernel32 as well; lz32 is their historical home.
        {"lz32", "dll", {EXPORT(GetExpandedNameA), EXPORT(LZClose), EXPORT(LZCopy), EXPORT(LZOpenFileA)}},
        {"cfgmgr32", "dll", {}},
        {"newdev", "dll", {}, {{2040, "Found New Hardware Wizard"}}},
        {"user32",
         "dll",
         {
             EXPORT(CloseClipboard),
             EXPORT(CreateWindowExA),
             EXPORT(DefWindowProcA),
             EXPORT(DestroyWindow),
             EXPORT(DispatchMessageA),
             EXPORT(EmptyClipboard),
             EXPORT(ExitWindowsEx),
             EXPORT(FindWindowA),
             EXPORT(GetClassNameA),
             EXPORT(GetClipboardData),
             EXPORT(GetMessageA),
             EXPORT(GetWindowTextA),
             EXPORT(GetWindowTextLengthA),
             EXPORT(GetWindowThreadProcessId),
             EXPORT(InvalidateRect),
             EXPORT(IsClipboardFormatAvailable),
             EXPORT(IsWindow),
             EXPORT(LoadStringA),
             EXPORT(MessageBoxA),
             EXPORT(OpenClipboard),
             EXPORT(PeekMessageA),
             EXPORT(PostMessageA),
             EXPORT(PostQuitMessage),
             EXPORT(PostThreadMessageA),
             EXPORT(RegisterClassA),
             EXPORT(RegisterClassExA),
             EXPORT(RegisterClipboardFormatA),
             EXPORT(RegisterWindowMessageA),
             EXPORT(SendMessageA),
             EXPORT(SendMessageTimeoutA),
             EXPORT(SetClipboardData),
             EXPORT(SetWindowTextA),
             EXPORT(TranslateMessage),
             EXPORT(UnregisterClassA),
             EXPORT(UpdateWindow),
             EXPORT(ValidateRect),
             EXPORT(WinHelpA),
         }},
        {"version", "dll", {EXPORT(GetFileVersionInfoA), EXPORT(GetFileVersionInfoSizeA), EXPORT(VerQueryValueA)}},
        {"shlwapi", "dll", {}},
        {"mpr", "dll", {}},
        {"ws2_32", "dll", {}},
    };
}

#undef EXPORT
#undef SAFER_EXPORT

}  // namespace

const std::vector<BuiltinModule>& BuiltinModules() {
    static const std::vector<BuiltinModule> modules = MakeModules();
    return modules;
}

}  // namespace winshim::detail
