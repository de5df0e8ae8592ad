/*
 * Tests loading and lookup of modules: the built-in system libraries, sample libraries copied into
 * a machine image, and the program's own module. The helpers at the top load by name or path
 * through LoadLibraryA, look up exports with GetProcAddress, read paths back with
 * GetModuleFileNameA, and put files into the image's drive C folder on the host. Most tests build
 * a testsupport::MachineImage for their own lifetime, so the files they install and the current
 * folder they set stay within that test. Tests that need a process where nothing has been loaded
 * yet run a separate probe program and compare its printed output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/testing.h"

namespace fs = std::filesystem;

namespace {

// Signature of sample exports that take nothing and return an int, such as SampleAnswer and
// SampleCallCount.
typedef int (*IntFn)(void);

IntFn IntEntry(HMODULE module, const char* name) {
    // GetProcAddress's result is cast through a plain function pointer to IntFn; when no export
    // matches, the result is a null IntFn.
    return reinterpret_cast<IntFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Turns any function pointer into one common type, so an export can be compared by address with
// the shim function linked into this test.
template <typename F>
void (*AsProc(F f))() {
    return reinterpret_cast<void (*)()>(f);
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    // A result of 0 means failure, and a result that fills the buffer may be unterminated (see
    // FileNameSizing), so both give an empty string, which never equals an expected path.
    return n == 0 || n >= sizeof path ? std::string() : std::string(path, n);
}

// Puts the sample library into the image at a host path below its drive C.
std::string InstallSample(const testsupport::MachineImage& image, const std::string& relative) {
    // For example, relative "Vendor/engine.dll" becomes <drive C folder>/Vendor/engine.dll, which
    // Windows calls see as C:\Vendor\engine.dll.
    const fs::path target = fs::path(image.drive('c')) / relative;
    fs::create_directories(target.parent_path());
    // Overwriting lets a test install the same name twice without an error.
    fs::copy_file(SAMPLE_LIBRARY_PATH, target, fs::copy_options::overwrite_existing);
    return target.string();
}

// Runs the probe program with the image in use and gives its output.
std::string RunProbe(const std::string& program, const std::string& arguments) {
    // The program path is single-quoted so that the shell takes a path with spaces, such as one in
    // "Program Files (x86)", as one word; arguments are passed unquoted.
    std::FILE* out = popen(("'" + program + "' " + arguments).c_str(), "r");
    if (!out) return "popen failed";
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, out)) text += chunk;
    const int status = pclose(out);
    // Any nonzero status replaces the output with "exit status N", so a probe that fails cannot
    // match an expected answer.
    return status == 0 ? text : "exit status " + std::to_string(status);
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps bytes such as "\r\n" exactly as given.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE only returns from this helper, not from the calling test.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void ExpectLoadFails(const char* name, DWORD error) {
    SCOPED_TRACE(name ? name : "(null)");
    // Clearing the error first means a stale code left by an earlier call cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr);
    EXPECT_EQ(GetLastError(), error);
}

// --- built-in modules ---

TEST(BuiltinModules, NamesGiveTheSameModule) {
    testsupport::MachineImage image("XP");
    struct Case {
        const char* canonical;
        std::vector<const char*> names;
    } cases[] = {
        {"kernel32",
         {"KERNEL32.DLL", "Kernel32", "C:\\WINDOWS\\system32\\kernel32.dll", "c:/windows/SYSTEM32/Kernel32"}},
        {"advapi32.dll", {"ADVAPI32", "AdvApi32.Dll", "C:\\WINDOWS\\system32\\..\\system32\\advapi32.dll"}},
        {"winspool.drv", {"winspool", "WINSPOOL.DRV", "C:\\WINDOWS\\system32\\winspool.drv"}},
        {"setupapi.dll", {"SETUPAPI"}},
        {"cfgmgr32.dll", {"cfgmgr32"}},
        {"newdev.dll", {"NewDev"}},
        {"shell32.dll", {"shell32"}},
        {"user32.dll", {"user32"}},
        {"ole32.dll", {"OLE32.DLL"}},
        {"version.dll", {"version"}},
        {"shlwapi.dll", {"shlwapi"}},
        {"mpr.dll", {"MPR"}},
        {"ws2_32.dll", {"WS2_32.dll"}},
        {"unicows.dll", {"unicows"}},
    };
    // Handles of earlier canonical names; each library must get a handle different from all of
    // them.
    std::vector<HMODULE> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canonical);
        HMODULE module = LoadLibraryA(c.canonical);
        ASSERT_NE(module, nullptr);
        for (HMODULE other : seen) EXPECT_NE(module, other);
        seen.push_back(module);
        EXPECT_EQ(GetModuleHandleA(c.canonical), module);
        for (const char* name : c.names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(LoadLibraryA(name), module);
            EXPECT_EQ(GetModuleHandleA(name), module);
        }
    }
}

TEST(BuiltinModules, OtherNamesAreNoSystemLibrary) {
    testsupport::MachineImage image("XP");
    // Each name differs from a real one only in extension, folder or drive, and each must fail as
    // not found rather than match a system library.
    for (const char* name : {"kernel32.dll.dll", "kernel", "kernel32.", "winspool.dll", "C:\\WINDOWS\\advapi32.dll",
                             "C:\\WINDOWS\\system32\\spool\\kernel32.dll", "D:\\kernel32.dll", "setupapi.exe"})
        ExpectLoadFails(name, ERROR_MOD_NOT_FOUND);
    // A null name and an empty name fail the same way.
    ExpectLoadFails(nullptr, ERROR_MOD_NOT_FOUND);
    ExpectLoadFails("", ERROR_MOD_NOT_FOUND);
}

// No image is made here; built-in modules and their exports answer without one.
TEST(BuiltinModules, EachExportsItsOwnFunctions) {
    struct Case {
        const char* module;
        const char* name;
        void (*expected)();
    } cases[] = {
        {"kernel32", "GetLastError", AsProc(&GetLastError)},
        {"kernel32", "LoadLibraryA", AsProc(&LoadLibraryA)},
        {"kernel32", "GetModuleFileNameA", AsProc(&GetModuleFileNameA)},
        {"kernel32", "MultiByteToWideChar", AsProc(&MultiByteToWideChar)},
        {"kernel32", "FormatMessageA", AsProc(&FormatMessageA)},
        {"kernel32", "CreateFileA", AsProc(&CreateFileA)},
        {"kernel32", "GetTempPathA", AsProc(&GetTempPathA)},
        {"kernel32", "GetWindowsDirectoryA", AsProc(&GetWindowsDirectoryA)},
        {"advapi32", "RegOpenKeyExA", AsProc(&RegOpenKeyExA)},
        {"advapi32", "RegGetKeySecurity", AsProc(&RegGetKeySecurity)},
        {"advapi32", "SetEntriesInAclA", AsProc(&SetEntriesInAclA)},
        {"advapi32", "ConvertStringSidToSidA", AsProc(&ConvertStringSidToSidA)},
        {"shell32", "SHGetSpecialFolderLocation", AsProc(&SHGetSpecialFolderLocation)},
        {"shell32", "SHGetPathFromIDListA", AsProc(&SHGetPathFromIDListA)},
        {"ole32", "CoTaskMemFree", AsProc(&CoTaskMemFree)},
        {"winspool.drv", "GetPrinterDriverDirectoryA", AsProc(&GetPrinterDriverDirectoryA)},
        {"winspool.drv", "GetPrintProcessorDirectoryA", AsProc(&GetPrintProcessorDirectoryA)},
        {"unicows", "WideCharToMultiByte", AsProc(&WideCharToMultiByte)},
        {"version.dll", "GetFileVersionInfoSizeA", AsProc(&GetFileVersionInfoSizeA)},
        {"version", "VerQueryValueA", AsProc(&VerQueryValueA)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.name);
        HMODULE module = LoadLibraryA(c.module);
        ASSERT_NE(module, nullptr);
        // Equal addresses show that GetProcAddress hands out the very function this test calls
        // directly.
        EXPECT_EQ(AsProc(GetProcAddress(module, c.name)), c.expected);
    }
    // A function belongs to the library that exports it on Windows only.
    struct Elsewhere {
        const char* module;
        const char* name;
    } elsewhere[] = {
        {"kernel32", "RegOpenKeyExA"},       {"kernel32", "VerQueryValueA"},     {"advapi32", "GetLastError"},
        {"shell32", "CoTaskMemFree"},        {"setupapi", "LoadLibraryA"},       {"user32", "SHGetPathFromIDListA"},
        {"winspool", "getprinterdriverdirectorya"}, {"version", "CreateFileA"},
    };
    for (const Elsewhere& e : elsewhere) {
        SCOPED_TRACE(std::string(e.module) + " " + e.name);
        SetLastError(0);
        // The winspool case shows that export names match case-sensitively:
        // "GetPrinterDriverDirectoryA" is found above, but its lowercase spelling gives
        // ERROR_PROC_NOT_FOUND.
        EXPECT_EQ(GetProcAddress(LoadLibraryA(e.module), e.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
}

TEST(BuiltinModules, NeverUnload) {
    HMODULE mpr = LoadLibraryA("mpr.dll");
    ASSERT_NE(mpr, nullptr);
    EXPECT_EQ(LoadLibraryA("MPR"), mpr);
    // Two loads followed by four frees: each free succeeds, and the module still answers
    // afterwards.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(FreeLibrary(mpr));
    EXPECT_EQ(GetModuleHandleA("mpr"), mpr);
    EXPECT_NE(GetProcAddress(GetModuleHandleA("kernel32"), "GetLastError"), nullptr);
    EXPECT_TRUE(FreeLibrary(GetModuleHandleA("kernel32")));
    EXPECT_NE(GetModuleHandleA("kernel32"), nullptr);
    // The program's own module stays as well.
    EXPECT_TRUE(FreeLibrary(GetModuleHandleA(nullptr)));
}

// Only kernel32 is in the process from the start; another system library is
// there once the program has loaded it. Asked in a fresh process, which no
// other test has made load anything.
TEST(BuiltinModules, HandleOnlyOnceLoaded) {
    struct Case {
        const char* name;
        const char* answer;  // before and after loading
    } cases[] = {
        {"kernel32", "1 1\n"}, {"KERNEL32.DLL", "1 1\n"},  {"ws2_32", "0 1\n"},
        {"SetupAPI.dll", "0 1\n"}, {"winspool.drv", "0 1\n"}, {"no_such_library", "0 0\n"},
    };
    // Each name runs in a new probe process, so loads made earlier in this process cannot change
    // the answer; "0 1" means no handle before loading and one after, "0 0" that the name is never
    // found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunProbe(MODULE_PROBE_PATH, std::string("handles ") + c.name), c.answer);
    }
}

TEST(BuiltinModules, PathsInTheSystemFolder) {
    struct Case {
        const char* os;
        const char* module;
        const char* path;
    } cases[] = {
        {"XP", "KERNEL32", "C:\\WINDOWS\\system32\\kernel32.dll"},
        {"XP", "winspool", "C:\\WINDOWS\\system32\\winspool.drv"},
        {"VISTA64", "advapi32.dll", "C:\\Windows\\system32\\advapi32.dll"},
        {"98", "setupapi", "C:\\WINDOWS\\SYSTEM\\setupapi.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.module);
        // A new image for each case changes the System folder: SYSTEM for 98, "Windows" spelled in
        // mixed case for VISTA64.
        testsupport::MachineImage image(c.os);
        EXPECT_EQ(ModulePath(LoadLibraryA(c.module)), c.path);
        // The System folder that names a built-in module follows the image.
        EXPECT_EQ(LoadLibraryA(c.path), LoadLibraryA(c.module));
    }
}

TEST(BuiltinModules, CanBeMadeMissing) {
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    ASSERT_NE(setupapi, nullptr);
    {
        // The hidden name is matched case-insensitively, and it hides a module that was already
        // loaded from both LoadLibraryA and GetModuleHandleA.
        winshim::testing::ScopedModuleMissing gone("SETUPAPI.DLL");
        for (const char* name : {"setupapi", "SetupAPI.dll"}) {
            ExpectLoadFails(name, ERROR_MOD_NOT_FOUND);
            SetLastError(0);
            EXPECT_EQ(GetModuleHandleA(name), nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        }
        // Other modules stay.
        EXPECT_NE(LoadLibraryA("cfgmgr32"), nullptr);
    }
    // Once the scope ends, the same handle comes back.
    EXPECT_EQ(LoadLibraryA("setupapi"), setupapi);
}

TEST(BuiltinModules, EntryPointsOfAnyModuleCanBeMadeMissing) {
    struct Case {
        const char* module;
        const char* hookName;
        const char* entry;
        const char* sibling;
    } cases[] = {
        {"advapi32", "ADVAPI32.dll", "RegGetKeySecurity", "RegSetKeySecurity"},
        {"winspool.drv", "winspool", "GetPrinterDriverDirectoryA", "GetPrintProcessorDirectoryA"},
        {"unicows", "Unicows.DLL", "MultiByteToWideChar", "WideCharToMultiByte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        HMODULE module = LoadLibraryA(c.module);
        ASSERT_NE(module, nullptr);
        {
            // The hook name may be spelled differently from the loaded name, such as
            // "ADVAPI32.dll" for "advapi32" or "winspool" for "winspool.drv". Only the named entry
            // is hidden; its sibling stays, and the entry returns after the scope.
            winshim::testing::ScopedEntryPointMissing gone(c.hookName, c.entry);
            SetLastError(0);
            EXPECT_EQ(GetProcAddress(module, c.entry), nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
            EXPECT_NE(GetProcAddress(module, c.sibling), nullptr);
        }
        EXPECT_NE(GetProcAddress(module, c.entry), nullptr);
    }
}

// --- libraries of the image ---

TEST(ImageLibraries, LoadedByPathAndCalled) {
    testsupport::MachineImage image("XP");
    InstallSample(image, "Program Files/Vendor/engine.dll");
    HMODULE engine = LoadLibraryA("C:\\Program Files\\Vendor\\engine.dll");
    // Streaming GetLastError prints the failing code when the load fails.
    ASSERT_NE(engine, nullptr) << GetLastError();
    IntFn answer = IntEntry(engine, "SampleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(ModulePath(engine), "C:\\Program Files\\Vendor\\engine.dll");
    // The same module is found by its base name, with no extension, in other letter case, and
    // through forward slashes with "..".
    for (const char* name : {"engine.dll", "ENGINE", "c:\\program files\\VENDOR\\Engine.DLL",
                             "C:/Program Files/Vendor/../Vendor/engine"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetModuleHandleA(name), engine);
    }
    // A different extension or a different folder names no loaded module.
    for (const char* name : {"engine.drv", "C:\\Program Files\\engine.dll"}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleA(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(engine, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // A name pointer whose value is 1 is taken as an ordinal, which the sample does not export.
    EXPECT_EQ(GetProcAddress(engine, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
    EXPECT_TRUE(FreeLibrary(engine));
}

TEST(ImageLibraries, ExtendedLoadFlags) {
    testsupport::MachineImage image("XP");
    InstallSample(image, "Vendor/engine.dll");
    // The flag is accepted, and the second load below with flags 0 returns the same handle and
    // raises its count, which is why two FreeLibrary calls follow at the end.
    HMODULE engine = LoadLibraryExA("C:\\Vendor\\engine.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(engine, nullptr) << GetLastError();
    EXPECT_EQ(LoadLibraryExA("C:\\Vendor\\engine.dll", nullptr, 0), engine);
    EXPECT_EQ(IntEntry(engine, "SampleAnswer")(), 42);
    // A reserved handle or a flag the layer does not carry out is refused.
    int dummy = 0;
    struct Case {
        HANDLE file;
        DWORD flags;
    } cases[] = {{&dummy, 0}, {nullptr, 0x2}, {nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | 0x10}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExA("C:\\Vendor\\engine.dll", c.file, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA("C:\\Vendor\\none.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(engine));
    EXPECT_TRUE(FreeLibrary(engine));
}

TEST(ImageLibraries, CountedLoadsAndFrees) {
    testsupport::MachineImage image("XP");
    InstallSample(image, "Vendor/engine.dll");
    HMODULE first = LoadLibraryA("C:\\Vendor\\engine.dll");
    ASSERT_NE(first, nullptr);
    // SampleCallCount counts its own calls inside the library: 1 here, then 2 after two more
    // loads, because loading alone does not move it.
    EXPECT_EQ(IntEntry(first, "SampleCallCount")(), 1);
    // Again by another path to the same file, and by its name alone.
    EXPECT_EQ(LoadLibraryA("c:\\VENDOR\\.\\Engine.dll"), first);
    EXPECT_EQ(LoadLibraryA("engine"), first);
    EXPECT_EQ(IntEntry(first, "SampleCallCount")(), 2);
    // Three loads need three frees: the first two leave the module in place, and the third, at
    // 603, unloads it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(GetModuleHandleA("engine.dll"), first);
    }
    EXPECT_TRUE(FreeLibrary(first));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("engine.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A freed handle is no module any more.
    SetLastError(0);
    // Once unloaded, the old handle fails both in FreeLibrary and in GetModuleFileNameA with
    // ERROR_MOD_NOT_FOUND.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    char path[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(first, path, sizeof path), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Loaded afresh, its state starts over.
    HMODULE again = LoadLibraryA("C:\\Vendor\\engine.dll");
    ASSERT_NE(again, nullptr);
    // The count starts again at 1, which shows the library really was unloaded and loaded afresh.
    EXPECT_EQ(IntEntry(again, "SampleCallCount")(), 1);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(ImageLibraries, MissingAndUnloadableFiles) {
    testsupport::MachineImage image("XP");
    // A text file with a .dll name exists but cannot load, so it gives ERROR_BAD_EXE_FORMAT rather
    // than not found.
    WriteHostFile(image.drive('c') + "/Vendor/notes.dll", "not a shared object\r\n");
    // Without an extension, "C:\Vendor\engine" has ".dll" added and fails, while "NOTES" becomes
    // notes.dll and reaches the bad-format case; only the trailing dot at 642 loads this file as
    // named.
    InstallSample(image, "Vendor/engine");  // a file without extension
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"C:\\Vendor\\missing.dll", ERROR_MOD_NOT_FOUND},
        {"C:\\NoFolder\\engine.dll", ERROR_MOD_NOT_FOUND},
        {"Q:\\engine.dll", ERROR_MOD_NOT_FOUND},
        {"C:\\Vendor", ERROR_MOD_NOT_FOUND},  // a folder
        {"C:\\Vendor\\", ERROR_MOD_NOT_FOUND},
        {"C:\\Vendor\\engine", ERROR_MOD_NOT_FOUND},  // that is engine.dll
        {"missing_library", ERROR_MOD_NOT_FOUND},
        {"C:\\Vendor\\notes.dll", ERROR_BAD_EXE_FORMAT},
        {"C:\\Vendor\\NOTES", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) ExpectLoadFails(c.name, c.error);
    // A trailing dot: the file name has no extension.
    HMODULE bare = LoadLibraryA("C:\\Vendor\\engine.");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(ModulePath(bare), "C:\\Vendor\\engine");
    EXPECT_TRUE(FreeLibrary(bare));
}

// A name without a folder: the program's folder (here "C:\Program Files"),
// the System folder, the Windows folder, the current directory, then the
// folders of PATH, the system's before the user's.
TEST(ImageLibraries, SearchOrderForANameAlone) {
    testsupport::MachineImage image("XP");
    ASSERT_TRUE(CreateDirectoryA("C:\\Work", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Work"));
    HKEY environment = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &environment,
                              nullptr),
              ERROR_SUCCESS);
    // The user's Path has an empty entry and a quoted entry holding %SystemDrive%; the expected
    // "C:\More" shows that the quotes are dropped and the variable is expanded.
    const std::string userPath = "C:\\Tools;;\"%SystemDrive%\\More\"";
    ASSERT_EQ(RegSetValueExA(environment, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(userPath.c_str()),
                             static_cast<DWORD>(userPath.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(environment);
    struct Place {
        const char* host;     // below drive C
        const char* windows;  // as the search names it
    } order[] = {
        {"Program Files", "C:\\Program Files"},  {"WINDOWS/system32", "C:\\WINDOWS\\system32"},
        {"WINDOWS", "C:\\WINDOWS"},              {"Work", "C:\\Work"},
        {"WINDOWS/system32/Wbem", "C:\\WINDOWS\\System32\\Wbem"},  // the system's PATH
        {"Tools", "C:\\Tools"},                  {"More", "C:\\More"},
    };
    // First a copy goes into every place; each round then expects the earliest place that still
    // holds one, and removes that copy so the next place wins.
    for (const Place& place : order) InstallSample(image, std::string(place.host) + "/search.dll");
    for (const Place& place : order) {
        SCOPED_TRACE(place.windows);
        HMODULE found = LoadLibraryA("search");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(ModulePath(found), std::string(place.windows) + "\\search.dll");
        // The library is freed before its file is removed, so the next search cannot return the
        // loaded module instead.
        EXPECT_TRUE(FreeLibrary(found));
        fs::remove(fs::path(image.drive('c')) / place.host / "search.dll");
    }
    // With every copy removed, the search finds nothing.
    ExpectLoadFails("search.dll", ERROR_MOD_NOT_FOUND);
}

TEST(ImageLibraries, CanBeMadeMissing) {
    testsupport::MachineImage image("XP");
    InstallSample(image, "Vendor/engine.dll");
    {
        // Hiding by "Engine.DLL" also covers a library of the image, matched regardless of case.
        winshim::testing::ScopedModuleMissing gone("Engine.DLL");
        ExpectLoadFails("C:\\Vendor\\engine.dll", ERROR_MOD_NOT_FOUND);
    }
    HMODULE engine = LoadLibraryA("C:\\Vendor\\engine.dll");
    ASSERT_NE(engine, nullptr);
    {
        // The hook names the module as "engine", without an extension, and still finds it.
        winshim::testing::ScopedEntryPointMissing gone("engine", "SampleAnswer");
        EXPECT_EQ(GetProcAddress(engine, "SampleAnswer"), nullptr);
        EXPECT_NE(GetProcAddress(engine, "SampleCallCount"), nullptr);
    }
    EXPECT_NE(GetProcAddress(engine, "SampleAnswer"), nullptr);
    EXPECT_TRUE(FreeLibrary(engine));
}

// --- the program itself ---

TEST(ProgramModule, OutsideTheImageInProgramFiles) {
    testsupport::MachineImage image("XP");
    const std::string expected =
        "C:\\Program Files\\" + fs::read_symlink("/proc/self/exe").filename().string() + ".exe";
    EXPECT_EQ(ModulePath(nullptr), expected);
    EXPECT_EQ(ModulePath(GetModuleHandleA(nullptr)), expected);
    SetLastError(0);
    // The program's own main is not exported.
    EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), "main"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST(ProgramModule, GivenAPathByATest) {
    testsupport::MachineImage image("XP");
    const std::string own = ModulePath(nullptr);
    {
        // While in scope, this path becomes the program's name and its folder the first place
        // searched; at the end of the scope, the real path returns (checked at 730).
        winshim::testing::ScopedProgramWindowsPath program("C:\\Package\\install\\GUI\\Setup.exe");
        EXPECT_EQ(ModulePath(nullptr), "C:\\Package\\install\\GUI\\Setup.exe");
        // A library beside the program is found first, as beside any program.
        InstallSample(image, "Package/install/GUI/search.dll");
        InstallSample(image, "WINDOWS/system32/search.dll");
        HMODULE found = LoadLibraryA("search");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(ModulePath(found), "C:\\Package\\install\\GUI\\search.dll");
        EXPECT_TRUE(FreeLibrary(found));
    }
    EXPECT_EQ(ModulePath(nullptr), own);
}

TEST(ProgramModule, InsideTheImageAtItsWindowsPath) {
    testsupport::MachineImage image("VISTA64");
    const fs::path installed = fs::path(image.drive('c')) / "Program Files (x86)" / "Vendor" / "Probe.exe";
    fs::create_directories(installed.parent_path());
    // The probe is copied into the image and run from there, so it reports its Windows path inside
    // the image.
    fs::copy_file(MODULE_PROBE_PATH, installed);
    EXPECT_EQ(RunProbe(installed.string(), "path"), "C:\\Program Files (x86)\\Vendor\\Probe.exe\n");
}

// Windows XP and later: a too small buffer gets what fits, unterminated.
TEST(ProgramModule, FileNameSizing) {
    testsupport::MachineImage image("XP");
    const std::string full = ModulePath(nullptr);
    // A name longer than 4 characters makes the size-4 case a truncating one.
    ASSERT_GT(full.size(), 4u);
    // For a size at or below the length, the result equals the size, that many characters are
    // copied without a terminator, and the error is ERROR_INSUFFICIENT_BUFFER; from length+1 up,
    // the result is the length and the name is terminated.
    const DWORD length = static_cast<DWORD>(full.size());
    struct Case {
        DWORD size;
        DWORD result;
        DWORD error;
        size_t copied;
        bool terminated;
    } cases[] = {
        {0, 0, ERROR_INSUFFICIENT_BUFFER, 0, false},
        {1, 1, ERROR_INSUFFICIENT_BUFFER, 1, false},
        {4, 4, ERROR_INSUFFICIENT_BUFFER, 4, false},
        {length, length, ERROR_INSUFFICIENT_BUFFER, length, false},
        {length + 1, length, ERROR_SUCCESS, length, true},
        {MAX_PATH, length, ERROR_SUCCESS, length, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Two spare 'x' bytes beyond MAX_PATH keep buffer[c.copied + 1] within the buffer, so the
        // test can see that nothing is written past what was copied plus the terminator.
        std::vector<char> buffer(MAX_PATH + 2, 'x');
        // A value no call here would set, so the check below sees only what GetModuleFileNameA
        // itself left, including ERROR_SUCCESS on success.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::string(buffer.data(), c.copied), full.substr(0, c.copied));
        EXPECT_EQ(buffer[c.copied], c.terminated ? '\0' : 'x');
        EXPECT_EQ(buffer[c.copied + 1], 'x');
    }
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    char path[MAX_PATH];
    SetLastError(0);
    // An arbitrary value that no load returned is no module.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), path, sizeof path), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
