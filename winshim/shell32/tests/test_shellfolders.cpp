/*
 * Checks the shell's special-folder lookup, the task allocator and the spooler's two folder
 * queries against prepared Windows images. Special folders are resolved with
 * SHGetSpecialFolderLocation and turned into paths with SHGetPathFromIDListA, per image and per
 * CSIDL code, and are reread from the registry's Shell Folders values on each call. The spooler
 * tests drive GetPrinterDriverDirectoryA and GetPrintProcessorDirectoryA through one helper across
 * environments, server names, levels and buffer sizes. Helpers preset their outputs to sentinel
 * values so that each test can tell what a call wrote and what it left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "win32.h"

namespace {

// Relative key that exists under both HKEY_CURRENT_USER, for per-user folders, and
// HKEY_LOCAL_MACHINE, for common folders.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The result of one lookup: hr starts as E_FAIL, listMade records whether the out pointer was
// non-null after the call, and path stays empty unless both the lookup and the conversion succeed.
struct FolderResult {
    HRESULT hr = E_FAIL;
    bool listMade = false;
    std::string path;
};

FolderResult SpecialFolder(int csidl) {
    FolderResult r;
    // The pointer starts non-null, so listMade can be false only if the call itself wrote null;
    // the failure tests rely on this to prove the out pointer is cleared.
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(0x55);
    r.hr = SHGetSpecialFolderLocation(nullptr, csidl, &list);
    r.listMade = list != nullptr;
    // The list is freed with CoTaskMemFree, since it comes from the task allocator, and only after
    // a successful lookup.
    if (SUCCEEDED(r.hr) && list) {
        char path[MAX_PATH];
        if (SHGetPathFromIDListA(list, path)) r.path = path;
        CoTaskMemFree(list);
    }
    return r;
}

bool SetText(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS) return false;
    // The byte count includes the terminating null; for example "D:\Papers" is 9 characters, so 10
    // bytes are stored.
    LONG rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

// Returns false both when the key cannot be opened and when the value is missing.
bool DeleteValue(HKEY root, const char* key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return false;
    LONG rc = RegDeleteValueA(h, name);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

struct FolderCase {
    int csidl;
    const char* path;
};

// One image serves every case in the list; SCOPED_TRACE tags a failure with the OS name and the
// numeric CSIDL.
void ExpectFolders(const char* os, const std::vector<FolderCase>& cases) {
    testsupport::MachineImage image(os);
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(std::string(os) + " CSIDL " + std::to_string(c.csidl));
        FolderResult r = SpecialFolder(c.csidl);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.path, c.path);
    }
}

TEST(SpecialFolders, EveryCodeOnXP) {
    // CSIDL_DESKTOP and CSIDL_DESKTOPDIRECTORY resolve to the same folder on this image.
    const std::vector<FolderCase> cases = {
        {CSIDL_DESKTOP, "C:\\Documents and Settings\\Owner\\Desktop"},
        {CSIDL_DESKTOPDIRECTORY, "C:\\Documents and Settings\\Owner\\Desktop"},
        {CSIDL_PROGRAMS, "C:\\Documents and Settings\\Owner\\Start Menu\\Programs"},
        {CSIDL_PERSONAL, "C:\\Documents and Settings\\Owner\\My Documents"},
        {CSIDL_STARTUP, "C:\\Documents and Settings\\Owner\\Start Menu\\Programs\\Startup"},
        {CSIDL_SENDTO, "C:\\Documents and Settings\\Owner\\SendTo"},
        {CSIDL_STARTMENU, "C:\\Documents and Settings\\Owner\\Start Menu"},
        {CSIDL_APPDATA, "C:\\Documents and Settings\\Owner\\Application Data"},
        {CSIDL_FONTS, "C:\\WINDOWS\\Fonts"},
        {CSIDL_COMMON_STARTMENU, "C:\\Documents and Settings\\All Users\\Start Menu"},
        {CSIDL_COMMON_PROGRAMS, "C:\\Documents and Settings\\All Users\\Start Menu\\Programs"},
        {CSIDL_COMMON_STARTUP, "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Documents and Settings\\All Users\\Desktop"},
        {CSIDL_COMMON_APPDATA, "C:\\Documents and Settings\\All Users\\Application Data"},
        {CSIDL_WINDOWS, "C:\\WINDOWS"},
        {CSIDL_SYSTEM, "C:\\WINDOWS\\system32"},
        {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
        {CSIDL_PROGRAM_FILES_COMMON, "C:\\Program Files\\Common Files"},
    };
    ExpectFolders("XP", cases);
}

// On the 64-bit image the program-files codes give the (x86) folders, while CSIDL_SYSTEM still
// reads as system32.
TEST(SpecialFolders, VistaX64GivesTheFoldersOfA32BitProgram) {
    ExpectFolders("VISTA64", {
                                 {CSIDL_PERSONAL, "C:\\Users\\Owner\\Documents"},
                                 {CSIDL_APPDATA, "C:\\Users\\Owner\\AppData\\Roaming"},
                                 {CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
                                 {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
                                 {CSIDL_WINDOWS, "C:\\Windows"},
                                 {CSIDL_SYSTEM, "C:\\Windows\\system32"},
                                 {CSIDL_PROGRAM_FILES, "C:\\Program Files (x86)"},
                                 {CSIDL_PROGRAM_FILES_COMMON, "C:\\Program Files (x86)\\Common Files"},
                             });
}

// The 98 image has no per-user profile tree, so the desktop sits under the Windows folder and
// documents sit at the drive root.
TEST(SpecialFolders, Windows98) {
    ExpectFolders("98", {
                            {CSIDL_DESKTOP, "C:\\WINDOWS\\Desktop"},
                            {CSIDL_PERSONAL, "C:\\My Documents"},
                            {CSIDL_COMMON_PROGRAMS, "C:\\WINDOWS\\All Users\\Start Menu\\Programs"},
                            {CSIDL_SYSTEM, "C:\\WINDOWS\\SYSTEM"},
                        });
}

TEST(SpecialFolders, ReadFromTheRegistryAtEachCall) {
    testsupport::MachineImage image("XP");
    ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kShellFolders, "Personal", "D:\\Papers"));
    ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kShellFolders, "Desktop", "E:\\Desk"));
    ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "F:\\Shared"));
    // Values written after the image was built show up at once, so the lookup is not answered from
    // a copy taken earlier.
    EXPECT_EQ(SpecialFolder(CSIDL_PERSONAL).path, "D:\\Papers");
    EXPECT_EQ(SpecialFolder(CSIDL_DESKTOP).path, "E:\\Desk");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_APPDATA).path, "F:\\Shared");

    // A folder that the registry does not name fails.
    ASSERT_TRUE(DeleteValue(HKEY_CURRENT_USER, kShellFolders, "SendTo"));
    // With the value deleted there is no fallback to a default path: the call fails with E_FAIL
    // and writes a null list.
    FolderResult r = SpecialFolder(CSIDL_SENDTO);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_FALSE(r.listMade);
}

TEST(SpecialFolders, UnknownCodesAndBadArguments) {
    testsupport::MachineImage image("XP");
    // Every code here, including -1, is rejected with E_INVALIDARG, and the list pointer is nulled
    // as well.
    for (int csidl : {0x0001, 0x0003, 0x0099, 0x8005, -1}) {
        SCOPED_TRACE(csidl);
        FolderResult r = SpecialFolder(csidl);
        EXPECT_EQ(r.hr, E_INVALIDARG);
        EXPECT_FALSE(r.listMade);
    }
    // A null out pointer is rejected with E_INVALIDARG rather than written through.
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, nullptr), E_INVALIDARG);

    char path[MAX_PATH] = "unchanged";
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &list), S_OK);
    // A valid list with a null output buffer also fails.
    EXPECT_FALSE(SHGetPathFromIDListA(list, nullptr));
    CoTaskMemFree(list);
    // An item list that the layer did not make names no folder here.
    const BYTE foreign[] = {8, 0, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0, 0};
    // A list the layer did not build fails, and the output buffer is left as an empty string, not
    // as its earlier text.
    EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(foreign), path));
    EXPECT_STREQ(path, "");
    // The empty list is the desktop.
    const BYTE empty[] = {0, 0};
    // The result is the same path that CSIDL_DESKTOP gives on this image.
    EXPECT_TRUE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(empty), path));
    EXPECT_STREQ(path, "C:\\Documents and Settings\\Owner\\Desktop");
}

TEST(TaskMemory, AllocatesAndFrees) {
    // A zero-byte request still returns a non-null block that must be freed; freeing null is
    // accepted without effect.
    void* none = CoTaskMemAlloc(0);
    EXPECT_NE(none, nullptr);
    CoTaskMemFree(none);
    char* block = static_cast<char*>(CoTaskMemAlloc(300));
    ASSERT_NE(block, nullptr);
    // All 300 bytes are written, to show the whole requested size is usable.
    std::memset(block, 'a', 300);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

// --- the spooler's folders ---

typedef BOOL(WINAPI* SpoolFolderFn)(LPSTR, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD);

// Outcome of one spooler call: the BOOL result, the last-error value, the reported size and, on
// success, the returned path.
struct SpoolCall {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD needed = 0;
    std::string path;
};

// The server and environment are copied into mutable strings because the functions take LPSTR;
// null stays null. A size of 0 passes a null buffer, and the buffer holds MAX_PATH+1 bytes of 'x'
// so a write can be seen.
SpoolCall CallSpool(SpoolFolderFn fn, const char* server, const char* environment, DWORD level = 1,
                    DWORD size = MAX_PATH) {
    SpoolCall c;
    std::vector<BYTE> buffer(MAX_PATH + 1, 'x');
    std::string serverText = server ? server : "", environmentText = environment ? environment : "";
    // Both needed and the last error are preset to a sentinel, so a test can tell whether the call
    // set them.
    c.needed = 0xDEADBEEF;
    SetLastError(0xDEADBEEF);
    c.ok = fn(server ? &serverText[0] : nullptr, environment ? &environmentText[0] : nullptr, level,
              size ? buffer.data() : nullptr, size, &c.needed);
    c.error = GetLastError();
    // The buffer is read only on success; after a failure its contents are not inspected here.
    if (c.ok) c.path = reinterpret_cast<const char*>(buffer.data());
    return c;
}

// Pairs each spooler function with the folder name that replaces {kind} in the expected paths.
const struct {
    const char* name;
    SpoolFolderFn fn;
    const char* kind;
} kSpoolCalls[] = {
    {"GetPrinterDriverDirectoryA", &GetPrinterDriverDirectoryA, "drivers"},
    {"GetPrintProcessorDirectoryA", &GetPrintProcessorDirectoryA, "prtprocs"},
};

TEST(SpoolFolders, FolderPerEnvironmentAndWindowsVersion) {
    struct Case {
        const char* os;
        const char* environment;
        const char* folder;  // "{kind}" is drivers or prtprocs
    } cases[] = {
        {"XP", nullptr, "C:\\WINDOWS\\system32\\spool\\{kind}\\w32x86"},
        {"XP", "Windows NT x86", "C:\\WINDOWS\\system32\\spool\\{kind}\\w32x86"},
        {"XP", "windows nt X86", "C:\\WINDOWS\\system32\\spool\\{kind}\\w32x86"},
        {"XP", "Windows x64", "C:\\WINDOWS\\system32\\spool\\{kind}\\x64"},
        {"XP", "Windows 4.0", "C:\\WINDOWS\\system32\\spool\\{kind}\\win40"},
        {"NT4", nullptr, "C:\\WINNT\\system32\\spool\\{kind}\\w32x86"},
        {"VISTA64", nullptr, "C:\\Windows\\system32\\spool\\{kind}\\x64"},
        {"VISTA64", "Windows NT x86", "C:\\Windows\\system32\\spool\\{kind}\\w32x86"},
        {"98", nullptr, "C:\\WINDOWS\\SYSTEM"},
        {"98", "Windows 4.0", "C:\\WINDOWS\\SYSTEM"},
        {"98", "Windows NT x86", "C:\\WINDOWS\\SYSTEM"},
    };
    for (const Case& c : cases) {
        // A fresh image is built for every case, because the cases change the OS.
        testsupport::MachineImage image(c.os);
        for (const auto& call : kSpoolCalls) {
            SCOPED_TRACE(std::string(c.os) + " " + (c.environment ? c.environment : "(null)") + " " + call.name);
            std::string expected = c.folder;
            size_t at = expected.find("{kind}");
            // Six is the length of "{kind}". For example, XP with no environment and the driver
            // call gives C:\WINDOWS\system32\spool\drivers\w32x86.
            if (at != std::string::npos) expected.replace(at, 6, call.kind);
            SpoolCall r = CallSpool(call.fn, nullptr, c.environment);
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.path, expected);
            // The reported size counts the terminating null, so the 40-character driver path above
            // reports 41.
            EXPECT_EQ(r.needed, expected.size() + 1);
        }
    }
}

TEST(SpoolFolders, LocalComputerOnly) {
    testsupport::MachineImage image("XP");
    for (const auto& call : kSpoolCalls) {
        // Empty, bare, backslash-prefixed and lower-case forms of PRINTHOST are all accepted as
        // the local computer.
        for (const char* server : {"", "PRINTHOST", "\\\\PRINTHOST", "\\\\printhost"}) {
            SCOPED_TRACE(std::string(call.name) + " " + server);
            EXPECT_TRUE(CallSpool(call.fn, server, nullptr).ok);
        }
        // A different host, a name that only starts with PRINTHOST and a bare double backslash all
        // fail as unreachable servers.
        for (const char* server : {"\\\\OTHERHOST", "PRINTHOST2", "\\\\"}) {
            SCOPED_TRACE(std::string(call.name) + " " + server);
            SpoolCall r = CallSpool(call.fn, server, nullptr);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
        }
    }
}

TEST(SpoolFolders, SizingLevelsAndEnvironments) {
    testsupport::MachineImage image("XP");
    for (const auto& call : kSpoolCalls) {
        SCOPED_TRACE(call.name);
        const SpoolCall full = CallSpool(call.fn, nullptr, nullptr);
        ASSERT_TRUE(full.ok);
        // On XP the driver path has 40 characters, so needed is 41; the processor path, with
        // prtprocs, gives 42.
        const DWORD needed = static_cast<DWORD>(full.path.size() + 1);
        struct Case {
            DWORD level;
            const char* environment;
            DWORD size;
            DWORD error;  // 0: succeeds
            bool neededSet;
        } cases[] = {
            {1, nullptr, needed, 0, true},
            {1, nullptr, needed - 1, ERROR_INSUFFICIENT_BUFFER, true},
            {1, nullptr, 0, ERROR_INSUFFICIENT_BUFFER, true},
            {0, nullptr, needed, ERROR_INVALID_LEVEL, false},
            {2, nullptr, needed, ERROR_INVALID_LEVEL, false},
            {1, "Windows 3.1", needed, ERROR_INVALID_ENVIRONMENT, false},
            {1, "", needed, ERROR_INVALID_ENVIRONMENT, false},
            {2, "Windows 3.1", needed, ERROR_INVALID_LEVEL, false},  // the level is checked first
        };
        // The table shows that a short or absent buffer still reports the needed size, while a bad
        // level or environment leaves it untouched, and that the level is checked before the
        // environment.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.level) + " " + (c.environment ? c.environment : "(null)") + " " +
                         std::to_string(c.size));
            SpoolCall r = CallSpool(call.fn, nullptr, c.environment, c.level, c.size);
            EXPECT_EQ(r.ok, c.error == 0);
            if (c.error != 0) {
                EXPECT_EQ(r.error, c.error);
            }
            EXPECT_EQ(r.needed, c.neededSet ? needed : 0xDEADBEEF);
            if (c.error == 0) {
                EXPECT_EQ(r.path, full.path);
            }
        }
        // A buffer too small is left alone.
        BYTE small[4] = {'x', 'x', 'x', 'x'};
        DWORD got = 0;
        // A failing call with a short buffer writes none of its four bytes.
        EXPECT_FALSE(call.fn(nullptr, nullptr, 1, small, sizeof small, &got));
        EXPECT_EQ(std::string(small, small + 4), "xxxx");
        // Arguments that the remote call cannot carry.
        SetLastError(0);
        // A null size pointer fails with RPC_X_NULL_REF_POINTER, even though the buffer is too
        // small anyway.
        EXPECT_FALSE(call.fn(nullptr, nullptr, 1, small, sizeof small, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_X_NULL_REF_POINTER));
        SetLastError(0);
        // A null buffer with a nonzero size is rejected as an invalid user buffer, whereas a size
        // of 0 with a null buffer gives ERROR_INSUFFICIENT_BUFFER in the table above.
        EXPECT_FALSE(call.fn(nullptr, nullptr, 1, nullptr, MAX_PATH, &got));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    }
}

}  // namespace
