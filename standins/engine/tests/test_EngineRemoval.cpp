// The engine's removal in this process against the reader's choice: over
// generated records of a product (parts below several components, rounds,
// parts named like the record's top, deep chains) and generated scripts,
// what leaves the record is exactly what the choice takes (its components
// with their parts, less the kept ones) and nothing else. Fixed seeds.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ComponentInfo.h"
#include "DebugLog.h"
#include "EngineRemoval.h"
#include "IniFile.h"
#include "MachineImage.h"
#include "RemovalChoice.h"
#include "ServiceState.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // component, parent

const char kProgram[] = "C:\\pkg\\Uninstall\\Uninstall.exe";
const char kProduct[] = "PROP";
const char kScript[] = "C:\\pkg\\Uninstall\\choice.isf";

std::string Lowered(const CStdString& text) { return CStdString(text).MakeLower(); }

std::set<std::string> Listed() {
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    record.Open(false, false);
    std::set<std::string> names;
    for (const auto& listed : engine::PlacesListingEach(record)) names.insert(listed.first);
    return names;
}

class EngineRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA("C:\\pkg", nullptr);
        CreateDirectoryA("C:\\pkg\\Uninstall", nullptr);
        CreateDirectoryA("C:\\pkg\\Config", nullptr);
        IniFile product(false);
        product.SetValue("GENERAL", "ProductKey", kProduct);
        ASSERT_TRUE(product.Write("C:\\pkg\\Config\\product.ini"));
    }
    void TearDown() override { ResetProcessInstallRecord(); }

    // Writes the record and the script, runs the removal and gives what the
    // reader chose of the record as written, and in before what it listed.
    engine::RemovalChoice Remove(const Entries& entries, IniFile& script, bool& removed,
                                 std::set<std::string>* before = nullptr) {
        UninstallLog record(2);
        record.SetProductKey(kProduct);
        for (const auto& entry : entries) record.AddComponent(entry.first, entry.second, false);
        EXPECT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
        EXPECT_TRUE(script.Write(kScript));
        if (before) *before = Listed();
        GetDebugLog().SetFileName("");
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
        ResetProcessInstallRecord();
        removed = engine::Remove(kScript, "", "");
        GetDebugLog().SetFileName("");
        return choice;
    }

    testsupport::MachineImage image_;
    winshim::testing::ScopedProgramWindowsPath program_{kProgram};
};

// What the choice takes: its components and, through their parts, all that
// lies below them but the kept parts.
std::set<std::string> Taken(const Entries& entries, const engine::RemovalChoice& choice) {
    std::unordered_map<std::string, std::vector<std::string>> parts;
    for (const auto& entry : entries) parts[Lowered(entry.second)].push_back(Lowered(entry.first));
    std::set<std::string> kept;
    for (const CStdString& name : choice.kept) kept.insert(Lowered(name));
    std::set<std::string> taken;
    std::vector<std::string> stack;
    for (const CStdString& name : choice.components) stack.push_back(Lowered(name));
    while (!stack.empty()) {
        const std::string name = stack.back();
        stack.pop_back();
        if (kept.count(name) || name == "install" || !taken.insert(name).second) continue;
        for (const std::string& part : parts[name]) stack.push_back(part);
    }
    return taken;
}

TEST_F(EngineRemoval, WhatLeavesTheRecordIsWhatTheChoiceTakes) {
    // How many cases removed something, kept a part, stayed for a part named
    // like the top: the generator must reach each.
    int removing = 0, keeping = 0, namedInstall = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        const int count = pick(3, 14);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("C" + std::to_string(i));
        Entries entries;
        for (int i = 0; i < count; ++i) {
            // Mostly below an earlier one, at times at the top, below a
            // later one (a round) or below a second parent too.
            const int parent = i == 0 || pick(0, 5) == 0 ? -1 : pick(0, pick(0, 6) == 0 ? count - 1 : i - 1);
            entries.emplace_back(names[i], parent < 0 || parent == i ? "Install" : names[parent]);
            if (i > 0 && pick(0, 4) == 0) {
                const int second = pick(0, i - 1);
                if (names[second] != entries.back().second) entries.emplace_back(names[i], names[second]);
            }
        }
        if (pick(0, 3) == 0) entries.emplace_back(pick(0, 1) ? "Install" : "INSTALL", names[pick(0, count - 1)]);
        IniFile script(false);
        std::set<std::string> tops;
        for (const auto& entry : entries)
            if (entry.second == "Install") tops.insert(entry.first);
        for (const std::string& top : tops) script.SetValue("Uninstall", top, std::to_string(pick(0, 2)));
        for (const auto& entry : entries)
            if (entry.second != "Install" && pick(0, 2) > 0)
                script.SetValue(entry.second, entry.first, std::to_string(pick(0, 2)));

        std::set<std::string> before;
        bool removed = false;
        const engine::RemovalChoice choice = Remove(entries, script, removed, &before);
        const std::set<std::string> after = Listed();
        std::set<std::string> gone;
        for (const std::string& name : before)
            if (!after.count(name)) gone.insert(name);
        (void)removed;
        EXPECT_EQ(gone, Taken(entries, choice));
        removing += !gone.empty();
        keeping += !choice.kept.empty() && !gone.empty();
        namedInstall += before.count("install") && !gone.empty();
    }
    EXPECT_GT(removing, 10);
    EXPECT_GT(keeping, 2);
    EXPECT_GT(namedInstall, 2);
}

// A part named like the record's top below a component chosen whole: the
// component stays with its entry, its other parts go, and so does another
// top-level component chosen; the removal does not call that a failure.
TEST_F(EngineRemoval, APartNamedInstallKeepsTheComponentsAboveIt) {
    IniFile script(false);
    script.SetValue("Uninstall", "A", "2");
    script.SetValue("Uninstall", "B", "2");
    bool removed = false;
    Remove({{"A", "Install"}, {"Install", "A"}, {"A1", "A"}, {"A11", "A1"}, {"B", "Install"}, {"C", "Install"}},
           script, removed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(Listed(), (std::set<std::string>{"a", "install", "c"}));
}

// A chain deeper than the removal walks, chosen whole: nothing of it goes,
// and the removal fails.
TEST_F(EngineRemoval, AChainTooDeepStaysWhole) {
    Entries entries{{"C0", "Install"}};
    for (int i = 1; i < 1200; ++i) entries.emplace_back("C" + std::to_string(i), "C" + std::to_string(i - 1));
    IniFile script(false);
    script.SetValue("Uninstall", "C0", "2");
    bool removed = true;
    Remove(entries, script, removed);
    EXPECT_FALSE(removed);
    EXPECT_EQ(Listed().size(), 1200u);
}

// The removal's log, in a file of the image that each object empties first.
class RemovalLog {
public:
    RemovalLog() { DeleteFileA(kPath); }
    // The name the engine is given to log into.
    std::string WindowsName() const { return kPath; }
    bool Has(const std::string& part) const {
        std::string text;
        HANDLE file = CreateFileA(kPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
        CloseHandle(file);
        return text.find(part) != std::string::npos;
    }

private:
    static constexpr const char* kPath = "C:\\pkg\\removal.log";
};

// Writes a component description of the package, entered in its map.
void PutComponent(const std::string& name, const std::string& cif, const std::string& text) {
    IniFile map(false);
    map.Read("C:\\pkg\\Config\\install.map");
    map.SetValue("Components", name, cif);
    ASSERT_TRUE(map.Write("C:\\pkg\\Config\\install.map"));
    HANDLE file = CreateFileA(("C:\\pkg\\Config\\" + cif).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    CloseHandle(file);
}

// A component gone leaves the record on disk before the next one's removal
// begins: the second component's removal copies the record as it is then.
TEST_F(EngineRemoval, TheRecordOnDiskFollowsEachComponent) {
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    PutComponent("B", "b.cif",
                 "[B]\nVersion=1.0\n\n[B_Uninstall]\nFile, COPY, \"" + record +
                     "\", \"C:\\pkg\\during.ulf\", FALSE, NotLogIt\n");
    IniFile script(false);
    script.SetValue("Uninstall", "A", "2");
    script.SetValue("Uninstall", "B", "2");
    bool removed = false;
    Remove({{"A", "Install"}, {"B", "Install"}, {"C", "Install"}}, script, removed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(Listed(), (std::set<std::string>{"c"}));
    IniFile during(false);
    ASSERT_TRUE(during.Read("C:\\pkg\\during.ulf"));
    CStdString entry;
    EXPECT_FALSE(during.GetSection("Install")->GetValue("A,PROP", entry));
    EXPECT_TRUE(during.GetSection("Install")->GetValue("B,PROP", entry));
}

// Without its product (no product.ini) a run cannot tell what is its own:
// while the install record or an Add/Remove Programs entry still names its
// program it fails and says so; with nothing of it left it is done.
TEST_F(EngineRemoval, ARunWithoutItsProductFailsWhileItsTracesRemain) {
    enum Trace { None, Record, Entry };
    for (const Trace trace : {None, Record, Entry}) {
        SCOPED_TRACE(trace);
        const std::string arp = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PROP";
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, arp.c_str());
        DeleteFileA(UninstallLog::GetRecordPath().GetFullPath().c_str());
        if (trace == Record) {
            UninstallLog record(2);
            record.SetProductKey(kProduct);
            ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Uninstaller", "c:\\PKG\\uninstall\\UNINSTALL.EXE"));
            ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
        }
        if (trace == Entry) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, arp.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            const std::string command = std::string("\"") + kProgram + "\"";
            ASSERT_EQ(RegSetValueExA(key, "UninstallString", 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(command.c_str()),
                                     static_cast<DWORD>(command.size() + 1)),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        ASSERT_TRUE(DeleteFileA("C:\\pkg\\Config\\product.ini") || GetLastError() == ERROR_FILE_NOT_FOUND);
        IniFile script(false);
        script.SetValue("Uninstall", "Uninstaller", "2");
        ASSERT_TRUE(script.Write(kScript));
        RemovalLog log;
        ResetProcessInstallRecord();
        EXPECT_EQ(engine::Remove(kScript, "", log.WindowsName()), trace == None);
        GetDebugLog().SetFileName("");
        EXPECT_EQ(log.Has("the product cannot be read from"), trace != None);
        EXPECT_EQ(log.Has("; nothing was removed. The uninstaller is incomplete: install the product again, which "
                          "completes it, then remove it."),
                  trace != None);
        EXPECT_EQ(log.Has("Engine::Remove: done."), trace == None);
        EXPECT_EQ(log.Has("the Add/Remove Programs entry PROP"), trace == Entry);
        EXPECT_EQ(log.Has("but the install record"), trace == Record);
        ResetProcessInstallRecord();
    }
}

// A save of the record that fails (the file held by another program) fails
// the removal, which says so.
TEST_F(EngineRemoval, ARecordThatCannotBeSavedFailsTheRemoval) {
    IniFile script(false);
    script.SetValue("Uninstall", "A", "2");
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    ASSERT_TRUE(record.AddComponent("A", "Install", false));
    ASSERT_TRUE(record.AddComponent("B", "Install", false));
    ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
    ASSERT_TRUE(script.Write(kScript));
    HANDLE held = CreateFileA(UninstallLog::GetRecordPath().GetFullPath().c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RemovalLog log;
    EXPECT_FALSE(engine::Remove(kScript, "", log.WindowsName()));
    GetDebugLog().SetFileName("");
    CloseHandle(held);
    EXPECT_TRUE(log.Has("could not be saved"));
    EXPECT_FALSE(log.Has("Engine::Remove: done."));
}

// Another product whose uninstaller went at a restart before its record was
// saved without it lists only that uninstaller: when nothing it lists is
// there, the removal takes it out of the record on disk; when something is
// (nothing can remove it any more), the removal says so and fails, whatever
// it took of its own.
TEST_F(EngineRemoval, AnotherProductWhoseUninstallerWentLeavesTheRecordOrFailsIt) {
    const char kOtherArp[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OTHER";
    for (const bool valueStays : {false, true}) {
        SCOPED_TRACE(valueStays);
        UninstallLog record(2);
        record.SetProductKey(kProduct);
        ASSERT_TRUE(record.AddComponent("A", "Install", false));
        record.SetProductKey("OTHER");
        ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Uninstaller", "C:\\Other\\Config\\product.ini"));
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegValue, "Uninstaller",
                                   "HKLM," + std::string(kOtherArp) + ",DisplayName"));
        ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kOtherArp);
        if (valueStays) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOtherArp, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            ASSERT_EQ(RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Other"), 6),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        IniFile script(false);
        script.SetValue("Uninstall", "A", "2");
        ASSERT_TRUE(script.Write(kScript));
        RemovalLog log;
        ResetProcessInstallRecord();
        EXPECT_EQ(engine::Remove(kScript, "", log.WindowsName()), !valueStays);
        GetDebugLog().SetFileName("");
        EXPECT_EQ(log.Has("the install record lists the product OTHER, whose uninstaller is gone"), valueStays);
        UninstallLog after(2);
        after.SetProductKey(kProduct);
        after.Open(false, false);
        EXPECT_FALSE(after.IsComponentInstalled("A", true));
        EXPECT_EQ(after.IsProductInstalled("OTHER"), valueStays);
        ResetProcessInstallRecord();
    }
}

// A service that the removal's lines stopped and left stopped runs again
// before its component leaves the record.
TEST_F(EngineRemoval, AServiceTheRemovalStoppedRunsAgainAfterIt) {
    PutComponent("S", "s.cif", "[S]\nVersion=1.0\n\n[S_Uninstall]\nService, Stop, Spooler\n");
    IniFile script(false);
    script.SetValue("Uninstall", "S", "2");
    bool removed = false;
    RemovalLog log;
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    ASSERT_TRUE(record.AddComponent("S", "Install", false));
    ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
    ASSERT_TRUE(script.Write(kScript));
    removed = engine::Remove(kScript, "", log.WindowsName());
    GetDebugLog().SetFileName("");
    EXPECT_TRUE(removed);
    EXPECT_TRUE(log.Has("SpoolerControl::StopPrinting: Printing has been stopped."));
    EXPECT_TRUE(log.Has("RemovalHolds::LetGo: started Spooler again, which the uninstall lines of S stopped."));
    EXPECT_EQ(testsupport::ServiceStateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
}

// A run stopped while a printer component's removal had the spooler down
// (its language monitor still registered): the next run's wait for the
// spooler starts it, the component's actions remove the monitor, and only
// then its files go.
TEST_F(EngineRemoval, ARerunFinishesAComponentThatLeftTheSpoolerStopped) {
    winshim::testing::ScopedVirtualClock clock;
    const char kMonitorDll[] = "C:\\WINDOWS\\system32\\acmelm.dll";
    HANDLE file = CreateFileA(kMonitorDll, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    MONITOR_INFO_2A monitor = {const_cast<char*>("Acme LangMon"), nullptr, const_cast<char*>("acmelm.dll")};
    ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<BYTE*>(&monitor)));
    PutComponent("Driver", "driver.cif",
                 "[Driver]\nVersion=1.0\n\n[Driver_Uninstall]\nWait, SERVICE, Spooler\n"
                 "Monitor, Delete, Acme LangMon\n");
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    ASSERT_TRUE(record.AddComponent("Driver", "Install", false));
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Driver", kMonitorDll));
    ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
    IniFile script(false);
    script.SetValue("Uninstall", "Driver", "2");
    ASSERT_TRUE(script.Write(kScript));

    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    ASSERT_EQ(testsupport::ServiceStateOf("Spooler"), static_cast<DWORD>(SERVICE_STOPPED));

    RemovalLog log;
    EXPECT_TRUE(engine::Remove(kScript, "", log.WindowsName()));
    GetDebugLog().SetFileName("");
    EXPECT_EQ(testsupport::ServiceStateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    DWORD needed = 0, count = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> monitors(needed ? needed : 1);
    ASSERT_TRUE(EnumMonitorsA(nullptr, 1, monitors.data(), needed, &needed, &count));
    for (DWORD i = 0; i < count; ++i)
        EXPECT_STRNE(reinterpret_cast<MONITOR_INFO_1A*>(monitors.data())[i].pName, "Acme LangMon");
    EXPECT_EQ(GetFileAttributesA(kMonitorDll), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Listed(), std::set<std::string>{});
}

// A file of a printer driver that the spooler cannot delete as the driver
// goes (held open: in use) is left to the restart by the removal, which
// takes it there; once the driver is out of the spooler's list nothing else
// knows the file.
TEST_F(EngineRemoval, ADriverFileTheSpoolerLeavesGoesAtTheRestart) {
    CreateDirectoryA("C:\\src", nullptr);
    for (const char* name : {"C:\\src\\acmetst.dll", "C:\\src\\acmetst.ppd", "C:\\src\\acmetsui.dll"}) {
        HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, name, 8, &written, nullptr));
        CloseHandle(file);
    }
    DRIVER_INFO_3A info{};
    info.cVersion = 3;
    info.pName = const_cast<char*>("Acme Test Driver");
    info.pDriverPath = const_cast<char*>("C:\\src\\acmetst.dll");
    info.pDataFile = const_cast<char*>("C:\\src\\acmetst.ppd");
    info.pConfigFile = const_cast<char*>("C:\\src\\acmetsui.dll");
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&info)));
    char folder[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &needed));
    const std::string installed = std::string(folder) + "\\3\\acmetst.dll";
    ASSERT_NE(GetFileAttributesA(installed.c_str()), INVALID_FILE_ATTRIBUTES);

    UninstallLog record(2);
    record.SetProductKey(kProduct);
    ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
    IniFile script(false);
    script.SetValue("Uninstall", "Drivers", "2");
    script.SetValue("Drivers", "Acme Test Driver", "2");
    ASSERT_TRUE(script.Write(kScript));

    HANDLE held = CreateFileA(installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RemovalLog log;
    EXPECT_TRUE(engine::Remove(kScript, "", log.WindowsName()));
    GetDebugLog().SetFileName("");
    CloseHandle(held);
    DWORD count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> drivers(needed ? needed : 1);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 1, drivers.data(), needed, &needed, &count));
    for (DWORD i = 0; i < count; ++i)
        EXPECT_STRNE(reinterpret_cast<DRIVER_INFO_1A*>(drivers.data())[i].pName, "Acme Test Driver");
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(GetFileAttributesA(installed.c_str()), INVALID_FILE_ATTRIBUTES) << installed;
}

}  // namespace
