// The scan action over the devices of the image and the catalogue's
// "Scanners" section; the reboot action beside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DriversIni.h"
#include "FileOp.h"
#include "ImageFiles.h"
#include "RebootAlertAction.h"
#include "ScanAction.h"
#include "SetupActionFixture.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

// The fixture's Drivers.ini lists the first id with spaces around it and the second in another
// letter case, so the devices given these ids show that a match looks past both.
const char kScannerId[] = "USB\\VID_04A9&PID_220D";
const char kOtherScannerId[] = "SCSI\\SCANNERQX__FS4000";

// Each test starts from a shared catalogue read from a Drivers.ini placed in the image with two
// Scanners entries, and the destructor resets it so no later test inherits those entries.
class ScanActionTest : public setupactions::SetupActionTest {
protected:
    // ScanRemovalTest passes 98 or XP here; the other tests run on XP.
    explicit ScanActionTest(const std::string& os = "XP") : SetupActionTest(os) {
        imagefiles::Put("C:\\pkg\\Drivers.ini",
                        "[Scanners]\r\nScanner1= USB\\VID_04A9&PID_220D \r\nScanner2=SCSI\\ScannerQX__FS4000\r\n");
        // The catalogue is cleared before reading so entries left by an earlier test do not add to
        // these two.
        DriversIni::GetCatalogue().Clear();
        EXPECT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
    }
    ~ScanActionTest() override {
        DriversIni::GetCatalogue().Clear();
        // The entries and the file name are both reset, so a later test that reads no Drivers.ini
        // finds neither.
        DriversIni::GetCatalogue().SetFileName("");
    }

    // Every device gets the same class name and class GUID, so the hardware ids alone tell a
    // scanner from the rest. ASSERT_TRUE in a void helper ends only this helper on failure, and it
    // prints the shim's error.
    static void Add(const std::string& instanceId, const std::vector<std::string>& hardwareIds) {
        winshim::DeviceSpec device;
        device.instanceId = instanceId;
        device.hardwareIds = hardwareIds;
        device.className = "Image";
        device.classGuid = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
        std::string error;
        ASSERT_TRUE(winshim::AddDevice(device, error)) << error;
    }

    // A device is present while its key under the Enum branch of the image's registry exists; a
    // failed open counts as absent.
    static bool DeviceExists(const std::string& instanceId) {
        HKEY key = nullptr;
        const std::string path = "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    // A printer, a scanner known by its second id, one known by its only id
    // (in another case than the catalogue's) and a device without ids.
    static void AddMixedDevices() {
        Add("USBPRINT\\QXLASER\\1", {"USBPRINT\\QXLASER", "QXLASER"});
        Add("USB\\VID_04A9&PID_220D\\5&1", {"USB\\VID_04A9&PID_220D&REV_0100", kScannerId});
        Add("SCSI\\SCANNER\\2", {kOtherScannerId});
        Add("ROOT\\NOIDS\\0000", {});
    }
};

// Built once for each system name given to INSTANTIATE_TEST_SUITE_P.
class ScanRemovalTest : public ScanActionTest, public ::testing::WithParamInterface<const char*> {
protected:
    ScanRemovalTest() : ScanActionTest(GetParam()) {}
};

TEST_P(ScanRemovalTest, RemovesEveryScannerAndOnlyScanners) {
    AddMixedDevices();
    ScanAction scan({"uninstall"});
    ASSERT_TRUE(scan.IsScannerPresent());
    EXPECT_TRUE(scan.Perform());
    EXPECT_FALSE(DeviceExists("USB\\VID_04A9&PID_220D\\5&1"));
    EXPECT_FALSE(DeviceExists("SCSI\\SCANNER\\2"));
    EXPECT_TRUE(DeviceExists("USBPRINT\\QXLASER\\1"));
    EXPECT_TRUE(DeviceExists("ROOT\\NOIDS\\0000"));
    // Counting the success lines, not just finding one, means a scanner removed twice or missed
    // would show as a count other than 2.
    size_t removed = 0;
    for (const std::string& line : log.Lines())
        if (line == "ScanAction::uninstallCallback: Successfully removed device.") ++removed;
    EXPECT_EQ(removed, 2u);
    EXPECT_FALSE(scan.IsScannerPresent());

    // Only the Windows 9x family needs a restart for the removal.
    const bool nineX = std::string(GetParam()) == "98";
    EXPECT_EQ(RebootRequired, nineX);
    EXPECT_EQ(Logged("! Reboot Required: 9X scan install needs reboot. Inside ScanAction::enumerateDevices."), nineX);

    // Nothing left to find: the next removal answers false and asks no restart.
    RebootRequired = false;
    // IsScannerPresent already answered false, so this Perform finds no scanner to remove.
    EXPECT_FALSE(scan.Perform());
    EXPECT_FALSE(RebootRequired);
}

// 98 and XP are the two outcomes of the reboot check above.
INSTANTIATE_TEST_SUITE_P(Systems, ScanRemovalTest, ::testing::Values("98", "XP"));

TEST_F(ScanActionTest, DevicesWithoutScannerIdsAreNoScanners) {
    Add("USBPRINT\\QXLASER\\1", {"USBPRINT\\QXLASER"});
    Add("ROOT\\NOIDS\\0000", {});
    // The scanner's id only among the compatible ids does not count.
    winshim::DeviceSpec compatible;
    compatible.instanceId = "USB\\COMPAT\\1";
    compatible.compatibleIds = {kScannerId};
    std::string error;
    ASSERT_TRUE(winshim::AddDevice(compatible, error)) << error;

    ScanAction scan({"UNINSTALL"});
    EXPECT_FALSE(scan.IsScannerPresent());
    EXPECT_FALSE(scan.Perform());
    EXPECT_TRUE(DeviceExists("USBPRINT\\QXLASER\\1"));
    EXPECT_TRUE(DeviceExists("USB\\COMPAT\\1"));
    EXPECT_FALSE(RebootRequired);
}

// Each of REMOVE, no arguments and one empty argument is an unknown operation: Perform answers
// false and removes nothing. IsScannerPresent still finds the scanners, so detection does not
// depend on the operation word.
TEST_F(ScanActionTest, AnUnknownOperationStillDetects) {
    AddMixedDevices();
    for (const std::vector<CStdString>& arguments :
         {std::vector<CStdString>{"REMOVE"}, std::vector<CStdString>{}, std::vector<CStdString>{""}}) {
        ScanAction scan(arguments);
        EXPECT_FALSE(scan.Perform());
        EXPECT_TRUE(scan.IsScannerPresent());
    }
    EXPECT_TRUE(Logged("ScanAction::Perform: Unknown action type."));
    EXPECT_TRUE(DeviceExists("SCSI\\SCANNER\\2"));
}

TEST_F(ScanActionTest, WithoutTheCatalogueNothingIsAScanner) {
    AddMixedDevices();
    // The catalogue is cleared after the devices are added, so no ids are left to match and even
    // the scanners other tests remove are kept.
    DriversIni::GetCatalogue().Clear();
    ScanAction scan({"UNINSTALL"});
    EXPECT_FALSE(scan.IsScannerPresent());
    EXPECT_FALSE(scan.Perform());
    EXPECT_TRUE(DeviceExists("SCSI\\SCANNER\\2"));
}

// Each case hides one setupapi entry point. The constructor logs which one is missing, and the
// action then neither detects nor removes.
TEST_F(ScanActionTest, AMissingEntryPointDisablesTheAction) {
    struct Case {
        const char* entryPoint;
        const char* line;
    } cases[] = {
        {"SetupDiEnumDeviceInfo", "ScanAction::ctor: no SetupDiEnumDeviceInfoA function!"},
        {"SetupDiGetINFClassA", "ScanAction::ctor: no SetupDiGetINFClassA function!"},
        {"SetupDiGetClassDevsA", "ScanAction::ctor: no SetupDiGetClassDevsA function!"},
        {"SetupDiDestroyDeviceInfoList", "ScanAction::ctor: no SetupDiDestroyDeviceInfoListA function!"},
        {"SetupDiCallClassInstaller", "ScanAction::ctor: no SetupDiCallClassInstallerA function!"},
        {"SetupDiGetDeviceRegistryPropertyA", "ScanAction::ctor: no SetupDiGetDeviceRegistryPropertyA function!"},
    };
    AddMixedDevices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryPoint);
        // The scope lasts one pass of the loop, so each case hides only its own entry point.
        winshim::testing::ScopedEntryPointMissing missing("setupapi", c.entryPoint);
        ScanAction scan({"UNINSTALL"});
        EXPECT_TRUE(Logged(c.line));
        EXPECT_FALSE(scan.IsScannerPresent());
        EXPECT_FALSE(scan.Perform());
    }
    // Across all six cases the scanner stayed in the image.
    EXPECT_TRUE(DeviceExists("SCSI\\SCANNER\\2"));

    // Without the library itself.
    winshim::testing::ScopedModuleMissing noLibrary("setupapi.dll");
    ScanAction scan({"UNINSTALL"});
    EXPECT_TRUE(Logged("ScanAction::ctor: Could not load SetupApi.dll!"));
    EXPECT_FALSE(scan.IsScannerPresent());
    EXPECT_FALSE(scan.Perform());
}

TEST_F(ScanActionTest, OneMissingEntryPointIsToldAlone) {
    winshim::testing::ScopedEntryPointMissing missing("setupapi", "SetupDiGetINFClassA");
    ScanAction scan({"UNINSTALL"});
    size_t told = 0;
    for (const std::string& line : log.Lines())
        if (line.find("ScanAction::ctor:") == 0) ++told;
    // Exactly one constructor line means the entry points that were found produce no messages.
    EXPECT_EQ(told, 1u);
}

TEST_F(ScanActionTest, RebootAlwaysAsksForARestart) {
    RebootAlertAction reboot;
    // The reboot action has weight 0 but still sets RebootRequired when performed.
    EXPECT_EQ(reboot.weight, 0);
    EXPECT_TRUE(reboot.Perform());
    EXPECT_TRUE(RebootRequired);
    EXPECT_TRUE(Logged(
        "! Reboot Required: Forced reboot by component install - Reboot action. Inside RebootAlertAction::Perform."));
    RebootAlertAction other;
    ScanAction scan({"UNINSTALL"});
    // The two checks differ: the reboot action tells a scan action from another reboot action,
    // while the scan action reports itself equal to a reboot action.
    EXPECT_TRUE(reboot.IsEqual(&other));
    EXPECT_FALSE(reboot.IsEqual(&scan));
    EXPECT_TRUE(scan.IsEqual(&reboot));
}

}  // namespace
