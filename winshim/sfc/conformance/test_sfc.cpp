// Windows Resource Protection: a file or key that a program made is not
// protected. The calls are looked up as a program finds them on every
// Windows: SfcIsKeyProtected came with Vista.
#include <string>
#include <vector>

#include "conformance.h"
#include "test_files_support.h"

namespace {

// Typed pointers for the two entry points, since they are looked up by name at run time.
typedef BOOL(WINAPI* FileCall)(HANDLE, LPCWSTR);
typedef BOOL(WINAPI* KeyCall)(HKEY, LPCWSTR, REGSAM);

// The -1 length makes the count include the NUL. If the conversion fails, the result is a single
// NUL, so `.data()` always points to a terminated string.
std::vector<WCHAR> Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wide(length > 0 ? length : 1, 0);
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return wide;
}

// The module handle is not freed, which keeps the returned address usable for the calls that
// follow. A missing sfc.dll gives a null pointer.
FARPROC Entry(const char* name) {
    HMODULE sfc = LoadLibraryA("sfc.dll");
    return sfc ? GetProcAddress(sfc, name) : nullptr;
}

TEST(Sfc, AFileAProgramMadeIsNotProtected) {
    // Goes through a plain function pointer type between FARPROC and the typed pointer.
    const FileCall isProtected = reinterpret_cast<FileCall>(reinterpret_cast<void (*)()>(Entry("SfcIsFileProtected")));
    ASSERT_NE(isProtected, nullptr);
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string file = std::string(temp) + "WinshimConformance.sfc.txt";
    ASSERT_TRUE(files_support::WriteWhole(file, "mine"));
    // A file this test wrote and a file that does not exist both answer FALSE.
    EXPECT_FALSE(isProtected(nullptr, Wide(file).data()));
    EXPECT_FALSE(isProtected(nullptr, Wide(std::string(temp) + "WinshimConformance.none.txt").data()));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
}

TEST(Sfc, AKeyAProgramMadeIsNotProtected) {
    const KeyCall isProtected = reinterpret_cast<KeyCall>(reinterpret_cast<void (*)()>(Entry("SfcIsKeyProtected")));
    // Returns null where sfc.dll has no such export, and the test is skipped rather than failed.
    if (!isProtected) GTEST_SKIP() << "no SfcIsKeyProtected (before Vista)";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\WinshimConformance\\Sfc", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(isProtected(HKEY_CURRENT_USER, Wide("Software\\WinshimConformance\\Sfc").data(), 0));
    // RegDeleteKeyA removes only keys without subkeys, so the child goes first, then its parent.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WinshimConformance\\Sfc"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WinshimConformance"), ERROR_SUCCESS);
}

// A program's write does not replace a file of Windows: Vista and later
// refuse it (the file belongs to TrustedInstaller), 2000 and XP let it
// happen and put the original back (Windows File Protection).
TEST(Sfc, AWriteLeavesAFileOfWindowsAsWindowsHasIt) {
    SKIP_ON_WINE("Wine keeps no file of Windows: SfcIsFileProtected answers no for every file, and a program "
                 "replaces Windows' files as any other");
    const FileCall isProtected = reinterpret_cast<FileCall>(reinterpret_cast<void (*)()>(Entry("SfcIsFileProtected")));
    ASSERT_NE(isProtected, nullptr);
    char system[MAX_PATH], temp[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string file = std::string(system) + "\\expand.exe";
    // The test relies on this file being protected; if it isn't, nothing below would prove
    // anything.
    ASSERT_TRUE(isProtected(nullptr, Wide(file).data()));
    std::string original;
    ASSERT_TRUE(files_support::ReadWhole(file, original));
    const std::string mine = std::string(temp) + "WinshimConformance.expand.exe";
    ASSERT_TRUE(files_support::WriteWhole(mine, "mine"));
    SetLastError(0);
    // Either outcome passes: a refusal must be ERROR_ACCESS_DENIED, and a copy that succeeds must
    // already be undone when the file is read back below.
    if (!CopyFileA(mine.c_str(), file.c_str(), FALSE)) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    std::string now;
    EXPECT_TRUE(files_support::ReadWhole(file, now));
    EXPECT_EQ(now, original);
    SetLastError(0);
    // The delete is treated the same way: refused with access denied, or the file is back with its
    // original contents when read.
    if (!DeleteFileA(file.c_str())) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_TRUE(files_support::ReadWhole(file, now));
    EXPECT_EQ(now, original);
    EXPECT_TRUE(DeleteFileA(mine.c_str()));
}

}  // namespace
