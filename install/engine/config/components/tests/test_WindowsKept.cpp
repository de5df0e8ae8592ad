// Whatever a record or a package's own removal actions name, a removal leaves
// what a fresh image of Windows holds: for each Windows version, a sample of
// the fresh image's keys, values and files (drawn the same way every run),
// and all its services, monitors and ports, each named in a spelling of its
// own by a record item and by an action. The package's own objects of the
// same kinds, named beside them, go: the image ends as fresh as it began.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "FileAction.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "Killer.h"
#include "MachineImage.h"
#include "MonitorAction.h"
#include "PortAction.h"
#include "Registry.h"
#include "RegistryAction.h"
#include "ServiceAction.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using Args = std::vector<CStdString>;

const size_t kSampledKeys = 12;
const size_t kSampledValues = 12;
const size_t kSampledFiles = 6;
const char kComponent[] = "DRIVER";

struct Key {
    std::string root;  // "HKLM" or "HKU"
    std::string path;  // below the root
};
struct Value {
    Key key;
    std::string name;
};

// A value's name from its line of a .reg export ("@=..." is the default one).
bool ValueName(const std::string& line, std::string& name) {
    name.clear();
    if (line.compare(0, 2, "@=") == 0) return true;
    if (line.empty() || line[0] != '"') return false;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            name += line[++i];
        } else if (line[i] == '"') {
            return true;
        } else {
            name += line[i];
        }
    }
    return false;
}

bool SplitKey(const std::string& full, Key& key) {
    for (const auto& root : {std::make_pair("HKEY_LOCAL_MACHINE\\", "HKLM"), std::make_pair("HKEY_USERS\\", "HKU")}) {
        const std::string prefix = root.first;
        if (full.compare(0, prefix.size(), prefix) == 0 && full.size() > prefix.size()) {
            key = {root.second, full.substr(prefix.size())};
            return true;
        }
    }
    return false;
}

template <typename T>
std::vector<T> Sample(std::vector<T> all, size_t count, std::mt19937& random) {
    std::shuffle(all.begin(), all.end(), random);
    if (all.size() > count) all.resize(count);
    return all;
}

// The same text with the case of each letter drawn anew.
std::string AnyCase(const std::string& text, std::mt19937& random) {
    std::string out = text;
    for (char& c : out)
        if (std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(random() % 2 ? std::toupper(static_cast<unsigned char>(c))
                                                : std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && CStdString(text.substr(0, prefix.size())).EqualsNoCase(prefix.c_str());
}

// Another way to name the key: through HKCR or HKCU where it lies below
// them, with a final separator, in any case.
void Spell(const Key& key, const std::string& userSid, std::mt19937& random, std::string& root, std::string& path) {
    root = key.root;
    path = key.path;
    const std::string classes = "SOFTWARE\\Classes\\";
    const std::string user = userSid + "\\";
    if (root == "HKLM" && StartsWithNoCase(path, classes) && random() % 2) {
        root = "HKCR";
        path = path.substr(classes.size());
    } else if (root == "HKU" && StartsWithNoCase(path, user) && random() % 2) {
        root = "HKCU";
        path = path.substr(user.size());
    }
    path = AnyCase(path, random);
    if (random() % 3 == 0) path += "\\";
}

// Another way to name the file: a share of this computer, a detour through
// its folder, any case.
std::string Spell(const std::string& file, std::mt19937& random) {
    std::string out = AnyCase(file, random);
    switch (random() % 3) {
        case 0: return "\\\\localhost\\C$" + out.substr(2);
        case 1: {
            const size_t last = out.rfind('\\');
            const size_t before = out.rfind('\\', last - 1);
            return out.substr(0, last) + "\\..\\" + out.substr(before + 1);
        }
        default: return out;
    }
}

std::vector<std::string> RegistryNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    char name[512];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

class WindowsKept : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { winshim::testing::SetVirtualClock(true); }
    void TearDown() override {
        winshim::testing::SetVirtualClock(false);
        configtest::ResetProcessState();
    }
};

TEST_P(WindowsKept, ARemovalLeavesTheFreshImageWhateverItNames) {
    testsupport::MachineImage image(GetParam());
    const testsupport::ImageSnapshot fresh = testsupport::TakeSnapshot();
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(GetParam())));
    const std::string userSid = winshim::Machine().userSid;

    std::vector<Key> keys;
    std::vector<Value> values;
    for (const auto& entry : fresh.keys) {
        Key key;
        if (!SplitKey(fresh.spelling.at(entry.first), key)) continue;
        keys.push_back(key);
        for (const std::string& line : entry.second) {
            std::string name;
            // A name the record's comma-separated items cannot carry is no item.
            if (ValueName(line, name) && name.find_first_of(",\"") == std::string::npos) values.push_back({key, name});
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : fresh.files)
        if (!entry.second.folder) files.push_back(fresh.spelling.at(entry.first));
    ASSERT_FALSE(keys.empty());
    ASSERT_FALSE(files.empty());

    UninstallLog record(2);
    record.SetProductKey("ACME");
    ASSERT_TRUE(record.AddComponent(kComponent, "Install", false));
    std::vector<Args> actions;
    std::string root, path;
    for (const Key& key : Sample(keys, kSampledKeys, random)) {
        Spell(key, userSid, random, root, path);
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegKey, kComponent, root + "," + path));
        Spell(key, userSid, random, root, path);
        actions.push_back({"RegistryEntry", "WIPEOUT", root, path});
    }
    for (const Value& value : Sample(values, kSampledValues, random)) {
        Spell(value.key, userSid, random, root, path);
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegValue, kComponent, root + "," + path + "," + value.name));
        Spell(value.key, userSid, random, root, path);
        actions.push_back({"RegistryEntry", "DELETE", root, path, AnyCase(value.name, random)});
    }
    for (const std::string& file : Sample(files, kSampledFiles, random)) {
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, kComponent, Spell(file, random)));
        actions.push_back({"File", "DELETE", Spell(file, random)});
    }
    for (const std::string& service : RegistryNames(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services"))
        actions.push_back({"Service", "Delete", AnyCase(service, random)});
    const std::string monitors = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
    for (const std::string& monitor : RegistryNames(HKEY_LOCAL_MACHINE, monitors)) {
        for (const std::string& port : RegistryNames(HKEY_LOCAL_MACHINE, monitors + "\\" + monitor + "\\Ports"))
            actions.push_back({"Port", "Delete", AnyCase(port, random), monitor});
        actions.push_back({"Monitor", "Delete", monitor});
    }

    // The package's own objects of each kind, beside Windows' and in them.
    Registry registry;
    RegistryValue text;
    text.kind = RegistryValue::Text;
    text.text = "C:\\Acme\\tray.exe";
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme";
    for (const char* key : {"SOFTWARE\\Acme\\Tool\\Settings", uninstall.c_str()})
        ASSERT_TRUE(registry.CreateKey("HKLM", key, true));
    ASSERT_TRUE(registry.CreateKey("HKCU", "Software\\Acme\\Settings", true));
    ASSERT_TRUE(registry.CreateKey("HKCR", "Acme.Document\\shell\\open", true));
    ASSERT_TRUE(registry.WriteValue("HKLM", run.c_str(), "AcmeTray", text));
    ASSERT_TRUE(registry.WriteValue("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                                    "ACME_HOME", text));
    for (const char* item : {"HKLM,SOFTWARE\\Acme\\Tool", "HKCU,Software\\Acme\\Settings", "HKCR,Acme.Document\\shell"})
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegKey, kComponent, item));
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegKey, kComponent, "HKLM," + uninstall));
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegValue, kComponent, "HKLM," + run + ",AcmeTray"));
    actions.push_back({"RegistryEntry", "DELETE", "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                       "ACME_HOME"});
    const std::string system = SystemPath(SystemPathSystem, false).GetDir();
    imagefiles::Put("C:\\Program Files\\Acme\\acme.dll", "x");
    imagefiles::Put(system + "\\acmemon.dll", "x");
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, kComponent, "C:\\Program Files\\Acme\\acme.dll"));
    const bool nt = !RegistryNames(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services").empty();
    if (nt) {
        ASSERT_TRUE(ServiceAction({"Create", "AcmeSvc", "F01FF", "10", "3", "C:\\Acme\\svc.exe"}).Perform());
        actions.push_back({"Service", "Delete", "AcmeSvc"});
        MONITOR_INFO_2A monitor{const_cast<LPSTR>("Acme Monitor"), nullptr, const_cast<LPSTR>("acmemon.dll")};
        ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)));
        actions.push_back({"Monitor", "Delete", "Acme Monitor"});
        ASSERT_TRUE(registry.CreateKey("HKLM", (monitors + "\\Local Port\\Ports\\ACME1:").c_str(), true));
    }
    actions.push_back({"File", "DELETE", system + "\\acmemon.dll"});

    // The removal: the record's items, then the package's own actions.
    Killer(&record, kComponent, nullptr).RemoveAll();
    for (const Args& words : actions) {
        SCOPED_TRACE(words[0] + " " + words[1] + " " + words[2]);
        const Args arguments(words.begin() + 1, words.end());
        if (words[0] == "RegistryEntry") RegistryAction(arguments).Perform();
        if (words[0] == "File") FileAction(arguments).Perform();
        if (words[0] == "Service") ServiceAction(arguments).Perform();
        if (words[0] == "Port") PortAction(arguments).Perform();
        if (words[0] == "Monitor") MonitorAction(arguments).Perform();
    }

    // Windows' own are all there as they were, and the package's are gone,
    // but for the folder that held its file.
    std::vector<std::string> changes = testsupport::DiffSnapshots(fresh, testsupport::TakeSnapshot());
    changes.erase(std::remove(changes.begin(), changes.end(), "+ folder C:\\Program Files\\Acme"), changes.end());
    EXPECT_EQ(changes, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Versions, WindowsKept, ::testing::ValuesIn(winshim::KnownOperatingSystems()));

}  // namespace
