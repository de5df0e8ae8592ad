#include <gtest/gtest.h>

#include <memory>

#include "ComponentFixture.h"
#include "DriversIni.h"
#include "FailingRegistry.h"
#include "FileAction.h"
#include "HasDriverList.h"
#include "PrinterComponent.h"
#include "Registry.h"
#include "RegistryAction.h"
#include "RegistryTestUtil.h"
#include "RemovalHolds.h"
#include "ServiceState.h"
#include "UninstallerComponent.h"
#include "win32.h"
#include "winshim/setupapi/devices.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using componenttest::ScriptedAction;
using componenttest::Texts;

const char kArpKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ACME";

class UninstallerTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        configtest::LoadTexts("en", "ARP_Name=Acme Laser Software\n");
    }
    static std::unique_ptr<UninstallerComponent> Uninstaller() {
        return std::make_unique<UninstallerComponent>("Uninstaller", "", "", "", false, std::vector<CStdString>(),
                                                      std::vector<CStdString>(), std::vector<CStdString>(),
                                                      std::vector<CStdString>(), std::vector<CStdString>());
    }
    // The uninstaller with its program among its files.
    std::unique_ptr<UninstallerComponent> WithProgram() {
        imagefiles::Put("C:\\pkg\\Uninstall.exe", "MZ");
        auto uninstaller = Uninstaller();
        uninstaller->actions.Add(
            new FileAction({"COPY", "C:\\pkg\\Uninstall.exe", "C:\\Program Files\\Acme Laser\\Uninstall.exe"}));
        return uninstaller;
    }
    static CStdString ArpValue(const char* name) { return Registry().ReadString("HKLM", kArpKey, name); }
    static void AddScannerDevice() {
        configtest::PutIni("C:\\pkg\\Drivers.ini", "[Scanners]\nS1=USB\\VID_0A5F&PID_5001\n");
        ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
        winshim::DeviceSpec device;
        device.instanceId = "USB\\VID_0A5F&PID_5001\\1";
        device.hardwareIds = {"USB\\VID_0A5F&PID_5001"};
        device.className = "Image";
        device.classGuid = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
        std::string error;
        ASSERT_TRUE(winshim::AddDevice(device, error)) << error;
    }
    Texts journal;
};

TEST_F(UninstallerTest, AddRemoveProgramsEntry) {
    PutProductIni(
        "[ARP_INFORMATION]\nPublisher=Acme\nDisplayName=%ARP_Name%\nHelpLink=\nURLInfoAbout=http://acme.example\n"
        "displayVersion=2.1\n");
    auto uninstaller = WithProgram();
    ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
    EXPECT_TRUE(uninstaller->Install());

    // The command line is quoted (the path has blanks); the icon is a path.
    EXPECT_EQ(ArpValue("UninstallString"), "\"C:\\Program Files\\Acme Laser\\Uninstall.exe\"");
    EXPECT_EQ(ArpValue("DisplayIcon"), "C:\\Program Files\\Acme Laser\\Uninstall.exe");
    EXPECT_EQ(ArpValue("DisplayName"), "Acme Laser Software");
    EXPECT_EQ(ArpValue("Publisher"), "Acme");
    EXPECT_FALSE(Registry().ValueExists("HKLM", kArpKey, "HelpLink"));

    // The entry's values in this order: the two of the program, then the
    // pairs in byte order of their names (lower case after upper case).
    const std::vector<Action*>& actions = uninstaller->actions.GetActions();
    struct Value {
        const char* name;
        const char* data;
    } expected[] = {{"UninstallString", "\"C:\\Program Files\\Acme Laser\\Uninstall.exe\""},
                    {"DisplayIcon", "C:\\Program Files\\Acme Laser\\Uninstall.exe"},
                    {"DisplayName", "Acme Laser Software"},
                    {"Publisher", "Acme"},
                    {"URLInfoAbout", "http://acme.example"},
                    {"displayVersion", "2.1"}};
    ASSERT_EQ(actions.size(), 1 + sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        SCOPED_TRACE(expected[i].name);
        RegistryAction want({"ADD", "HKLM", kArpKey, expected[i].name, "STR", expected[i].data});
        EXPECT_TRUE(want.IsEqual(actions[i + 1]));
    }
    // The values are recorded under the uninstaller, so its removal takes them.
    EXPECT_TRUE(Record().HasItem(UninstallLog::ItemRegValue, "Uninstaller",
                                 CStdString("HKLM,") + kArpKey + ",UninstallString"));
}

TEST_F(UninstallerTest, NoEntryWithoutItsFacts) {
    struct Case {
        const char* productIni;  // "-": no product.ini at all
        bool program;
        const char* logLine;
    } cases[] = {
        {"-", true, "UninstallerComponent::addToRemovePrograms: Could not get info from Product.ini!"},
        {"[ARP_INFORMATION]\nDisplayName=\nPublisher=Acme\n", true,
         "UninstallerComponent::addToRemovePrograms: no display name found!"},
        {"[ARP_INFORMATION]\nDisplayName=Acme\n", false,
         "UninstallerComponent::addToAddRemovePrograms: no uninstaller EXE found!"},
    };
    ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        if (std::string(c.productIni) != "-") PutProductIni(c.productIni);
        auto uninstaller = c.program ? WithProgram() : Uninstaller();
        const size_t before = uninstaller->actions.GetActions().size();
        uninstaller->addToRemovePrograms();
        EXPECT_EQ(uninstaller->actions.GetActions().size(), before);
        EXPECT_TRUE(Logged(c.logLine));
    }
    // Without any component of the product in the record nothing is done at all.
    ASSERT_TRUE(Record().RemoveComponent("Uninstaller", false));
    PutProductIni("[ARP_INFORMATION]\nDisplayName=Acme\n");
    auto uninstaller = WithProgram();
    EXPECT_TRUE(uninstaller->Install());
    EXPECT_EQ(uninstaller->actions.GetState(), NotStarted);
    EXPECT_EQ(uninstaller->actions.GetActions().size(), 1u);
}

TEST_F(UninstallerTest, StaysUntilTheLastComponentAndScannerAreGone) {
    auto uninstaller = Uninstaller();
    uninstaller->uninstallActions.Add(new ScriptedAction(&journal, "-Uninstaller"));
    ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
    ASSERT_TRUE(Record().AddComponent("Driver", "Install", false));
    EXPECT_TRUE(uninstaller->Uninstall());
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Record().IsComponentInstalled("Uninstaller", true));

    ASSERT_TRUE(Record().RemoveComponent("Driver", false));
    AddScannerDevice();
    EXPECT_TRUE(uninstaller->Uninstall());
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(Record().GetDeleteOnSave());

    DriversIni::GetCatalogue().Clear();  // no scanner is known any more
    EXPECT_TRUE(uninstaller->Uninstall());
    EXPECT_EQ(journal, (Texts{"-Uninstaller"}));
    EXPECT_FALSE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_TRUE(Record().GetDeleteOnSave());
}

TEST_F(UninstallerTest, AnotherProductKeepsTheRecordFile) {
    auto uninstaller = Uninstaller();
    ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
    Record().SetProductKey("OTHER");
    ASSERT_TRUE(Record().AddComponent("Tool", "Install", false));
    Record().SetProductKey(componenttest::kProduct);
    EXPECT_TRUE(uninstaller->Uninstall());
    EXPECT_FALSE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_FALSE(Record().GetDeleteOnSave());
}

TEST_F(UninstallerTest, FailedRemovalIsReported) {
    auto uninstaller = Uninstaller();
    uninstaller->uninstallActions.Add(new ScriptedAction(&journal, "-Uninstaller", false));
    ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
    EXPECT_FALSE(uninstaller->Uninstall());
    EXPECT_TRUE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_FALSE(Record().GetDeleteOnSave());
}

// The uninstaller installed as a package installs it: its program in its
// own folder, its configuration beside that, its Add/Remove Programs entry,
// and a file and a value of its own elsewhere.
class UninstallerLastTest : public UninstallerTest {
protected:
    void SetUp() override {
        UninstallerTest::SetUp();
        PutProductIni();
        ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
        for (const char* file : {kProgram, kConfig, kReadme}) {
            imagefiles::Put(file, "x");
            ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Uninstaller", file));
        }
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, kArpKey, "DisplayName", "Acme"));
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Uninstall", "Path", "C:\\Acme"));
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemRegValue, "Uninstaller", kArpValue));
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemRegValue, "Uninstaller", kOwnValue));
    }
    // What a rerun needs is all there and listed.
    void ExpectRunnableAgain() {
        for (const char* file : {kProgram, kConfig}) {
            EXPECT_TRUE(imagefiles::Exists(file)) << file;
            EXPECT_TRUE(Record().HasItem(UninstallLog::ItemFile, "Uninstaller", file)) << file;
        }
        EXPECT_TRUE(Registry().ValueExists("HKLM", kArpKey, "DisplayName"));
        EXPECT_TRUE(Record().HasItem(UninstallLog::ItemRegValue, "Uninstaller", kArpValue));
        EXPECT_TRUE(Record().IsComponentInstalled("Uninstaller", true));
        EXPECT_FALSE(Record().GetDeleteOnSave());
    }
    static constexpr const char* kProgram = "C:\\Acme\\Uninstall\\GUI\\Uninstall.exe";
    static constexpr const char* kConfig = "C:\\Acme\\Uninstall\\Config\\product.ini";
    static constexpr const char* kReadme = "C:\\Acme\\readme.txt";
    static constexpr const char* kArpValue =
        "HKLM,SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ACME,DisplayName";
    static constexpr const char* kOwnValue = "HKLM,Software\\Acme\\Uninstall,Path";
    winshim::testing::ScopedProgramWindowsPath program_{kProgram};
};

// Its product file waits for the restart, so that a run stopped anywhere
// after it was dealt with still finds its product; the rest goes at once.
TEST_F(UninstallerLastTest, WhatItNeedsToRunAgainGoesLast) {
    EXPECT_TRUE(Uninstaller()->Uninstall());
    for (const char* file : {kProgram, kReadme}) EXPECT_FALSE(imagefiles::Exists(file)) << file;
    EXPECT_TRUE(imagefiles::Exists(kConfig));
    EXPECT_FALSE(Registry().KeyExists("HKLM", kArpKey));
    EXPECT_FALSE(Registry().KeyExists("HKLM", "Software\\Acme"));
    EXPECT_FALSE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_TRUE(Record().GetDeleteOnSave());
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(imagefiles::Exists(kConfig)) << report;
}

// A run stopped before the record file went leaves the record as saved
// before the last pass (the uninstaller with its last items) and its product
// file: run again before the restart, it finishes the removal, and what
// waits for the restart is not entered again.
TEST_F(UninstallerLastTest, ARunStoppedInTheLastPassIsFinishedByTheNextRun) {
    EXPECT_TRUE(Uninstaller()->Uninstall());
    const testutil::RawValue pending = testutil::GetRawValue(
        HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations");
    ASSERT_TRUE(pending.found);
    // Stopped before the record went: the record on disk lists the last
    // items still, and the product file is there.
    ASSERT_TRUE(Record().Open(false, false));
    EXPECT_TRUE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_TRUE(Record().HasItem(UninstallLog::ItemFile, "Uninstaller", kConfig));
    EXPECT_TRUE(imagefiles::Exists(kConfig));
    Record().SetDeleteOnSave(false);
    EXPECT_TRUE(Uninstaller()->Uninstall());
    EXPECT_FALSE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                    "PendingFileRenameOperations")
                  .bytes,
              pending.bytes);
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    for (const char* file : {kProgram, kConfig, kReadme}) EXPECT_FALSE(imagefiles::Exists(file)) << file;
}

// A value of its own that cannot be deleted (the registry store failing):
// the uninstaller stays whole, listed with it, to be run again.
TEST_F(UninstallerLastTest, AnItemThatStaysKeepsTheUninstallerWhole) {
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(Uninstaller()->Uninstall());
    }
    EXPECT_FALSE(imagefiles::Exists(kReadme));
    EXPECT_TRUE(Record().HasItem(UninstallLog::ItemRegValue, "Uninstaller", kOwnValue));
    ExpectRunnableAgain();
}

// A service that its lines stopped and that cannot run again keeps the
// uninstaller whole, before anything of it waits for the restart; once it
// can run, the run again starts it and goes on.
TEST_F(UninstallerLastTest, AServiceItsLinesStoppedThatCannotRunAgainKeepsTheUninstallerWhole) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceA(manager, "VendorSvc", "VendorSvc", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DISABLED, SERVICE_ERROR_NORMAL, "C:\\svc.exe", nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    {
        RemovalHolds::Lines lines("Uninstaller");
        ASSERT_TRUE(RemovalHolds::NoteStopped("VendorSvc"));
    }
    EXPECT_FALSE(Uninstaller()->Uninstall());
    EXPECT_TRUE(imagefiles::Exists(kReadme));
    EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                       "PendingFileRenameOperations")
                     .found);
    ExpectRunnableAgain();

    ASSERT_TRUE(testutil::SetDwordValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VendorSvc", "Start",
                                        SERVICE_DEMAND_START));
    EXPECT_TRUE(Uninstaller()->Uninstall());
    EXPECT_EQ(testsupport::ServiceStateOf("VendorSvc"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(Record().IsComponentInstalled("Uninstaller", true));
}

// The record on disk must list only what is left before that goes: when it
// cannot be saved, what the uninstaller needs stays.
TEST_F(UninstallerLastTest, ARecordThatCannotBeSavedKeepsWhatItNeeds) {
    const CStdString record = UninstallLog::GetRecordPath().GetFullPath();
    ASSERT_TRUE(CreateDirectoryA(record.c_str(), nullptr));
    EXPECT_FALSE(Uninstaller()->Uninstall());
    EXPECT_TRUE(Logged("UninstallerComponent::RemoveItems: the install record could not be saved"));
    EXPECT_FALSE(imagefiles::Exists(kReadme));
    ExpectRunnableAgain();
    ASSERT_TRUE(RemoveDirectoryA(record.c_str()));
}

// The other product's uninstaller items.
namespace other {
constexpr char kProgram[] = "C:\\Other\\Uninstall\\GUI\\Uninstall.exe";
constexpr char kProductFile[] = "C:\\Other\\Uninstall\\config\\product.ini";
constexpr char kFolder[] = "C:\\Other\\Uninstall";
// Not one of its items.
constexpr char kOthersFile[] = "C:\\Other\\Uninstall\\settings.ini";
constexpr char kArp[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OTHER";
constexpr char kValue[] = "HKLM,SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OTHER,DisplayName";
}  // namespace other

// Two products in one record: this one (a tool of its own and a shared
// component) and another that lists a printer driver of this one's too and
// whose removal's last pass left only its uninstaller listed, or whose
// removal of parts left a group that lists nothing. Whether the other's
// uninstaller is gone is told by what of its items is still there.
struct GoneCase {
    const char* name;
    std::vector<const char*> there;  // the other's items still there
    const char* more;                // a component of the other besides its uninstaller (shared: "Shared")
    bool takenOut;                   // the other product leaves the record
    bool stuck;                      // its uninstaller cannot run while items stay
    bool waiting = false;            // what is there waits for the restart to delete it
    const char* part = nullptr;      // a part of the other below more
    const char* listing = nullptr;   // the one of more and part that lists a file (not there)
    bool port = false;               // listing lists a port instead
    bool unreadable = false;         // the key of its value cannot be read
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class GoneProducts : public UninstallerTest, public ::testing::WithParamInterface<GoneCase> {
protected:
    void SetUp() override {
        UninstallerTest::SetUp();
        PutProductIni();
        ASSERT_TRUE(Record().AddComponent("Tool", "Install", false));
        ASSERT_TRUE(Record().AddComponent("Shared", "Install", true));
        {
            ProductKey other("OTHER");
            ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
            ASSERT_TRUE(Record().SetSpecial("DriverListNew", "Kappa Laser", "1"));
            ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Uninstaller", other::kProgram));
            ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Uninstaller", other::kProductFile));
            ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFolder, "Uninstaller", other::kFolder));
            ASSERT_TRUE(Record().AddItem(UninstallLog::ItemRegValue, "Uninstaller", other::kValue));
            if (const char* more = GetParam().more) {
                ASSERT_TRUE(Record().AddComponent(more, "Install", std::string(more) == "Shared"));
            }
            if (const char* part = GetParam().part) {
                ASSERT_TRUE(Record().AddComponent(part, GetParam().more, false));
            }
            if (const char* listing = GetParam().listing) {
                ASSERT_TRUE(GetParam().port
                                ? Record().AddItem(UninstallLog::ItemPort, listing, "IP_Other")
                                : Record().AddItem(UninstallLog::ItemFile, listing, "C:\\Other\\Viewer\\VIEWER.EXE"));
            }
        }
        for (const char* item : GetParam().there) {
            if (std::string(item) == other::kValue) {
                ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, other::kArp, "DisplayName", "Other"));
            } else if (std::string(item) == other::kFolder) {
                CreateDirectoryA("C:\\Other", nullptr);
                ASSERT_TRUE(CreateDirectoryA(other::kFolder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
            } else {
                imagefiles::Put(item, "x");
            }
        }
        if (GetParam().waiting) {
            for (const char* item : GetParam().there) {
                ASSERT_TRUE(MoveFileExA(item, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) << item;
            }
        }
    }
    // The record's questions asked as another product's for the object's life.
    class ProductKey {
    public:
        explicit ProductKey(const char* key) { Record().SetProductKey(key); }
        ~ProductKey() { Record().SetProductKey(componenttest::kProduct); }
    };
};

TEST_P(GoneProducts, AnotherProductWhoseUninstallerWentLeavesTheRecord) {
    const GoneCase& c = GetParam();
    std::vector<CStdString> stuck;
    {
        std::unique_ptr<winshim::testing::ScopedFailingRegistryReads> failing;
        if (c.unreadable) {
            failing.reset(new winshim::testing::ScopedFailingRegistryReads(
                (std::string("HKLM\\") + other::kArp).c_str(), 0, false));
            ASSERT_TRUE(failing->armed());
        }
        UninstallerComponent::TakeOutGoneProducts(Record(), stuck);
    }
    EXPECT_EQ(Record().GetProductKey(), componenttest::kProduct);
    EXPECT_EQ(Record().IsProductInstalled("OTHER"), !c.takenOut);
    EXPECT_EQ(stuck, c.stuck ? std::vector<CStdString>{"OTHER"} : std::vector<CStdString>{});
    // The driver that the other lists too stays with it while it is listed,
    // and is this product's alone once it is not.
    EXPECT_EQ(DriversOfOtherProducts(Record()).count("kappa laser"), c.takenOut ? 0u : 1u);
    EXPECT_EQ(Record().GetSection("DriverListNew_Special,OTHER") != nullptr, !c.takenOut);
    EXPECT_EQ(Record().GetSection("Uninstaller_Files,OTHER") != nullptr, !c.takenOut);
    // Its groups leave with it, their sections too.
    if (c.more && std::string(c.more) != "Shared") {
        EXPECT_EQ(Record().GetSection(std::string(c.more) + ",OTHER") != nullptr, !c.takenOut && c.part);
        EXPECT_EQ(Logged(std::string("\tits group ") + c.more + ", which lists nothing, leaves with it"),
                  c.takenOut);
    }
    // This product's own entries stay as they are.
    EXPECT_TRUE(Record().IsComponentInstalled("Tool", true));
    EXPECT_TRUE(Record().IsComponentInstalled("Shared", true));
    EXPECT_EQ(Logged("UninstallerComponent::TakeOutGoneProducts: the product OTHER lists nothing but its uninstaller, "
                     "none of whose items"),
              c.takenOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoneProducts,
    ::testing::Values(
        // The restart after the one write of its last pass took what was left.
        GoneCase{"NothingOfItThere", {}, nullptr, true, false},
        // Stopped before that write: its program and product file wait for a
        // run again.
        GoneCase{"ItsProgramThere", {other::kProgram, other::kProductFile}, nullptr, false, false},
        GoneCase{"ItsProductFileThere", {other::kProductFile}, nullptr, false, false},
        // A folder that holds another's file stays for that, as a removal
        // leaves it.
        // Stopped between that write and the restart: what is left of it goes
        // at the restart, whoever runs meanwhile.
        GoneCase{"ItsProgramWaitsForTheRestart", {other::kProgram, other::kProductFile, other::kFolder}, nullptr,
                 true, false, true},
        GoneCase{"ItsFolderHoldingAnothersFile", {other::kFolder, other::kOthersFile}, nullptr, true, false},
        // Nothing can run its removal any more, and its entry stays.
        GoneCase{"AValueStaysWithoutItsProductFile", {other::kValue}, nullptr, false, true},
        // One whose key cannot be read may be there: it is not taken for gone.
        GoneCase{"AValueThatCannotBeReadStaysWithoutItsProductFile", {other::kValue}, nullptr, false, true, false,
                 nullptr, nullptr, false, true},
        GoneCase{"AnEmptyFolderStaysWithoutItsProductFile", {other::kFolder}, nullptr, false, true},
        // Only the last pass leaves the uninstaller alone in the record.
        GoneCase{"AnotherComponentOfItListsAFile", {}, "Scan", false, false, false, nullptr, "Scan"},
        GoneCase{"ASharedComponentListsIt", {}, "Shared", false, false},
        // A removal of parts took every part of a group, which stays listed
        // and lists nothing: no part.
        GoneCase{"AGroupEmptied", {}, "Tools", true, false},
        GoneCase{"AGroupEmptiedAtTwoLevels", {}, "Tools", true, false, false, "Viewer"},
        GoneCase{"AGroupEmptiedAndItsProgramThere", {other::kProgram, other::kProductFile}, "Tools", false, false},
        GoneCase{"AGroupEmptiedAndAValueWithoutItsProductFile", {other::kValue}, "Tools", false, true},
        // A group with a part that lists something is no empty one.
        GoneCase{"AGroupWhosePartListsAFile", {}, "Tools", false, false, false, "Viewer", "Viewer"},
        GoneCase{"AGroupWhosePartListsAPort", {}, "Tools", false, false, false, "Viewer", "Viewer", true}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// The product whose removal runs is not judged: its own removal takes its
// uninstaller out of the record.
TEST_F(UninstallerTest, ItsOwnProductIsNotJudged) {
    ASSERT_TRUE(Record().AddComponent("Uninstaller", "Install", false));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Uninstaller", "C:\\Acme\\Uninstall\\config\\product.ini"));
    std::vector<CStdString> stuck;
    UninstallerComponent::TakeOutGoneProducts(Record(), stuck);
    EXPECT_TRUE(Record().IsComponentInstalled("Uninstaller", true));
    EXPECT_TRUE(stuck.empty());
}

TEST_F(UninstallerTest, PrintQueues) {
    std::string error;
    winshim::DriverDescription driver;
    driver.name = "Acme Laser";
    driver.driverFile = "acmedrv.dll";
    driver.dataFile = "acmedrv.ppd";
    driver.configFile = "acmeui.dll";
    ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    for (const char* name : {"Idle", "Busy"}) {
        winshim::PrinterDescription printer;
        printer.name = name;
        printer.driver = driver.name;
        printer.port = "LPT1:";
        ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    }
    ASSERT_NE(winshim::testing::AddPrintJob("Busy", "report.txt", JOB_STATUS_PRINTING), 0u);
    struct Case {
        const char* printer;
        bool empty;
        bool notChecked;  // the log says that the queue was not looked at
    } cases[] = {{"Idle", true, false}, {"Busy", false, false}, {"busy", false, false}, {"Nowhere", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const size_t before = log->Lines().size();
        EXPECT_EQ(PrinterComponent::IsQueueEmpty(c.printer), c.empty);
        const Texts lines = log->Lines();
        const Texts added(lines.begin() + before, lines.end());
        if (std::string(c.printer) == "Nowhere")
            EXPECT_EQ(added, (Texts{"PrinterComponent::IsQueueEmpty: OpenPrinter returned 1801"}));
        else
            EXPECT_EQ(added, Texts{});
    }

    // A stopped spooler leaves every queue unknown: counted as empty, and said so.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    const size_t before = log->Lines().size();
    EXPECT_TRUE(PrinterComponent::IsQueueEmpty("Busy"));
    const Texts lines = log->Lines();
    EXPECT_EQ(Texts(lines.begin() + before, lines.end()),
              (Texts{"PrinterComponent::IsQueueEmpty: OpenPrinter returned 1722",
                     "\tThe print queue of Busy was not checked."}));
}

}  // namespace
