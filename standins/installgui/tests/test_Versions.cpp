// One product over its versions: the tests' own package (data/zeta, its
// driver's DriverVer 1.0.0.0) and its version 2 (data/zeta2 laid over it:
// DriverVer 2.0.0.0, a new main DLL and one driver file more), each on a
// medium of its own, installed over each other by the installer stand-in
// and removed by the installed uninstaller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Environment.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "SystemPath.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "ZetaPackage.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char kVersion1[] = "C:\\ZetaCD1";
const char kVersion2[] = "C:\\ZetaCD2";
const char kVersion3[] = "C:\\ZetaCD3";
const char kOwnFolder[] = "C:\\Program Files\\Zeta\\PageJet 9";
const char kPrinter[] = "Zeta PageJet 9";
const char kDriver[] = "Zeta PageJet 9 PS";

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Installer(const std::string& media) { return media + "\\install\\GUI\\InstallGui.exe"; }

std::string Uninstaller() { return std::string(kOwnFolder) + "\\Uninstall\\GUI\\Uninstall.exe"; }

using zeta::ChangesSince;
using zeta::FindDriver;
using zeta::LogHas;
using zeta::ProductLog;
using zeta::Replace;

// The driver's version as the spooler reports it at level 6; 0 when the
// driver is not there.
uint64_t DriverVersion(const std::string& name) {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 6, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !EnumPrinterDriversA(nullptr, nullptr, 6, buffer.data(), needed, &needed, &count)) return 0;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_6A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (drivers[i].pName && name == drivers[i].pName) return drivers[i].dwlDriverVersion;
    return 0;
}

uint64_t VersionNumber(uint64_t major, uint64_t minor) { return (major << 48) | (minor << 32); }

std::string DriverFolder() { return SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir(); }

class ProductVersions : public ::testing::Test {
protected:
    void SetUp() override {
        // Each version's files carry the time of its build, version 2 a
        // month after version 1; the INF files carry their versions in
        // DriverVer alone and were written on the same day, so that the
        // install's version check takes either INF over the other.
        std::error_code ec;
        const auto built = fs::last_write_time(std::string(ZETA_PACKAGE_DIR) + "/Drivers/NT/ZETAPJ9.INF", ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_NO_FATAL_FAILURE(PutMedia(kVersion1, nullptr, built - std::chrono::hours(24 * 30), built));
        ASSERT_NO_FATAL_FAILURE(PutMedia(kVersion2, ZETA2_PACKAGE_DIR, built, built));
        built_ = built;
    }

    // Version 3: version 2 with one part more, Tools.Agent (zeta::kAgentPart),
    // a status agent: a service and a network port that its lines make and
    // only the record lists for the removal; no part of the earlier
    // versions knows them.
    void PutVersion3() const {
        ASSERT_NO_FATAL_FAILURE(PutMedia(kVersion3, ZETA2_PACKAGE_DIR, built_ + std::chrono::hours(24 * 30), built_));
        const std::string config = std::string(kVersion3) + "\\install\\config\\";
        const std::string map = imagefiles::Get(config + "install.map");
        const size_t at = map.find("Uninstaller=");
        ASSERT_NE(at, std::string::npos);
        imagefiles::Put(config + "install.map", map.substr(0, at) + "Tools.Agent=agent.cif\r\n" + map.substr(at));
        imagefiles::Put(config + "agent.cif", zeta::kAgentPart);
    }

    // The package (with the later version's files laid over it) on the
    // medium, with the built installer, uninstaller and engine.
    static void PutMedia(const std::string& media, const char* overlay, fs::file_time_type filesTime,
                         fs::file_time_type infTime) {
        const std::string host = imagefiles::HostPath(media);
        fs::copy(ZETA_PACKAGE_DIR, host, fs::copy_options::recursive);
        if (overlay) fs::copy(overlay, host, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(host)) {
            if (!entry.is_regular_file()) continue;
            const bool inf = entry.path().extension() == ".INF";
            fs::last_write_time(entry.path(), inf ? infTime : filesTime);
        }
        ASSERT_TRUE(uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, Installer(media)));
        ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_PROGRAM, media + "\\install\\GUI\\Uninstall.exe"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(ENGINE, media + "\\install\\GUI\\engine.dll"));
    }

    static int Install(const std::string& media) {
        return uninstalltest::RunProcess(Quoted(Installer(media)) + " /L:en");
    }

    testsupport::MachineImage image_;
    fs::file_time_type built_;
};

// Version 1 installed over version 2, as users go back when a newer driver
// misbehaves: the product's files keep their newer versions, and so does
// the printer driver, whose DriverVer ranks above version 1's; the install
// says so and ends with 0. The removal and the restart leave the image as
// before version 2 came, version 2's driver files included.
TEST_F(ProductVersions, AnOlderVersionOverANewerKeepsTheNewerDriverAndItsRemovalLeavesNothing) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    winshim::DriverDescription newer;
    ASSERT_TRUE(FindDriver(kDriver, newer));
    EXPECT_EQ(newer.dependentFiles, Lines{"ZETAFLT.DLL"});
    EXPECT_EQ(DriverVersion(kDriver), VersionNumber(2, 0));

    ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas("PrinterInf::Install: the driver Zeta PageJet 9 PS installed (DriverVer 06/30/2006, 2.0.0.0) "
                       "ranks above the one of"))
        << testing::PrintToString(ProductLog());
    winshim::DriverDescription kept;
    ASSERT_TRUE(FindDriver(kDriver, kept));
    EXPECT_EQ(kept.dependentFiles, newer.dependentFiles);
    EXPECT_EQ(DriverVersion(kDriver), VersionNumber(2, 0));
    EXPECT_EQ(imagefiles::Get(DriverFolder() + "\\ZETAPS.DLL"), "stand-in of Drivers/NT/ZETAPS.DLL, version 2\r\n");
    EXPECT_EQ(imagefiles::Get(std::string(kOwnFolder) + "\\Driver\\ZETAPS.DLL"),
              "stand-in of Drivers/NT/ZETAPS.DLL, version 2\r\n")
        << "the version check keeps the product's newer file";
    const std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].driver, kDriver);

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The other way, version 2 over version 1, is an upgrade: version 2's driver
// replaces version 1's, and the removal leaves nothing.
TEST_F(ProductVersions, ANewerVersionOverAnOlderReplacesTheDriver) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(DriverVersion(kDriver), VersionNumber(1, 0));
    ASSERT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    winshim::DriverDescription driver;
    ASSERT_TRUE(FindDriver(kDriver, driver));
    EXPECT_EQ(driver.dependentFiles, Lines{"ZETAFLT.DLL"});
    EXPECT_EQ(DriverVersion(kDriver), VersionNumber(2, 0));
    EXPECT_EQ(imagefiles::Get(DriverFolder() + "\\ZETAPS.DLL"), "stand-in of Drivers/NT/ZETAPS.DLL, version 2\r\n");

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// A version 2 whose catalogue moves the model to another driver finds the
// printer that version 1 made on version 1's driver, which the product's
// record lists: the printer is the product's own and stays as the user set
// it up, the install ends with 0, and the removal takes both drivers and the
// printer.
const char kSeries[] = "Zeta PageJet 9 Series PS";

// Version 2's catalogue and INF give the model the driver kSeries.
void MoveTheModelInVersion2() {
    ASSERT_TRUE(Replace(std::string(kVersion2) + "\\install\\config\\Drivers.ini", "PSName=Zeta PageJet 9 PS",
                        std::string("PSName=") + kSeries));
    ASSERT_TRUE(Replace(std::string(kVersion2) + "\\Drivers\\NT\\ZETAPJ9.INF", "PJ9=\"Zeta PageJet 9 PS\"",
                        std::string("PJ9=\"") + kSeries + "\""));
}

TEST_F(ProductVersions, ALaterVersionNamingAnotherDriverKeepsThePrinterOfTheEarlier) {
    ASSERT_NO_FATAL_FAILURE(MoveTheModelInVersion2());
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
    std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].driver, kDriver);

    EXPECT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas("InstallGui::AddProductPrinters: the printer Zeta PageJet 9 is there on the driver Zeta "
                       "PageJet 9 PS, which an earlier install of the product listed, and is kept as it is."))
        << testing::PrintToString(ProductLog());
    printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, kPrinter);
    EXPECT_EQ(printers[0].driver, kDriver);
    winshim::DriverDescription series;
    EXPECT_TRUE(FindDriver(kSeries, series));

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The same with a document queued on the printer: the printer, marked to go
// with its document, and version 1's driver under it stay, and with them the
// uninstaller; the removal fails. Once the document is out, a run again
// leaves the image as before both versions.
TEST_F(ProductVersions, APrinterWaitingForItsDocumentKeepsTheEarlierDriverAndTheUninstaller) {
    ASSERT_NO_FATAL_FAILURE(MoveTheModelInVersion2());
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
    ASSERT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    const unsigned long job = winshim::testing::AddPrintJob(kPrinter, "page.ps", 0, 0);
    ASSERT_NE(job, 0u);

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 3) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas(std::string("Engine::Remove: the printer ") + kPrinter +
                       " waits for its 1 document(s) in the queue: it is marked to go with the last of them, and it "
                       "and its driver " +
                       kDriver + " stay until then"))
        << testing::PrintToString(ProductLog());
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    winshim::DriverDescription driver;
    EXPECT_TRUE(FindDriver(kDriver, driver));
    EXPECT_FALSE(FindDriver(kSeries, driver)) << "the driver that no printer uses goes";
    EXPECT_TRUE(imagefiles::Exists(Uninstaller()));

    ASSERT_TRUE(winshim::testing::CompletePrintJob(kPrinter, job));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// Version 2 (a driver of four files), then a driver of three over it, as a
// later version or a repair gives it: ranking above version 2's, or equal to
// it. The file that only version 2's driver listed goes when the driver is
// replaced, and the removal and the restart leave the image as before the
// first install.
class ShorterFileList : public ProductVersions, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShorterFileList, TheFileThatOnlyTheReplacedDriverListedGoes) {
    const std::string inf = std::string(kVersion1) + "\\Drivers\\NT\\ZETAPJ9.INF";
    ASSERT_TRUE(Replace(inf, "DriverVer=01/15/2005,1.0.0.0", std::string("DriverVer=") + GetParam()));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    ASSERT_TRUE(imagefiles::Exists(DriverFolder() + "\\ZETAFLT.DLL"));

    ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
    winshim::DriverDescription driver;
    ASSERT_TRUE(FindDriver(kDriver, driver));
    EXPECT_EQ(driver.dependentFiles, Lines{});
    EXPECT_FALSE(imagefiles::Exists(DriverFolder() + "\\ZETAFLT.DLL"));
    const CStdString record = imagefiles::Get(SystemPath(SystemPathSystem, false).GetDir() + "\\TavFiles.ulf");
    EXPECT_EQ(CStdString(record).MakeUpper().Find(CStdString(DriverFolder() + "\\ZETAFLT.DLL").MakeUpper().c_str()), -1)
        << "the record no longer lists the file once it is gone";

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Ranks, ShorterFileList, ::testing::Values("07/15/2006,2.1.0.0", "06/30/2006,2.0.0.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Higher" : "Equal");
                         });

// A driver of three over version 2's of four while another program holds
// the file that it drops: the file cannot go and is left to the removal.
// The user then adds a driver of their own that lists it. The removal keeps
// it for that driver, takes everything else and ends with 0: with the
// user's driver deleted the image is as before the first install.
// Whether the file is there, by its Windows path in any case.
bool There(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class DroppedFileListedAgain : public ProductVersions, public ::testing::WithParamInterface<const char*> {
protected:
    // An image of the Windows named in place of the fixture's.
    void SetUp() override {
        system_.reset(new testsupport::MachineImage(GetParam()));
        ProductVersions::SetUp();
    }
    std::unique_ptr<testsupport::MachineImage> system_;
};

TEST_P(DroppedFileListedAgain, TheRemovalLeavesItToTheDriverThatListsIt) {
    // The catalogue gives 64-bit Vista the INF of 64-bit XP.
    for (const char* media : {kVersion1, kVersion2})
        ASSERT_TRUE(Replace(std::string(media) + "\\install\\config\\Drivers.ini", "PSInf.X64=ZETAPJ9.INF",
                            "PSInf.X64=ZETAPJ9.INF\nPSInf.V64=ZETAPJ9.INF"));
    const std::string inf = std::string(kVersion1) + "\\Drivers\\NT\\ZETAPJ9.INF";
    ASSERT_TRUE(Replace(inf, "DriverVer=01/15/2005,1.0.0.0", "DriverVer=07/15/2006,2.1.0.0"));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    const std::string dropped = DriverFolder() + "\\ZETAFLT.DLL";
    HANDLE held = CreateFileA(dropped.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    const int installed = Install(kVersion1);
    CloseHandle(held);
    ASSERT_EQ(installed, 0) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas("InstallGui::AddProductPrinters: " + dropped + ", which the driver " + kDriver +
                       " no longer lists, could not be deleted; the removal takes it."))
        << testing::PrintToString(ProductLog());
    ASSERT_TRUE(There(dropped)) << testing::PrintToString(ProductLog());

    // The user's driver, its own files from its medium, the dropped file
    // named where it lies.
    std::string name = "User Filter Laser", driverPath = "C:\\UserDrv\\USERDRV.DLL",
                dataFile = "C:\\UserDrv\\USER.GPD", configFile = "C:\\UserDrv\\USERUI.DLL";
    for (const std::string* file : {&driverPath, &dataFile, &configFile}) imagefiles::Put(*file, *file);
    std::string dependent = dropped + std::string(2, '\0');
    DRIVER_INFO_3A user = {};
    user.cVersion = 3;
    user.pName = &name[0];
    user.pDriverPath = &driverPath[0];
    user.pDataFile = &dataFile[0];
    user.pConfigFile = &configFile[0];
    user.pDependentFiles = &dependent[0];
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&user))) << GetLastError();

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(There(dropped));
    EXPECT_TRUE(LogHas("Killer::removeLoggedFiles: " + dropped + " of ") &&
                LogHas(" is listed by the printer driver User Filter Laser; it stays, no longer listed."))
        << testing::PrintToString(ProductLog());
    winshim::DriverDescription driver;
    EXPECT_FALSE(FindDriver(kDriver, driver));
    EXPECT_TRUE(FindDriver(name, driver));

    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, &name[0], DPD_DELETE_UNUSED_FILES, 0)) << GetLastError();
    for (const std::string* file : {&driverPath, &dataFile, &configFile}) DeleteFileA(file->c_str());
    RemoveDirectoryA("C:\\UserDrv");
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Systems, DroppedFileListedAgain, ::testing::Values("XP", "VISTA64"));

// The same install stopped right before the file goes, its driver already
// replaced: the file is listed in the record by then, and a removal straight
// after takes it with the rest.
TEST_F(ProductVersions, AnInstallStoppedBeforeTheDroppedFileGoesLeavesItToTheRemoval) {
    const std::string inf = std::string(kVersion1) + "\\Drivers\\NT\\ZETAPJ9.INF";
    ASSERT_TRUE(Replace(inf, "DriverVer=01/15/2005,1.0.0.0", "DriverVer=07/15/2006,2.1.0.0"));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion2), 0) << testing::PrintToString(ProductLog());
    const std::string dropped = DriverFolder() + "\\ZETAFLT.DLL";
    // The change that deletes it.
    const unsigned long long point = zeta::CountedChange(
        Quoted(Installer(kVersion1)) + " /L:en", [&](const winshim::testing::ImageChange& change) {
            return change.kind == "delete" && CStdString(change.what).EqualsNoCase(dropped.c_str());
        });
    ASSERT_NE(point, 0u);

    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
    {
        testsupport::ScopedEnvironmentVariable kill("WINSHIM_FAULT", ("kill:" + std::to_string(point)).c_str());
        EXPECT_NE(Install(kVersion1), 0);
    }
    testsupport::WaitForProgramsOfImage(image_.root(), std::chrono::seconds(30));
    winshim::DriverDescription driver;
    ASSERT_TRUE(FindDriver(kDriver, driver));
    EXPECT_EQ(driver.dependentFiles, Lines{}) << "stopped after the driver was replaced";
    EXPECT_TRUE(imagefiles::Exists(dropped));

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

const char kAgentService[] = "ZetaAgent";
const char kAgentPort[] = "IP_ZETAAGENT";

bool ServiceThere(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_QUERY_STATUS) : nullptr;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return service != nullptr;
}

bool PortThere(const std::string& name) {
    for (const winshim::PortDescription& port : winshim::ListPorts())
        if (port.name == name) return true;
    return false;
}

// Version 1 over version 3, and again as a repair: the agent's part, which
// version 1 does not know, stays listed with its service and port, and the
// removal, where no line takes them, takes them by the record: also where
// the installed map no longer enters the part (a later version's, which
// dropped it), so that the part has no description at all.
class AgentPartVersions : public ProductVersions, public ::testing::WithParamInterface<bool> {};

TEST_P(AgentPartVersions, AnOlderVersionOverOneWithAServiceOfItsOwnRemovesTheServiceAndThePort) {
    ASSERT_NO_FATAL_FAILURE(PutVersion3());
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion3), 0) << testing::PrintToString(ProductLog());
    ASSERT_TRUE(ServiceThere(kAgentService));
    ASSERT_TRUE(PortThere(kAgentPort));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("install of version 1, run " + std::to_string(run));
        ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
        EXPECT_TRUE(ServiceThere(kAgentService));
        EXPECT_TRUE(PortThere(kAgentPort));
    }
    if (!GetParam()) {
        const std::string map = std::string(kOwnFolder) + "\\Uninstall\\config\\install.map";
        std::string text = imagefiles::Get(map);
        const std::string entry = "Tools.Agent=agent.cif\r\n";
        const size_t at = text.find(entry);
        ASSERT_NE(at, std::string::npos);
        imagefiles::Put(map, text.erase(at, entry.size()));
    }

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(LogHas("Engine::MakeComponent: Agent: no component description"), !GetParam())
        << testing::PrintToString(ProductLog());
    EXPECT_FALSE(ServiceThere(kAgentService));
    EXPECT_FALSE(PortThere(kAgentPort));
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Descriptions, AgentPartVersions, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Described" : "NotDescribed");
                         });

// The same agent's service refusing to stop: the removal says so, naming
// it, keeps its part listed with the uninstaller and fails; once the
// service stops again, a run again finishes the removal.
TEST_F(ProductVersions, AServiceThatWillNotStopKeepsItsPartForARunAgain) {
    ASSERT_NO_FATAL_FAILURE(PutVersion3());
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(Install(kVersion3), 0) << testing::PrintToString(ProductLog());
    ASSERT_EQ(Install(kVersion1), 0) << testing::PrintToString(ProductLog());
    winshim::testing::ServiceBehaviour stubborn;
    stubborn.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour(kAgentService, stubborn));
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceA(manager, kAgentService, SERVICE_START);
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(StartServiceA(service, 0, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);

    EXPECT_NE(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas("Killer: the service ZetaAgent of Agent could not be stopped and deleted."))
        << testing::PrintToString(ProductLog());
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_TRUE(ServiceThere(kAgentService));
    EXPECT_TRUE(imagefiles::Exists(Uninstaller()));

    ASSERT_TRUE(winshim::testing::SetServiceBehaviour(kAgentService, winshim::testing::ServiceBehaviour()));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller()) + " /S:"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

}  // namespace
