// Whether a device of the product is connected, on an image of its own per
// test. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Device.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

using imagefiles::LogCapture;

// Class GUID given to every added device, and the start of its driver key.
const char kPrinterClass[] = "{4D36E979-E325-11CE-BFC1-08002BE10318}";

// Adds a printer-class device to the image's device tree, present and without a problem code
// unless the caller says otherwise; a failure of the layer fails the test with the layer's own
// error text.
void AddDevice(const std::string& id, const std::vector<std::string>& hardwareIds, bool present = true,
               DWORD problem = 0) {
    winshim::DeviceSpec d;
    d.instanceId = id;
    d.hardwareIds = hardwareIds;
    d.className = "Printer";
    d.classGuid = kPrinterClass;
    d.driver = std::string(kPrinterClass) + "\\0001";
    d.present = present;
    d.problem = problem;
    std::string error;
    ASSERT_TRUE(winshim::AddDevice(d, error)) << error;
}

// True only if some captured line equals the whole of line; a part of a line does not count.
bool Logged(const LogCapture& log, const std::string& line) {
    std::vector<std::string> lines = log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        imagefiles::Put("C:\\pkg\\config\\product.ini",
                        "[GENERAL]\r\nProductKey=PRN\r\n[Devices]\r\n"
                        "Device1=Printer,USBPRINT\\VENDORMODEL1234,extra\r\n"
                        "Device2=Scanner,usb\\vid_04b8&pid_0110\r\n"
                        "Device3=OnlyOneField\r\n"
                        "Device4=Software,SWDEV\\PRODUCT\r\n"
                        "Device5=Unplugged,USBPRINT\\UNPLUGGED\r\n"
                        "Device6=Failing,USBPRINT\\FAILING\r\n"
                        "Device7=NoId,\r\n"
                        "Device8=Nobody,USBPRINT\\NOBODY\r\n");
        imagefiles::MakeFolder("C:\\pkg\\bin");
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\pkg\\bin"));
        // Hardware devices matching entries 1, 2, 5 and 6: entry 1's id is this device's second
        // hardware id, entry 2's differs only in letter case. The root-enumerated device gives
        // entry 4's id, and no device has entry 8's.
        AddDevice("USB\\VID_1234&PID_0001\\1", {"USBPRINT\\OTHER", "USBPRINT\\VENDORMODEL1234"});
        AddDevice("USB\\VID_04B8&PID_0110\\5&2B5F&0&1", {"USB\\VID_04B8&PID_0110&REV_0100", "USB\\VID_04B8&PID_0110"});
        AddDevice("ROOT\\SOFTDEV\\0000", {"SWDEV\\PRODUCT"});
        AddDevice("USB\\VID_1234&PID_0002\\1", {"USBPRINT\\UNPLUGGED"}, false);
        AddDevice("USB\\VID_1234&PID_0003\\1", {"USBPRINT\\FAILING"}, true, CM_PROB_FAILED_START);
    }

    // A member, so the XP image exists before SetUp writes into it and is gone when the test ends.
    testsupport::MachineImage image_{"XP"};
};

TEST_F(DeviceTest, ConnectedDevicesAreFoundByTheirHardwareId) {
    struct Case {
        unsigned n;
        bool connected;
        const char* why;
    };
    // Entry 9 is not in the file at all: it answers false rather than failing.
    const Case cases[] = {
        {1, true, "second id of a present device"},
        {2, true, "id in another letter case"},
        {3, false, "only one field"},
        {4, false, "only a root-enumerated device has it"},
        {5, false, "not present"},
        {6, true, "present with a problem: its node still reports"},
        {7, false, "empty second field"},
        {8, false, "no device has it"},
        {9, false, "no such entry"},
    };
    Device device;
    for (const Case& c : cases) EXPECT_EQ(device.IsDeviceConnected(c.n), c.connected) << c.n << ": " << c.why;
}

TEST_F(DeviceTest, NoProductConfigurationMeansNoDevice) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    LogCapture log;
    Device device;
    EXPECT_FALSE(device.IsDeviceConnected(1));
    // With no configuration the answer is false and nothing at all is logged.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DeviceTest, WithoutTheConfigurationManagerNothingIsConnected) {
    winshim::testing::ScopedModuleMissing missing("cfgmgr32");
    Device device;
    EXPECT_FALSE(device.IsDeviceConnected(1));
}

// Both queries answer false, yet the failed load is logged once, by the constructor, not once per
// query.
TEST_F(DeviceTest, MissingSetupApiIsLoggedOnceAndAnswersFalse) {
    LogCapture log;
    {
        winshim::testing::ScopedModuleMissing missing("setupapi");
        Device device;
        EXPECT_FALSE(device.IsDeviceConnected(1));
        EXPECT_FALSE(device.IsDeviceConnected(2));
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Device::ctor: Could not load SetupApi.dll!"});
}

TEST_F(DeviceTest, EachMissingEntryPointIsLoggedByItsOwnName) {
    struct Case {
        const char* entry;
        const char* line;
    };
    const Case cases[] = {
        {"SetupDiEnumDeviceInfo", "Device::ctor: no SetupDiEnumDeviceInfo function!"},
        {"SetupDiDestroyDeviceInfoList", "Device::ctor: no SetupDiDestroyDeviceInfoListA function!"},
        {"SetupDiCallClassInstaller", "Device::ctor: no SetupDiCallClassInstallerA function!"},
        {"SetupDiCreateDeviceInfoA", "Device::ctor: no SetupDiCreateDeviceInfoW function!"},
        {"SetupDiSetDeviceRegistryPropertyA", "Device::ctor: no SetupDiSetDeviceRegistryProperty function!"},
        {"SetupOpenInfFileA", "Device::ctor: no SetupOpenInfFile function!"},
        {"SetupDiOpenDevRegKey", "Device::ctor: no SetupDiOpenDevRegKey function!"},
    };
    // Each case gets a scope of its own, so the entry point comes back and the capture ends before
    // the next case; one missing entry point gives exactly one constructor line and a device that
    // finds nothing.
    for (const Case& c : cases) {
        LogCapture log;
        winshim::testing::ScopedEntryPointMissing missing("setupapi", c.entry);
        Device device;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line}) << c.entry;
        EXPECT_FALSE(device.IsDeviceConnected(1)) << c.entry;
    }
    // All there: nothing logged.
    LogCapture log;
    Device device;
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(device.IsDeviceConnected(1));
}

TEST_F(DeviceTest, InstalledDevicesAreRootDevicesAndAreRemovedAgain) {
    imagefiles::Put("C:\\drivers\\prn.inf",
                    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nClassGUID=" + std::string(kPrinterClass) +
                        "\r\n");
    LogCapture log;
    Device device;
    // InstallDevice creates a root-enumerated node under the INF's class name, numbered 0000.
    ASSERT_TRUE(device.InstallDevice("C:\\drivers\\prn.inf", "SWDEV\\INSTALLED"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\PRINTER\\0000", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // A software device is no connected hardware.
    imagefiles::Put("C:\\pkg\\config\\product.ini", "[Devices]\r\nDevice1=Soft,SWDEV\\INSTALLED\r\n");
    EXPECT_FALSE(device.IsDeviceConnected(1));

    // The id is matched regardless of letter case, and the node's registry key goes with it.
    EXPECT_TRUE(device.RemoveDevice("swdev\\installed"));
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\PRINTER\\0000", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    // A missing INF fails, and the path is logged.
    EXPECT_FALSE(device.InstallDevice("C:\\drivers\\missing.inf", "SWDEV\\INSTALLED"));
    EXPECT_TRUE(Logged(log, "Device::InstallDevice: could not open C:\\drivers\\missing.inf"));
}

}  // namespace
