// Install, then remove with Uninstall and the engine stand-in: the image as
// it was before the install (apart from the logs and the input script), a
// script that removes one component only, and a file in use that is left for
// the restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "FailingRegistry.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "InstallEngine.h"
#include "IpcHandler.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/winspool/printimage.h"

namespace {

using uninstalltest::UninstallPackage;
using Lines = std::vector<std::string>;

const char kTools[] = "C:\\Program Files\\Acme\\Tools";
const char kDocs[] = "C:\\Program Files\\Acme\\Docs";

// What the package's installer leaves: the components Tools (with Monitor)
// and Docs, the uninstaller, a printer driver with its printer, each item
// entered in the install record.
void InstallProduct() {
    UninstallLog record(2);
    record.SetProductKey(uninstalltest::kProductKey);
    ASSERT_TRUE(record.Open(false, false));
    auto file = [&](const char* component, const std::string& path) {
        imagefiles::Put(path, std::string("content of ") + path);
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, component, path));
    };
    auto folder = [&](const char* component, const std::string& path) {
        imagefiles::MakeFolder(path);
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFolder, component, path));
    };
    auto key = [&](const char* component, const std::string& path) {
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, path.c_str(), "Installed", "1"));
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegKey, component, "HKLM," + path));
    };
    ASSERT_TRUE(record.AddComponent("Tools", "Install", false));
    ASSERT_TRUE(record.AddComponent("Monitor", "Tools", false));
    ASSERT_TRUE(record.AddComponent("Docs", "Install", false));
    ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
    folder("Tools", kTools);
    file("Tools", std::string(kTools) + "\\tool.exe");
    key("Tools", "Software\\Acme\\Tools");
    file("Monitor", std::string(kTools) + "\\monitor.exe");
    folder("Docs", kDocs);
    file("Docs", std::string(kDocs) + "\\manual.txt");
    key("Uninstaller", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme");

    winshim::DriverDescription driver;
    driver.name = "Acme Laser";
    driver.driverFile = "UNIDRV.DLL";
    driver.dataFile = "LASER.GPD";
    driver.configFile = "UNIDRVUI.DLL";
    std::string error;
    ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    winshim::PrinterDescription printer;
    printer.name = "Acme Laser";
    printer.driver = "Acme Laser";
    printer.port = "LPT1:";
    ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
    ASSERT_TRUE(record.Save());
}

// What a removal run leaves by design: its log, its input script, the
// engine's test files and the journal.
Lines WithoutRunTraces(const Lines& differences) {
    Lines kept;
    const std::string temp = "+ file " + UninstallPackage::TempFolder();
    for (const std::string& line : differences) {
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        std::string tempUpper = temp;
        std::transform(tempUpper.begin(), tempUpper.end(), tempUpper.begin(), ::toupper);
        if (upper.rfind(tempUpper, 0) == 0 || upper.find("\\TEMP\\INSTALL.LOG") != std::string::npos) continue;
        kept.push_back(line);
    }
    return kept;
}

class EndToEnd : public ::testing::Test {
protected:
    testsupport::MachineImage image_;
};

TEST_F(EndToEnd, SilentRemovalLeavesTheImageAsBeforeTheInstall) {
    UninstallPackage package(ENGINE);
    ASSERT_TRUE(package.ok());
    // As on every Windows, other programs are listed in Add/Remove Programs.
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
                                       "DisplayName", "Other"));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    InstallProduct();
    ASSERT_FALSE(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()).empty());

    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    EXPECT_EQ(WithoutRunTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())), Lines{});
    EXPECT_FALSE(imagefiles::Exists(UninstallLog::GetRecordPath().GetFullPath())) << "the record goes last";
}

TEST_F(EndToEnd, AScriptRemovesOnlyWhatItChooses) {
    UninstallPackage package(ENGINE);
    InstallProduct();
    const std::string script = std::string(uninstalltest::kProgramFolder) + "\\docs.isf";
    imagefiles::Put(script, "[Uninstall]\r\nDocs=2\r\nTools=1\r\n[Tools]\r\nMonitor=2\r\n");
    EXPECT_EQ(package.Run("/I:docs.isf"), UninstallExitDone);

    EXPECT_FALSE(imagefiles::Exists(std::string(kDocs) + "\\manual.txt"));
    EXPECT_FALSE(imagefiles::Exists(kDocs));
    EXPECT_FALSE(imagefiles::Exists(std::string(kTools) + "\\monitor.exe")) << "a chosen sub-component goes";
    EXPECT_TRUE(imagefiles::Exists(std::string(kTools) + "\\tool.exe"));
    EXPECT_TRUE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Acme\\Tools"));
    EXPECT_EQ(winshim::ListPrinters().size(), 1u) << "printers were not chosen";

    UninstallLog record(2);
    record.SetProductKey(uninstalltest::kProductKey);
    ASSERT_TRUE(record.Open(false, false));
    EXPECT_TRUE(record.IsComponentInstalled("Tools", true));
    EXPECT_FALSE(record.IsComponentInstalled("Monitor", true));
    EXPECT_FALSE(record.IsComponentInstalled("Docs", true));
    EXPECT_TRUE(record.IsComponentInstalled("Uninstaller", true)) << "the uninstaller stays while Tools does";
}

// Top-level components A and "A.B", where A has a part B: each component's
// file goes exactly when the run chooses it, whatever section the dotted
// path of B names.
TEST_F(EndToEnd, AComponentNamedLikeAnothersDottedPathIsChosenApart) {
    const char* const kComponents[] = {"A", "B", "B1", "A.B", "X", "Y"};
    auto fileOf = [](const std::string& component) { return "C:\\Program Files\\Acme\\Parts\\" + component + ".dat"; };
    struct Case {
        const char* what;
        const char* arguments;
        const char* script;  // the "/I:" file, when there is one
        std::vector<std::string> removed;
    } cases[] = {
        {"a silent run", "/S:", nullptr, {"A", "B", "B1", "A.B", "X", "Y"}},
        {"each part in its own component's section", "/I:parts.isf",
         "[Uninstall]\r\nA=1\r\nA.B=1\r\n[A]\r\nB=1\r\n[B]\r\nB1=2\r\n[A.B]\r\nX=2\r\nY=0\r\n", {"B1", "X"}},
        // [A.B] is the section of A.B: what it says of B1 is not read for B.
        {"B's part named in the section of A.B", "/I:parts.isf",
         "[Uninstall]\r\nA=1\r\nA.B=1\r\n[A]\r\nB=1\r\n[A.B]\r\nB1=2\r\nY=2\r\n", {"Y"}},
        {"A.B whole, B kept", "/I:parts.isf", "[Uninstall]\r\nA=0\r\nA.B=2\r\n[A]\r\nB=2\r\n", {"A.B", "X", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::MachineImage image;
        UninstallPackage package(ENGINE);
        ASSERT_TRUE(package.ok());
        {
            UninstallLog record(2);
            record.SetProductKey(uninstalltest::kProductKey);
            ASSERT_TRUE(record.Open(false, false));
            for (const auto& link : std::vector<std::pair<const char*, const char*>>{
                     {"A", "Install"}, {"B", "A"}, {"B1", "B"}, {"A.B", "Install"}, {"X", "A.B"}, {"Y", "A.B"},
                     {"Uninstaller", "Install"}})
                ASSERT_TRUE(record.AddComponent(link.first, link.second, false));
            for (const char* component : kComponents) {
                imagefiles::Put(fileOf(component), component);
                ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, component, fileOf(component)));
            }
            ASSERT_TRUE(record.Save());
        }
        if (c.script) imagefiles::Put(std::string(uninstalltest::kProgramFolder) + "\\parts.isf", c.script);
        EXPECT_EQ(package.Run(c.arguments), UninstallExitDone);
        for (const char* component : kComponents) {
            const bool chosen =
                std::find(c.removed.begin(), c.removed.end(), std::string(component)) != c.removed.end();
            EXPECT_EQ(imagefiles::Exists(fileOf(component)), !chosen) << component;
        }
    }
}

TEST_F(EndToEnd, AFileInUseIsLeftForTheRestart) {
    UninstallPackage package(ENGINE);
    InstallProduct();
    const std::string tool = std::string(kTools) + "\\tool.exe";
    HANDLE held = CreateFileA(tool.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    CloseHandle(held);
    EXPECT_TRUE(imagefiles::Exists(tool)) << "kept while in use";
    EXPECT_FALSE(imagefiles::Exists(std::string(kDocs) + "\\manual.txt"));

    // The file removal enters the file, the folder's removal the folder
    // after it: the file is met again inside the folder, and not entered a
    // second time.
    std::string report;
    winshim::Reboot(report);
    EXPECT_FALSE(imagefiles::Exists(tool)) << report;
    EXPECT_FALSE(imagefiles::Exists(kTools)) << report;
    const std::string step = "pending deletion of " + tool + ":";
    const size_t first = report.find(step);
    EXPECT_NE(first, std::string::npos) << report;
    EXPECT_EQ(report.find(step, first + 1), std::string::npos) << report;
}

bool Logged(const UninstallPackage& package, const std::string& part) {
    for (const std::string& line : package.Log())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// A run stopped after the uninstaller's configuration went, or an install
// stopped before it was copied (product.ini gone, its record and Add/Remove
// Programs entry still there): every later run cannot read its product,
// says so with a failure instead of done, and that only an install again
// finishes it.
TEST_F(EndToEnd, AProductWithoutItsConfigurationIsAFailureNotDone) {
    UninstallPackage package(ENGINE);
    InstallProduct();
    const std::string program = std::string(uninstalltest::kProgramFolder) + "\\Uninstall.exe";
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme",
                                       "UninstallString", "\"" + program + "\""));
    ASSERT_TRUE(DeleteFileA((std::string(uninstalltest::kConfigFolder) + "\\product.ini").c_str()));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed);
        EXPECT_TRUE(Logged(package, "the Add/Remove Programs entry Acme still remain; nothing was removed. The "
                                    "uninstaller is incomplete: install the product again, which completes it, then "
                                    "remove it."));
        EXPECT_FALSE(Logged(package, "Engine::Remove: done."));
        EXPECT_TRUE(imagefiles::Exists(UninstallLog::GetRecordPath().GetFullPath()));
    }
}

// The product there (its product.ini, its Add/Remove Programs entry naming
// this uninstaller) but its install record gone, or listing only another
// product: the run cannot tell what is the product's, so it removes nothing
// (not even the catalogue's printers), fails, and says what remains and
// that the record is missing; every later run the same.
TEST_F(EndToEnd, AProductWithoutItsRecordIsAFailureNotDone) {
    const std::string recordPath = UninstallLog::GetRecordPath().GetFullPath();
    struct Case {
        const char* what;
        const char* otherRecord;  // null: no record file
        const char* said;
    } cases[] = {
        {"no record", nullptr, " is missing, but "},
        {"another product's record", "[Install]\r\nViewer,OTHER=1\r\n\r\n[Viewer_Files,OTHER]\r\nC:\\viewer.exe=1\r\n",
         " does not list the product ACME, but "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::MachineImage image;
        UninstallPackage package(ENGINE);
        ASSERT_TRUE(package.ok());
        InstallProduct();
        const std::string program = std::string(uninstalltest::kProgramFolder) + "\\Uninstall.exe";
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme",
                                           "UninstallString", "\"" + program + "\""));
        ASSERT_TRUE(DeleteFileA(recordPath.c_str()));
        if (c.otherRecord) imagefiles::Put(recordPath, c.otherRecord);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed);
            EXPECT_TRUE(Logged(package, "Engine::Remove: the install record " + recordPath + c.said +
                                            uninstalltest::kConfigFolder +
                                            "\\product.ini and the Add/Remove Programs entry Acme still remain; "
                                            "nothing was removed"));
            EXPECT_FALSE(Logged(package, "Engine::Remove: done."));
            EXPECT_EQ(WithoutRunTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())), Lines{});
        }
        EXPECT_EQ(winshim::ListPrinters().size(), 1u) << "nothing was removed";
    }
}

// The registry store failing (a full disk) during a whole removal: the run
// fails with exit 3, the record still lists what stayed (the components
// whose keys stayed, the uninstaller), and a run with the store working again
// finishes the removal.
TEST_F(EndToEnd, FailingRegistryWritesFailTheRunAndTheNextRunFinishesIt) {
    UninstallPackage package(ENGINE);
    ASSERT_TRUE(package.ok());
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    InstallProduct();
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed);
    }
    EXPECT_TRUE(Logged(package, "GenericComponent::Uninstall: Tools stays; not removed:"));
    EXPECT_TRUE(Logged(package, "\tHKLM,Software\\Acme\\Tools"));
    EXPECT_FALSE(Logged(package, "Engine::Remove: done."));
    UninstallLog record(2);
    record.SetProductKey(uninstalltest::kProductKey);
    ASSERT_TRUE(record.Open(false, false));
    EXPECT_TRUE(record.IsComponentInstalled("Tools", true));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegKey, "Tools", "HKLM,Software\\Acme\\Tools"));
    EXPECT_TRUE(record.IsComponentInstalled("Uninstaller", true));
    EXPECT_FALSE(record.IsComponentInstalled("Docs", true)) << "what could go went";
    EXPECT_TRUE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Acme\\Tools"));

    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    EXPECT_EQ(WithoutRunTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())), Lines{});
}

TEST_F(EndToEnd, TheEngineReportsOverTheChannelWhenSomeoneListens) {
    UninstallPackage package(ENGINE);
    InstallProduct();
    uninstalltest::ProgressOwner owner;
    ASSERT_TRUE(owner.Init(0));
    // The driver is chosen but its printer is not: the driver cannot go.
    const std::string script = std::string(uninstalltest::kProgramFolder) + "\\driver.isf";
    imagefiles::Put(script, "[Uninstall]\r\nDrivers=2\r\nDocs=2\r\n[Drivers]\r\nAcme Laser=2\r\n");
    EXPECT_EQ(package.Run("/I:driver.isf"), UninstallExitRemovalFailed);

    const std::vector<uninstalltest::ProgressOwner::Message> messages = owner.Received();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].type, 0) << "the range comes first";
    EXPECT_EQ(messages[0].value, 3) << "one driver, one component, the uninstaller";
    int steps = 0, boxes = 0;
    std::vector<std::string> statuses;
    for (const uninstalltest::ProgressOwner::Message& m : messages) {
        if (m.type == 2) steps += m.value;
        if (m.type == 3) statuses.push_back(m.text);
        if (m.type == 4) {
            ++boxes;
            EXPECT_EQ(m.text.substr(0, m.text.find('\n')), "Uninstall error");
            EXPECT_NE(m.text.find("Acme Laser"), std::string::npos) << m.text;
        }
    }
    EXPECT_GE(steps, 3);
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "%Uninstall.RemovingDriver% Acme Laser"), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "%Uninstall.RemovingComponent% Docs"), statuses.end());
    const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
    EXPECT_TRUE(std::any_of(drivers.begin(), drivers.end(),
                            [](const winshim::DriverDescription& d) { return d.name == "Acme Laser"; }))
        << "the driver stays with its printer";
    EXPECT_FALSE(imagefiles::Exists(std::string(kDocs) + "\\manual.txt")) << "the rest went on";

    // The channel's objects are for this user of the image only.
    for (const auto& entry : std::filesystem::directory_iterator(winshim::ImageRoot() + "/run/objects")) {
        struct stat info {};
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 077, 0u) << entry.path();
    }
    struct stat folder {};
    ASSERT_EQ(stat((winshim::ImageRoot() + "/run").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 077, 0u);
}

TEST_F(EndToEnd, TheEngineValidatesInputScripts) {
    UninstallPackage package(ENGINE);
    const std::string folder = uninstalltest::kProgramFolder;
    imagefiles::Put(folder + "\\good.isf", "[Uninstall]\r\nDocs=2\r\n");
    imagefiles::Put(folder + "\\other.ini", "[Settings]\r\nA=1\r\n");
    InstallEngine engine{PathObject(folder + "\\engine.dll")};
    ASSERT_TRUE(engine.IsLoaded());
    EXPECT_TRUE(engine.ValidateScript(folder + "\\good.isf"));
    EXPECT_FALSE(engine.ValidateScript(folder + "\\other.ini"));
    EXPECT_FALSE(engine.ValidateScript(folder + "\\missing.isf"));
    EXPECT_FALSE(engine.GetRebootAlert()) << "nothing was left for a restart";
}

}  // namespace

namespace {

const char kSpoolerKey[] = "SYSTEM\\CurrentControlSet\\Services\\Spooler";

// The print spooler stopped when the removal starts, its start value as
// given (SERVICE_DISABLED: it cannot be started).
void StopTheSpooler(const testutil::RawValue& start) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    ASSERT_NE(spooler, nullptr);
    SERVICE_STATUS status;
    if (QueryServiceStatus(spooler, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
    }
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSpoolerKey, "Start", start.type, start.bytes));
}

class SpoolerStopped : public ::testing::TestWithParam<const char*> {
protected:
    testsupport::MachineImage image_{GetParam()};
};

// Without the spooler's answer nothing tells which printers and drivers are
// the product's: a spooler that cannot be started fails the run, naming it,
// and nothing goes (the record and the uninstaller stay with the printer and
// its driver); once it can be started, the run starts it and removes all.
TEST_P(SpoolerStopped, ASilentRemovalStartsTheSpoolerOrFailsNamingItAndKeepsTheProduct) {
    UninstallPackage package(ENGINE);
    ASSERT_TRUE(package.ok());
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    InstallProduct();
    const testutil::RawValue start = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSpoolerKey, "Start");
    ASSERT_TRUE(start.found);
    testutil::RawValue disabled = start;
    const DWORD never = SERVICE_DISABLED;
    disabled.bytes.assign(reinterpret_cast<const char*>(&never), sizeof never);
    ASSERT_NO_FATAL_FAILURE(StopTheSpooler(disabled));

    EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed);
    EXPECT_TRUE(Logged(package, "UninstallApp::ReadInstalledPrinters: the print spooler does not list the printers "
                                "and printer drivers (error 1722)"));
    EXPECT_NE(GetFileAttributesA(UninstallLog::GetRecordPath().GetFullPath().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(imagefiles::Exists(std::string(kTools) + "\\tool.exe"));
    EXPECT_TRUE(testutil::KeyPresent(HKEY_LOCAL_MACHINE,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme"));

    ASSERT_NO_FATAL_FAILURE(StopTheSpooler(start));
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    EXPECT_TRUE(Logged(package, "UninstallApp::ReadInstalledPrinters: the print spooler does not answer (error "
                                "1722); it is started."));
    EXPECT_EQ(winshim::ListPrinters().size(), 0u);
    EXPECT_EQ(WithoutRunTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Systems, SpoolerStopped, ::testing::Values("XP", "VISTA64"));

}  // namespace
