// The two registry views of a 64-bit Windows: where a 32-bit program's names
// lead, the flags that choose a view, and the keys that both views share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "registry_internal.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

// Breaks a full key path into its names with winshim's own splitter; a nonzero return fails the
// case and names the path, but whatever names were filled in are still returned.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_EQ(winshim::detail::SplitKeyPath(path, names), 0) << path;
    return names;
}

// The inverse of Split: a backslash goes only between names, so {"HKEY_LOCAL_MACHINE", "SOFTWARE"}
// gives "HKEY_LOCAL_MACHINE\SOFTWARE", one name stays as it is, and no names give an empty path.
std::string Join(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) path += (path.empty() ? "" : "\\") + name;
    return path;
}

// Each case runs through ViewKeyNames, which rewrites the names in place. For example,
// "HKEY_LOCAL_MACHINE\SOFTWARE\V\View" in the 32-bit view gets "Wow6432Node" put in right after
// SOFTWARE.
TEST(RegistryViews, NamesLeadWhereTheViewKeepsThem) {
    // named is the path a program gives, view32 and vista choose the rules, and leads is the path
    // the names must come out as.
    struct Case {
        const char* named;
        bool view32, vista;
        const char* leads;
    };
    // Taken together, the cases show the rules. The node's name matches in any case. A node
    // repeated right after the node collapses to one node in the 32-bit view, but the 64-bit view
    // keeps the repeat. SOFTWARE\Wow6432Node\Classes leads to SOFTWARE\Classes\Wow6432Node in both
    // views. Shared keys such as ProfileList and Fonts lead to their 64-bit name. The machine's
    // classes move whatever vista is, but the user's classes move only when vista is set.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\V\\View", true, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V\\View"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\V\\View", false, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\V\\View"},
        {"HKEY_LOCAL_MACHINE\\Software", true, true, "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node"},
        // Named in the 32-bit view already: not led there again.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V\\View", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V\\View"},
        {"HKEY_LOCAL_MACHINE\\software\\wow6432node\\V", true, false, "HKEY_LOCAL_MACHINE\\software\\wow6432node\\V"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V\\View", false, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V\\View"},
        // The 32-bit view has no node below its node: naming it there again
        // leads to the same place; the 64-bit view takes the name as it is.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Wow6432Node\\V", true, false,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\wow6432node\\WOW6432NODE", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", true,
         true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Wow6432Node\\.shx", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\.shx"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes\\Wow6432Node\\.shx", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\.shx"},
        {"HKEY_USERS\\S-1-5-21\\Software\\Classes\\Wow6432Node\\Wow6432Node\\Acme", true, true,
         "HKEY_USERS\\S-1-5-21\\Software\\Classes\\Wow6432Node\\Acme"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Wow6432Node\\V", false, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Wow6432Node\\V"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Wow6432Node", false, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Wow6432Node"},
        // Only the node's own place: deeper down the name is a plain key.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\V\\Wow6432Node", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V\\Wow6432Node"},
        // The classes, and the link of the 32-bit view's classes in both views.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{1}", true, false,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{1}"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID", false, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes\\CLSID", false, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node"},
        // Shared keys are one key under both names, in both views.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", false, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontsX", true, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\FontsX"},
        // Outside SOFTWARE nothing moves; the user's classes move on Vista.
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", true, true, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet"},
        {"HKEY_LOCAL_MACHINE", true, true, "HKEY_LOCAL_MACHINE"},
        {"HKEY_USERS\\S-1-5-21\\Software\\Classes\\Acme", true, true,
         "HKEY_USERS\\S-1-5-21\\Software\\Classes\\Wow6432Node\\Acme"},
        {"HKEY_USERS\\S-1-5-21\\Software\\Classes\\Acme", true, false, "HKEY_USERS\\S-1-5-21\\Software\\Classes\\Acme"},
        {"HKEY_USERS\\S-1-5-21\\Software\\Classes\\Acme", false, true, "HKEY_USERS\\S-1-5-21\\Software\\Classes\\Acme"},
        {"HKEY_USERS\\S-1-5-21\\Software\\Acme", true, true, "HKEY_USERS\\S-1-5-21\\Software\\Acme"},
    };
    // The failure message gives the view and the Vista setting, because the same path appears in
    // several cases.
    for (const Case& c : cases) {
        std::vector<std::string> names = Split(c.named);
        winshim::detail::ViewKeyNames(names, c.view32, c.vista);
        EXPECT_EQ(Join(names), c.leads) << c.named << (c.view32 ? " (32-bit view)" : " (64-bit view)")
                                        << (c.vista ? " on Vista" : "");
    }
}

// A key made in one place, looked for in another: whether it is there.
bool Found(HKEY root, const char* path, REGSAM view = 0) {
    // The view flags are ORed into the access mask, so one helper opens in the default view or in
    // either chosen view.
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExA(root, path, 0, KEY_READ | view, &key);
    // Every code other than success counts as not found, so a refused open also reads as absent.
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The cases rely on RegCreateKeyExA making any missing keys on the way, such as V before V\View.
void Make(HKEY root, const char* path, REGSAM view = 0) {
    HKEY key = nullptr;
    // An ASSERT in a void helper returns only from the helper, so the test goes on after a failed
    // create; the streamed path says which create failed.
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    RegCloseKey(key);
}

// The two bracketed markers keep a missing key apart from a missing value when a comparison fails.
std::string Text(HKEY root, const char* path, const char* value, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return "(no key)";
    char data[MAX_PATH] = {};
    // One byte less than the buffer, so data stored without a terminator still ends in the zeroed
    // last byte.
    DWORD size = sizeof data - 1;
    const LONG rc = RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

// On the VISTA64 image this process reports itself as a WoW64 process, so names without flags go
// to the 32-bit view.
TEST(RegistryViews, AThirtyTwoBitProgramOnX64ReachesOneKeyUnderBothNames) {
    testsupport::MachineImage image("VISTA64");
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64);
    // Made in the 32-bit view, so it is kept below SOFTWARE\Wow6432Node.
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View");
    // Where the 32-bit view keeps it, under either name of that view.
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\V\\View"));
    // The 64-bit view takes the node's name as it stands and so reaches the same key.
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\V\\View", KEY_WOW64_64KEY));
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View", KEY_WOW64_32KEY));
    // The 64-bit view has its own SOFTWARE\V, and nothing was made there yet.
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View", KEY_WOW64_64KEY));
    // Relative to an open key of the 32-bit view.
    HKEY software = nullptr;
    // A handle opened without flags belongs to the 32-bit view, so names relative to it resolve
    // there too.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_TRUE(Found(software, "V\\View"));
    RegCloseKey(software);
    // The 64-bit view's own key of that name is another key; a handle of it
    // opens itself again without a sub-key.
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native", KEY_WOW64_64KEY);
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native"));
    HKEY native = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native", 0, KEY_READ | KEY_WOW64_64KEY, &native),
              ERROR_SUCCESS);
    // An empty sub-key reopens the handle's own key, and it keeps the view the handle was opened
    // in.
    EXPECT_TRUE(Found(native, ""));
    RegCloseKey(native);
    // Each view deletes its own.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\V\\View"), ERROR_SUCCESS);
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View"));
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native", KEY_WOW64_64KEY));
    // From the 32-bit view this path has never existed.
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native", KEY_WOW64_32KEY, 0),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View\\Native", KEY_WOW64_64KEY));
}

// The name of the 32-bit view's node, in any case.
bool NameIsNode(std::string name) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name == "wow6432node";
}

// The names RegEnumKeyExA lists below an open key, in its order.
std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    // The loop stops at the first code other than success. That is the end of the list, or a name
    // that does not fit in 256 bytes, which ends the list early.
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // After the call, length holds the name's length without its terminator, so exactly the
        // name is copied.
        names.emplace_back(name, length);
    }
    return names;
}

// Each flag setting is checked in turn. The default behaves like KEY_WOW64_32KEY here because the
// process is a WoW64 process.
TEST(RegistryViews, EnumerationListsTheKeysOfTheViewOpened) {
    testsupport::MachineImage image("VISTA64");
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme32");
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme64", KEY_WOW64_64KEY);
    for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
        HKEY software = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ | view, &software), ERROR_SUCCESS);
        const std::vector<std::string> names = SubKeys(software);
        RegCloseKey(software);
        auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
        const bool native = view == KEY_WOW64_64KEY;
        EXPECT_EQ(has("Acme32"), !native) << view;
        EXPECT_EQ(has("Acme64"), native) << view;
        // Only the 64-bit view lists the node; the 32-bit view's SOFTWARE never lists its own
        // storage.
        EXPECT_EQ(has("Wow6432Node"), native) << view;
    }
}

TEST(RegistryViews, ClassesAndSharedKeysOnX64) {
    testsupport::MachineImage image("VISTA64");
    // HKEY_CLASSES_ROOT and the user's classes of the 32-bit view.
    Make(HKEY_CLASSES_ROOT, "Acme.Document");
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Wow6432Node\\Acme.Document", KEY_WOW64_64KEY));
    // Both 64-bit names of the 32-bit classes reach the one key.
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Classes\\Acme.Document", KEY_WOW64_64KEY));
    // The 64-bit view's classes are a separate key and do not have this one.
    EXPECT_FALSE(Found(HKEY_CLASSES_ROOT, "Acme.Document", KEY_WOW64_64KEY));
    Make(HKEY_CURRENT_USER, "Software\\Classes\\Acme.Document");
    // The user's classes move to their node as well, as the Vista rule in the table above
    // requires.
    EXPECT_TRUE(Found(HKEY_CURRENT_USER, "Software\\Classes\\Wow6432Node\\Acme.Document", KEY_WOW64_64KEY));
    // The user's other keys stay where they are named.
    Make(HKEY_CURRENT_USER, "Software\\Acme");
    // The user's keys outside Classes are not moved, so both views find the key under the name it
    // was made with.
    EXPECT_TRUE(Found(HKEY_CURRENT_USER, "Software\\Acme", KEY_WOW64_64KEY));
    // Windows' own values of each view, and the shared profiles.
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              "C:\\Program Files (x86)");
    // Each view keeps its own value under the same name.
    EXPECT_EQ(
        Text(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", KEY_WOW64_64KEY),
        "C:\\Program Files");
    // This value reads the same from both views.
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                   "Common AppData"),
              Text(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                   "Common AppData", KEY_WOW64_64KEY));
    // An empty value name reads the key's default value.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, ".txt", ""), "txtfile");
    const char kProfiles[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    // Made from the 32-bit view, yet seen from the 64-bit view, because ProfileList is shared.
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-9");
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-9",
                      KEY_WOW64_64KEY));
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, kProfiles, KEY_WOW64_32KEY));
    // The shared key under its 32-bit view's name is the same key.
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-9",
                      KEY_WOW64_64KEY));
}

TEST(RegistryViews, AThirtyTwoBitWindowsHasOneViewWhateverTheFlags) {
    // The XP image is a 32-bit Windows, so the process is not WoW64 and the view flags change
    // nothing.
    testsupport::MachineImage image("XP");
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View", KEY_WOW64_32KEY);
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View"));
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View", KEY_WOW64_64KEY));
    // No node is put into a name on this image, so the key exists only under its plain name.
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\V\\View"));
    Make(HKEY_CLASSES_ROOT, "Acme.Document");
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Acme.Document", KEY_WOW64_64KEY));
}

TEST(RegistryViews, TheNodeNamedBelowAnOpenKeyOfTheViewIsThatKey) {
    testsupport::MachineImage image("VISTA64");
    Make(HKEY_LOCAL_MACHINE, "SOFTWARE\\V\\View");
    Make(HKEY_CLASSES_ROOT, ".shx\\ShellNew");
    // From a handle already in the 32-bit view, as from the whole name.
    HKEY software = nullptr;
    // This handle lies in the 32-bit view, so the node named below it is the handle's own key and
    // not a node below the node.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
    EXPECT_TRUE(Found(software, "Wow6432Node\\V\\View"));
    // A repeated node collapses, as in the table's 32-bit cases.
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Wow6432Node\\V\\View"));
    HKEY classes = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0, KEY_READ, &classes), ERROR_SUCCESS);
    EXPECT_TRUE(Found(classes, "Wow6432Node\\.shx\\ShellNew"));
    // HKEY_CLASSES_ROOT in the 32-bit view treats a leading node name the same way.
    EXPECT_TRUE(Found(HKEY_CLASSES_ROOT, "Wow6432Node\\.shx\\ShellNew"));
    RegCloseKey(classes);
    // Creating and deleting below the handle reach the same keys; no node
    // below the node is made, so the view's key never lists itself.
    HKEY made = nullptr;
    // Creating through the node name below the handle makes W directly in the 32-bit view's
    // storage.
    ASSERT_EQ(RegCreateKeyExA(software, "Wow6432Node\\W", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(made);
    EXPECT_TRUE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\W", KEY_WOW64_64KEY));
    // No nested node is made by that create.
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Wow6432Node", KEY_WOW64_64KEY));
    const std::vector<std::string> listed = SubKeys(software);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "V"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "W"), 1);
    // Checked in any case, because the node's name matches in any case.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const std::string& name) { return NameIsNode(name); }),
              0);
    EXPECT_EQ(RegDeleteKeyA(software, "Wow6432Node\\W"), ERROR_SUCCESS);
    // Without flags, SOFTWARE\W leads to Wow6432Node\W, which was just deleted through the handle.
    EXPECT_FALSE(Found(HKEY_LOCAL_MACHINE, "SOFTWARE\\W"));
    RegCloseKey(software);
}

}  // namespace
