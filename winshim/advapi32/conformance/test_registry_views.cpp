// The registry views of a 64-bit Windows: a program sees its own view
// (a 32-bit program under WOW64 the 32-bit one, whose HKLM\Software is kept
// in Software\Wow6432Node), KEY_WOW64_32KEY and KEY_WOW64_64KEY choose one
// per call. The cases hold for the bitness the program is: natively it is a
// 32-bit program on a Vista x64 image, under Wine a 64-bit program.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "conformance.h"

#ifndef _WIN32
#include "MachineImage.h"
#endif

namespace {

const char kKey[] = "Software\\WinshimConformanceViews";

// The machine the cases need: natively a 64-bit Windows of the layer's.
class RegistryViews : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        image_ = std::make_unique<testsupport::MachineImage>("VISTA64");
#endif
        Observe();
    }
    // The program's bitness and the system's.
    void Observe() {
        BOOL wow64 = FALSE;
        ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
        wow64_ = wow64 != FALSE;
        own_ = wow64_ ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
        other_ = wow64_ ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        SYSTEM_INFO info;
        GetNativeSystemInfo(&info);
        x64_ = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    }
    void TearDown() override {
        for (REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
            for (const char* sub : {"\\Key", "\\Only32", "\\Only64", ""})
                RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(kKey) + sub).c_str(), view, 0);
            RegDeleteKeyExA(HKEY_CLASSES_ROOT, "WinshimConformance.Document", view, 0);
        }
    }

    static void Make(HKEY root, const std::string& path, REGSAM view, const char* value = nullptr) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        if (value) {
            EXPECT_EQ(RegSetValueExA(key, "View", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                     static_cast<DWORD>(std::string(value).size() + 1)),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }
    // The key's value "View"; "-" without the key.
    static std::string ViewOf(HKEY root, const std::string& path, REGSAM view) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return "-";
        char data[64] = {};
        DWORD size = sizeof data - 1;
        const LONG rc = RegQueryValueExA(key, "View", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::string(data) : "(no value)";
    }

#ifndef _WIN32
    std::unique_ptr<testsupport::MachineImage> image_;
#endif
    bool wow64_ = false;
    bool x64_ = false;
    REGSAM own_ = 0, other_ = 0;
};

TEST_F(RegistryViews, AProgramSeesItsOwnViewAndEachFlagItsView) {
    if (!x64_) GTEST_SKIP() << "one view on a 32-bit Windows";
    const std::string path = std::string(kKey) + "\\Key";
    Make(HKEY_LOCAL_MACHINE, path, own_, "own");
    Make(HKEY_LOCAL_MACHINE, path, other_, "other");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, 0), "own");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, own_), "own");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, other_), "other");
    // The 64-bit view names the 32-bit view's key by its node.
    const std::string node = std::string("Software\\Wow6432Node\\") + (kKey + 9) + "\\Key";
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, node, KEY_WOW64_64KEY), wow64_ ? "own" : "other");
    // Each view deletes its own key.
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), other_, 0), ERROR_SUCCESS);
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, other_), "-");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, own_), "own");
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), other_, 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, own_), "-");
}

TEST_F(RegistryViews, EnumerationListsTheSubKeysOfTheViewOpened) {
    if (!x64_) GTEST_SKIP() << "one view on a 32-bit Windows";
    Make(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Only32", KEY_WOW64_32KEY);
    Make(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Only64", KEY_WOW64_64KEY);
    for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
        SCOPED_TRACE(view);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, &key), ERROR_SUCCESS);
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        RegCloseKey(key);
        const bool view32 = view == KEY_WOW64_32KEY || (view == 0 && wow64_);
        EXPECT_EQ(names, std::vector<std::string>{view32 ? "Only32" : "Only64"});
    }
}

TEST_F(RegistryViews, TheClassesOfTheThirtyTwoBitViewAreKeptInTheirNode) {
    if (!x64_) GTEST_SKIP() << "one view on a 32-bit Windows";
    Make(HKEY_CLASSES_ROOT, "WinshimConformance.Document", KEY_WOW64_32KEY, "32");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, "Software\\Classes\\Wow6432Node\\WinshimConformance.Document",
                     KEY_WOW64_64KEY),
              "32");
    EXPECT_EQ(ViewOf(HKEY_CLASSES_ROOT, "WinshimConformance.Document", KEY_WOW64_64KEY), "-");
    EXPECT_EQ(ViewOf(HKEY_CLASSES_ROOT, "WinshimConformance.Document", 0), wow64_ ? "32" : "-");
}

TEST_F(RegistryViews, TheNodeNamedBelowAKeyOfTheThirtyTwoBitViewIsThatKey) {
    if (!x64_) GTEST_SKIP() << "one view on a 32-bit Windows";
    const std::string path = std::string(kKey) + "\\Key";
    Make(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, "32");
    Make(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY, "64");
    const std::string below = std::string("Wow6432Node\\") + (kKey + 9) + "\\Key";
    // The node named once in the 32-bit view is the view's own key.
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, "Software\\" + below, KEY_WOW64_32KEY), "32");
    // Wine gap: Wine takes a node below the node as a key of that name and
    // finds nothing; Windows' 32-bit view has no node below its node, so
    // the name reaches the view's key, from an open key of the view as by
    // the whole name.
    if (conformance::RunningUnderWine()) return;
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ | KEY_WOW64_32KEY, &software), ERROR_SUCCESS);
    EXPECT_EQ(ViewOf(software, below, KEY_WOW64_32KEY), "32");
    EXPECT_EQ(ViewOf(software, "wow6432node\\" + std::string(kKey + 9) + "\\Key", KEY_WOW64_32KEY), "32");
    RegCloseKey(software);
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\" + below, KEY_WOW64_32KEY), "32");
}

TEST_F(RegistryViews, AThirtyTwoBitWindowsHasOneViewWhateverTheFlags) {
#ifndef _WIN32
    // The program's own image is a Windows XP.
    image_.reset();
    Observe();
#endif
    if (x64_) GTEST_SKIP() << "two views on a 64-bit Windows";
    EXPECT_FALSE(wow64_);
    const std::string path = std::string(kKey) + "\\Key";
    Make(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, "one");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY), "one");
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, 0), "one");
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
    EXPECT_EQ(ViewOf(HKEY_LOCAL_MACHINE, path, 0), "-");
}

}  // namespace
