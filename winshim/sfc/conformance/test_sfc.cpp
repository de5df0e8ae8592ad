// Windows Resource Protection: a file or key that a program made is not
// protected. The calls are looked up as a program finds them on every
// Windows: SfcIsKeyProtected came with Vista.
#include <string>
#include <vector>

#include "conformance.h"
#include "test_files_support.h"

namespace {

typedef BOOL(WINAPI* FileCall)(HANDLE, LPCWSTR);
typedef BOOL(WINAPI* KeyCall)(HKEY, LPCWSTR, REGSAM);

std::vector<WCHAR> Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wide(length > 0 ? length : 1, 0);
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return wide;
}

FARPROC Entry(const char* name) {
    HMODULE sfc = LoadLibraryA("sfc.dll");
    return sfc ? GetProcAddress(sfc, name) : nullptr;
}

TEST(Sfc, AFileAProgramMadeIsNotProtected) {
    const FileCall isProtected = reinterpret_cast<FileCall>(reinterpret_cast<void (*)()>(Entry("SfcIsFileProtected")));
    ASSERT_NE(isProtected, nullptr);
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string file = std::string(temp) + "WinshimConformance.sfc.txt";
    ASSERT_TRUE(files_support::WriteWhole(file, "mine"));
    EXPECT_FALSE(isProtected(nullptr, Wide(file).data()));
    EXPECT_FALSE(isProtected(nullptr, Wide(std::string(temp) + "WinshimConformance.none.txt").data()));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
}

TEST(Sfc, AKeyAProgramMadeIsNotProtected) {
    const KeyCall isProtected = reinterpret_cast<KeyCall>(reinterpret_cast<void (*)()>(Entry("SfcIsKeyProtected")));
    if (!isProtected) GTEST_SKIP() << "no SfcIsKeyProtected (before Vista)";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\WinshimConformance\\Sfc", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(isProtected(HKEY_CURRENT_USER, Wide("Software\\WinshimConformance\\Sfc").data(), 0));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WinshimConformance\\Sfc"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WinshimConformance"), ERROR_SUCCESS);
}

}  // namespace
