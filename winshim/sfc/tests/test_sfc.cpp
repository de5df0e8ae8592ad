// Windows Resource Protection of the image: what a fresh image of its
// version holds is protected, in whatever spelling or view it is named;
// what a program adds beside it is not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MachineImage.h"
#include "win32.h"

namespace {

// Each byte becomes one UTF-16 unit with no decoding, which gives the right text only for ASCII
// input. Every name these tests pass is ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool FileProtected(const std::string& path) { return SfcIsFileProtected(nullptr, Wide(path).c_str()) != FALSE; }

// A null subKey is passed on as null, so the handle's own key is judged, as the table's root rows
// need. A sam of 0 asks in the view this process gets by default.
bool KeyProtected(HKEY root, const char* subKey, REGSAM sam = 0) {
    if (!subKey) return SfcIsKeyProtected(root, nullptr, sam) != FALSE;
    return SfcIsKeyProtected(root, Wide(subKey).c_str(), sam) != FALSE;
}

// There is no null branch here, so a caller must give both a key name and a value name.
bool ValueProtected(HKEY root, const char* subKey, const char* value, REGSAM sam = 0) {
    return SfcIsValueProtected(root, Wide(subKey).c_str(), Wide(value).c_str(), sam) != FALSE;
}

// The key is created, or opened if it exists, in the image's registry and closed at once. A failed
// ASSERT here leaves only AddKey, not the calling test.
void AddKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}

// One question, with the expected answer for each image. They differ wherever a 64-bit Windows
// keeps keys that XP lacks.
struct KeyCase {
    HKEY root;
    const char* subKey;
    REGSAM sam;
    bool xp, vista64;  // protected on each image
};

// Parents of recorded keys count because BuildRecord adds every prefix of each key. Spelling is
// folded, and SplitNames drops empty names, so "SOFTWARE\\\\Microsoft\\Windows\\" is judged as
// SOFTWARE\Microsoft\Windows.
TEST(Sfc, KeysOfTheFreshImageAndThoseHoldingThemAreProtectedInEveryView) {
    const KeyCase cases[] = {
        {HKEY_LOCAL_MACHINE, nullptr, 0, true, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE", 0, true, true},
        {HKEY_LOCAL_MACHINE, "software\\microsoft", 0, true, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\\\Microsoft\\Windows\\", 0, true, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, true, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme", 0, false, false},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Spooler", 0, true, true},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver", 0, true, true},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\AcmeSvc", 0, false, false},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\LPT1:", 0, true,
         true},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64", 0, false, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node", 0, false, true},
        // The 32-bit view leads into Wow6432Node on a 64-bit Windows only,
        // where Windows keeps the keys of that view too.
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_WOW64_32KEY, true, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", KEY_WOW64_32KEY, true, true},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme", KEY_WOW64_32KEY, false, false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\IE40", KEY_WOW64_64KEY,
         false, true},
        {HKEY_CLASSES_ROOT, "Wow6432Node\\txtfile", KEY_WOW64_64KEY, false, true},
        // A shared key is Windows' under its 32-bit view's name too.
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, false, true},
        {HKEY_CLASSES_ROOT, nullptr, 0, true, true},
        {HKEY_CLASSES_ROOT, "txtfile", 0, true, true},
        {HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", 0, true, true},
        {HKEY_CLASSES_ROOT, "txtfile\\shell\\AcmePrint", 0, false, false},
        {HKEY_CLASSES_ROOT, "Acme.Document", 0, false, false},
        {HKEY_CURRENT_USER, "Software\\Microsoft", 0, true, true},
        {HKEY_CURRENT_USER, "Software\\Acme", 0, false, false},
        {HKEY_USERS, "S-1-5-21-0-0-0-500", 0, false, false},
    };
    // A fresh image is made for each version, and its record is built from that version's profile
    // on the first question.
    for (const char* os : {"XP", "VISTA64"}) {
        testsupport::MachineImage image(os);
        const bool xp = std::string(os) == "XP";
        for (const KeyCase& c : cases)
            EXPECT_EQ(KeyProtected(c.root, c.subKey, c.sam), xp ? c.xp : c.vista64)
                << os << ": " << (c.subKey ? c.subKey : "(root)");
    }
}

TEST(Sfc, AKeyIsJudgedByWhereItsHandleLeads) {
    testsupport::MachineImage image("XP");
    // HKCR is HKLM\SOFTWARE\Classes, HKCU the user's hive under HKEY_USERS.
    EXPECT_TRUE(KeyProtected(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes"));
    // The key really exists once added, yet it is not in the fresh record. It is reached through
    // HKCR and asked for under HKLM\SOFTWARE\Classes, which shows both roots lead to the same
    // names.
    AddKey(HKEY_CLASSES_ROOT, "Acme.Document");
    EXPECT_TRUE(KeyProtected(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\txtfile\\shell"));
    EXPECT_FALSE(KeyProtected(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Acme.Document"));
    HKEY users = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, nullptr, 0, KEY_READ, &users), ERROR_SUCCESS);
    char sid[256] = {0};
    // RegEnumKeyExA writes the name's length back into length. The for loop's step restores the
    // buffer size before each call.
    DWORD length = sizeof sid;
    bool found = false;
    for (DWORD i = 0; RegEnumKeyExA(users, i, sid, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof sid) {
        // An rfind at position 0 is a prefix test. Only user SIDs of this form carry the current
        // user's hive that BuildRecord maps HKEY_CURRENT_USER entries into.
        if (std::string(sid).rfind("S-1-5-21", 0) != 0) continue;
        found = true;
        EXPECT_TRUE(KeyProtected(HKEY_USERS, (std::string(sid) + "\\Software\\Microsoft").c_str()));
        EXPECT_TRUE(KeyProtected(HKEY_USERS, (std::string(sid) + "\\Environment").c_str()));
    }
    RegCloseKey(users);
    // Without this check, a loop that matched no SID would pass while asking nothing.
    EXPECT_TRUE(found);
    // An open key under Windows' own is judged by its full path.
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &run),
              ERROR_SUCCESS);
    // The relative name is joined after the full path of the open key, so only Run, which the
    // fresh image holds, is protected.
    EXPECT_TRUE(KeyProtected(run, "Run"));
    EXPECT_FALSE(KeyProtected(run, "Run\\Acme"));
    RegCloseKey(run);
    // This value is not a handle the registry gave out. KeyFullPath fails, and LocateKey passes
    // its code on as the last error.
    EXPECT_FALSE(SfcIsKeyProtected(reinterpret_cast<HKEY>(0x7777), nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A value is looked up as its folded key path, a newline, and its folded name. So "PATH" matches
// "Path".
TEST(Sfc, ValuesOfTheFreshImageAndTheSharedRenameListAreProtected) {
    testsupport::MachineImage image("XP");
    // The rename list under Session Manager is answered TRUE by its own branch, whatever the
    // record holds. The last row shows that doubled and trailing separators and lower case still
    // reach that branch.
    const char kEnvironment[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    const struct {
        const char* key;
        const char* value;
        bool protectedValue;
    } cases[] = {
        {kEnvironment, "Path", true},
        {kEnvironment, "PATH", true},
        {kEnvironment, "AcmeHome", false},
        {"SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath", true},
        {"SYSTEM\\CurrentControlSet\\Services\\Spooler", "AcmeSetting", false},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Tahoma (TrueType)", true},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Acme Sans (TrueType)", false},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray", false},
        {"SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations", true},
        {"SYSTEM\\\\CurrentControlSet\\Control\\Session Manager\\", "pendingfilerenameoperations", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueProtected(HKEY_LOCAL_MACHINE, c.key, c.value), c.protectedValue) << c.value;
}

TEST(Sfc, FilesOfTheFreshImageAreProtectedByWhereTheirPathLeads) {
    testsupport::MachineImage image("XP");
    // Files written after init exist on disk but are not in the record, so the rows for them
    // expect FALSE.
    std::ofstream(image.root() + "/drive_c/WINDOWS/system32/acme.dll") << "acme";
    // A long name like this gets an 8.3 alias. Names with '~' skip the quick name check and go to
    // the full look-up, which resolves the alias to this added file.
    std::ofstream(image.root() + "/drive_c/WINDOWS/system32/Acme Library.dll") << "acme";
    // Sys is a link to system32, so C:\Sys\expand.exe is judged by the real file it leads to.
    ASSERT_EQ(symlink((image.root() + "/drive_c/WINDOWS/system32").c_str(), (image.root() + "/drive_c/Sys").c_str()), 0);
    const struct {
        const char* path;
        bool protectedFile;
    } cases[] = {
        {"C:\\WINDOWS\\system32\\expand.exe", true},
        {"c:\\windows\\SYSTEM32\\EXPAND.EXE", true},
        {"C:\\WINDOWS\\system32\\..\\system32\\.\\expand.exe", true},
        {"C:\\WINDOWS\\inf\\ntprint.inf", true},
        {"C:\\WINDOWS\\Fonts\\tahoma.ttf", true},
        {"C:\\WINDOWS\\Fonts\\marlett.ttf", true},
        {"C:\\WINDOWS\\system32\\acme.dll", false},
        {"C:\\WINDOWS\\system32", false},
        {"C:\\WINDOWS\\system32\\missing.dll", false},
        {"C:\\WINDOWS\\system32\\expand.exe.", true},
        // Named by the 8.3 name of a folder on the way.
        {"C:\\WINDOWS\\DRIVER~1\\i386\\driver.cab", true},
        {"c:\\windows\\driver~1\\I386\\DRIVER.CAB", true},
        {"C:\\WINDOWS\\DRIVER~1\\i386\\missing.cab", false},
        {"C:\\WINDOWS\\system32\\ACMELI~1.DLL", false},
        {"C:\\Sys\\expand.exe", true},
        {"C:\\Sys\\acme.dll", false},
        {"\\\\localhost\\C$\\WINDOWS\\system32\\expand.exe", true},
        {"\\\\localhost\\ADMIN$\\system32\\expand.exe", true},
        {"\\\\localhost\\C$\\WINDOWS\\system32\\acme.dll", false},
        {"Q:\\nowhere\\file.txt", false},
    };
    // The system32 row fails because a folder is never a protected file. The missing rows fail
    // because nothing exists there.
    for (const auto& c : cases) EXPECT_EQ(FileProtected(c.path), c.protectedFile) << c.path;
    // A null name is refused before any conversion. The error is read at once, before another call
    // can change it.
    EXPECT_FALSE(SfcIsFileProtected(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Sfc, TheLibraryIsFoundAsABuiltInModule) {
    testsupport::MachineImage image("XP");
    // sfc.dll is found among the layer's built-in modules, and each of its three exports must
    // resolve.
    HMODULE sfc = LoadLibraryA("sfc.dll");
    ASSERT_NE(sfc, nullptr);
    for (const char* name : {"SfcIsFileProtected", "SfcIsKeyProtected", "SfcIsValueProtected"})
        EXPECT_NE(GetProcAddress(sfc, name), nullptr) << name;
}

TEST(Sfc, AnImageWithoutItsRecordIsAnsweredFromItsVersion) {
    // The record comes from the version the image reports, not from a file
    // that `winshim init` would have had to leave: an image made before it
    // is answered the same.
    testsupport::MachineImage image("2000");
    EXPECT_TRUE(FileProtected("C:\\WINNT\\inf\\ntprint.inf"));
    EXPECT_TRUE(KeyProtected(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port"));
    EXPECT_FALSE(FileProtected("C:\\WINDOWS\\inf\\ntprint.inf"));
}

}  // namespace
