// Modules of the process, the shell's special folders and the spooler's
// folders.
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"
#ifdef _WIN32
#include <shlobj.h>
#endif

namespace {

using conformance::kUntouchedError;

typedef DWORD(WINAPI* GetLastErrorFn)(void);
typedef void(WINAPI* SetLastErrorFn)(DWORD);

template <typename F>
F EntryAs(HMODULE module, const char* name) {
    // The detour through a plain function pointer type is the usual way to cast GetProcAddress's
    // result to an unrelated function pointer type without a cast-function-type warning. The
    // result is null whenever the name is not exported.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Folds only ASCII 'A'..'Z' to lower case by adding 32; other bytes compare unchanged. For
// example, "C:\\WINDOWS\\system32\\KERNEL32.DLL" ends with "\\kernel32.dll". An end longer than
// the text gives false without reading past its start.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char a = text[text.size() - end.size() + i], b = end[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// GetSystemDirectoryA returns the copied length without the terminator, the needed size when the
// buffer is too small, or 0 on failure. So only 0 < n < MAX_PATH means a whole path. Every other
// case gives an empty string, which callers assert against.
std::string SystemDirectory() {
    char buffer[MAX_PATH];
    UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
}

// Module names match regardless of case and of a ".DLL" extension. Loading an already loaded
// module returns its handle and adds a reference, which the FreeLibrary just after it drops again.
TEST(Modules, Kernel32EntryPointsByName) {
    HMODULE kernel32 = GetModuleHandleA("kernel32");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), kernel32);
    EXPECT_EQ(LoadLibraryA("kernel32.dll"), kernel32);
    EXPECT_TRUE(FreeLibrary(kernel32));

    // Calls through the entry points reach the same last-error value.
    SetLastErrorFn setError = EntryAs<SetLastErrorFn>(kernel32, "SetLastError");
    GetLastErrorFn getError = EntryAs<GetLastErrorFn>(kernel32, "GetLastError");
    ASSERT_NE(setError, nullptr);
    ASSERT_NE(getError, nullptr);
    // Setting through the fetched entry and reading through the direct call, then the reverse,
    // shows both paths share the thread's one last-error value.
    setError(ERROR_BAD_PATHNAME);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    SetLastError(ERROR_MORE_DATA);
    EXPECT_EQ(getError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_NE(GetProcAddress(kernel32, "GetProcAddress"), nullptr);
    EXPECT_NE(GetProcAddress(kernel32, "GetModuleFileNameA"), nullptr);

    // The lookup is case-sensitive, so "getlasterror" fails although GetLastError exists.
    // Presetting kUntouchedError before each lookup proves ERROR_PROC_NOT_FOUND was actually
    // written.
    for (const char* name : {"NoSuchEntryPoint", "getlasterror", ""}) {
        SCOPED_TRACE(name);
        SetLastError(kUntouchedError);
        EXPECT_EQ(GetProcAddress(kernel32, name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    // kernel32 stays loaded, however often it is freed.
    EXPECT_TRUE(FreeLibrary(kernel32));
    EXPECT_EQ(GetModuleHandleA("kernel32"), kernel32);
}

TEST(Modules, MissingLibraries) {
    // These are: a name with and without extension, a full path into a missing folder, a doubled
    // extension, and an empty name. Each must report ERROR_MOD_NOT_FOUND, not a file- or
    // path-not-found code.
    for (const char* name : {"winshim_no_such_library.dll", "winshim_no_such_library",
                             "C:\\winshim_no_such_folder\\library.dll", "kernel32.dll.dll", ""}) {
        SCOPED_TRACE(name);
        SetLastError(kUntouchedError);
        EXPECT_EQ(LoadLibraryA(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    SetLastError(kUntouchedError);
    EXPECT_EQ(GetModuleHandleA("winshim_no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Only the return is checked here; the last error after freeing a value no load returned is
    // left open.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1230)));
}

// A file that is there but no library: the search stops at it.
TEST(Modules, FileThatIsNoLibrary) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    const std::string path = std::string(temp) + "winshim_not_a_library.dll";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "plain text, no code\r\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, text, sizeof text - 1, &written, nullptr));
    CloseHandle(file);
    // The second name drops the 4 characters ".dll". The loader appends ".dll" to a name without
    // extension, so both reach the same text file and must fail with ERROR_BAD_EXE_FORMAT instead
    // of not-found.
    for (const std::string& name : {path, path.substr(0, path.size() - 4)}) {
        SCOPED_TRACE(name);
        SetLastError(kUntouchedError);
        EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    }
    // Deleting succeeds, so neither failed load kept the file open.
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST(Modules, SystemLibraryPaths) {
    const std::string system = SystemDirectory();
    ASSERT_FALSE(system.empty());
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(GetModuleHandleA("kernel32"), path, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    EXPECT_TRUE(EndsWithNoCase(path, "\\kernel32.dll")) << path;
    // The first system.size() characters of the module path must equal the System folder exactly,
    // case included, unlike the suffix check above.
    EXPECT_EQ(std::string(path, system.size()), system);
    // A system library named with the System folder is the same module.
    EXPECT_EQ(LoadLibraryA((system + "\\kernel32.dll").c_str()), GetModuleHandleA("kernel32"));

    SetLastError(kUntouchedError);
    // A value naming no loaded module gives length 0 and ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1230), path, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The extended load with the two flags the programs use.
TEST(Modules, LoadLibraryExFlags) {
    const std::string system = SystemDirectory();
    ASSERT_FALSE(system.empty());
    const std::string kernel32 = system + "\\kernel32.dll";
    // With either flag, a full path to the already loaded kernel32 yields the existing handle, and
    // a missing folder still gives ERROR_MOD_NOT_FOUND.
    for (DWORD flags : {DWORD{0}, DWORD{LOAD_WITH_ALTERED_SEARCH_PATH}}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(LoadLibraryExA(kernel32.c_str(), nullptr, flags), GetModuleHandleA("kernel32"));
        SetLastError(kUntouchedError);
        EXPECT_EQ(LoadLibraryExA("C:\\winshim_no_such_folder\\library.dll", nullptr, flags), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
}

// Windows XP and later: the path cut to the buffer, without terminator, and
// the buffer's size returned.
TEST(Modules, ProgramFileNameSizing) {
    char full[MAX_PATH];
    SetLastError(kUntouchedError);
    const DWORD length = GetModuleFileNameA(nullptr, full, MAX_PATH);
    // More than 4 characters ensures the ".exe" suffix and the drive colon at index 1 can be
    // checked.
    ASSERT_GT(length, 4u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::strlen(full), static_cast<size_t>(length));
    EXPECT_TRUE(EndsWithNoCase(full, ".exe")) << full;
    EXPECT_EQ(full[1], ':') << full;

    // Every size is too small for path plus terminator. For example, with length 40 and size 20,
    // 20 characters are copied with no NUL, 20 is returned, and the error is
    // ERROR_INSUFFICIENT_BUFFER. The buffer has MAX_PATH+1 bytes of 'x', so buffer[size] shows
    // nothing was written past the size given.
    for (DWORD size : {DWORD{1}, DWORD{3}, length / 2, length}) {
        SCOPED_TRACE(size);
        std::vector<char> buffer(MAX_PATH + 1, 'x');
        SetLastError(kUntouchedError);
        EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), size), size);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(std::string(buffer.data(), size), std::string(full, size));
        EXPECT_EQ(buffer[size], 'x');
    }
    char untouched = 'x';
    SetLastError(kUntouchedError);
    // A zero size returns 0 and must not write even one byte.
    EXPECT_EQ(GetModuleFileNameA(nullptr, &untouched, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(untouched, 'x');

    std::vector<char> buffer(MAX_PATH + 1, 'x');
    // length + 1 holds path and terminator, so the full length comes back and the copy is
    // terminated.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), length + 1), length);
    EXPECT_STREQ(buffer.data(), full);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer.data(), MAX_PATH), length);
    EXPECT_STREQ(buffer.data(), full);
}

// An empty string stands for any failure. The ID list is freed whether or not the conversion
// succeeded; a null list returned with S_OK is treated as failure.
std::string SpecialFolderPath(int csidl) {
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || !list) return "";
    char path[MAX_PATH] = "";
    BOOL ok = SHGetPathFromIDListA(list, path);
    CoTaskMemFree(list);
    return ok ? path : "";
}

TEST(SpecialFolders, PersonalAndWindows) {
    const std::string personal = SpecialFolderPath(CSIDL_PERSONAL);
    // More than 3 characters with ":\\" at index 1 means a drive-rooted path below the root.
    ASSERT_GT(personal.size(), 3u);
    EXPECT_EQ(personal.substr(1, 2), ":\\");

    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    ASSERT_GT(n, 0u);
    // The shell's Windows folder must equal GetWindowsDirectoryA's text exactly, case included.
    EXPECT_EQ(SpecialFolderPath(CSIDL_WINDOWS), std::string(windows, n));
}

TEST(SpecialFolders, UnknownCode) {
    for (int csidl : {0x0099, -1}) {
        SCOPED_TRACE(csidl);
        // The output starts non-null so the check below shows an unknown code clears it to null.
        LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(0x55);
        EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &list), E_INVALIDARG);
        EXPECT_EQ(list, nullptr);
    }
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, nullptr), E_INVALIDARG);
    char path[MAX_PATH];
    // A null list converts to FALSE.
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

struct DriverFolder {
    BOOL ok;
    DWORD error;
    DWORD needed;
    std::string path;
};

DriverFolder PrinterDriverDirectory(const char* environment, DWORD level, DWORD size) {
    std::string env = environment ? environment : "";
    std::vector<BYTE> buffer(MAX_PATH * 2 + 1, 'x');
    DriverFolder r;
    r.needed = kUntouchedError;
    SetLastError(kUntouchedError);
    r.ok = GetPrinterDriverDirectoryA(nullptr, environment ? &env[0] : nullptr, level, buffer.data(), size,
                                      &r.needed);
    r.error = GetLastError();
    if (r.ok) r.path = reinterpret_cast<const char*>(buffer.data());
    return r;
}

TEST(PrinterDriverDirectory, FolderAndSizing) {
    const DriverFolder x86 = PrinterDriverDirectory("Windows NT x86", 1, MAX_PATH);
    ASSERT_TRUE(x86.ok);
    EXPECT_EQ(x86.path, SystemDirectory() + "\\spool\\drivers\\w32x86");
    EXPECT_EQ(x86.needed, static_cast<DWORD>(x86.path.size() + 1));
    // The system's own environment: one of the two.
    const DriverFolder native = PrinterDriverDirectory(nullptr, 1, MAX_PATH);
    ASSERT_TRUE(native.ok);
    EXPECT_TRUE(native.path == x86.path || native.path == SystemDirectory() + "\\spool\\drivers\\x64")
        << native.path;

    const DriverFolder exact = PrinterDriverDirectory("Windows NT x86", 1, x86.needed);
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(exact.path, x86.path);
    for (DWORD size : {x86.needed - 1, DWORD{1}, DWORD{0}}) {
        SCOPED_TRACE(size);
        const DriverFolder small = PrinterDriverDirectory("Windows NT x86", 1, size);
        EXPECT_FALSE(small.ok);
        EXPECT_EQ(small.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(small.needed, x86.needed);
    }
}

TEST(PrinterDriverDirectory, LevelsAndEnvironments) {
    for (DWORD level : {DWORD{0}, DWORD{2}, DWORD{3}}) {
        SCOPED_TRACE(level);
        const DriverFolder r = PrinterDriverDirectory(nullptr, level, MAX_PATH);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_INVALID_LEVEL));
    }
    const DriverFolder unknown = PrinterDriverDirectory("Windows 3.1", 1, MAX_PATH);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
    // The level is checked before the environment.
    const DriverFolder both = PrinterDriverDirectory("Windows 3.1", 2, MAX_PATH);
    EXPECT_EQ(both.error, static_cast<DWORD>(ERROR_INVALID_LEVEL));
    // Environment names compare without regard to case.
    EXPECT_EQ(PrinterDriverDirectory("windows nt X86", 1, MAX_PATH).path,
              PrinterDriverDirectory("Windows NT x86", 1, MAX_PATH).path);
    EXPECT_TRUE(EndsWithNoCase(PrinterDriverDirectory("Windows x64", 1, MAX_PATH).path, "\\spool\\drivers\\x64"));
    EXPECT_TRUE(EndsWithNoCase(PrinterDriverDirectory("Windows 4.0", 1, MAX_PATH).path, "\\spool\\drivers\\win40"));
}

}  // namespace
