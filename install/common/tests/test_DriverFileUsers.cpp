// Which installed printer driver lists a file: by where the file leads, over
// every environment, one driver of the system's own environment left out on
// request; and which paths lie in the printer-driver folders.
#include <gtest/gtest.h>

#include <string>

#include "DriverFileUsers.h"
#include "MachineImage.h"
#include "StopSpooler.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace {

void AddDriver(const std::string& name, const std::string& environment, const std::string& shared) {
    winshim::DriverDescription driver;
    driver.name = name;
    driver.environment = environment;
    driver.driverFile = "DRV.DLL";
    driver.dataFile = "DATA.GPD";
    driver.configFile = "UI.DLL";
    driver.dependentFiles = {shared};
    std::string error;
    ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
}

TEST(DriverFileUsers, AFileIsListedByTheDriverThatNamesItWhereItLies) {
    testsupport::MachineImage image("XP");
    ASSERT_NO_FATAL_FAILURE(AddDriver("Own Laser", "", "SHARED.DLL"));
    ASSERT_NO_FATAL_FAILURE(AddDriver("Old Laser", "Windows 4.0", "OLD.DLL"));
    const std::string drivers = SystemPath(SystemPathDriversDir, false).GetDir();
    const struct {
        std::string path;
        const char* except;
        DriverFileUsers::Answer answer;
        const char* driver;
    } cases[] = {
        {drivers + "\\W32X86\\3\\SHARED.DLL", "", DriverFileUsers::Listed, "Own Laser"},
        // Another spelling of the same place.
        {drivers + "\\w32x86\\.\\3\\shared.dll", "", DriverFileUsers::Listed, "Own Laser"},
        {drivers + "\\W32X86\\3\\DRV.DLL", "", DriverFileUsers::Listed, "Own Laser"},
        {drivers + "\\WIN40\\0\\OLD.DLL", "", DriverFileUsers::Listed, "Old Laser"},
        // The same name in another driver's folder.
        {drivers + "\\W32X86\\3\\OLD.DLL", "", DriverFileUsers::Unlisted, ""},
        // The driver left out lists it; the other environment's driver of
        // that name would not count as left out.
        {drivers + "\\W32X86\\3\\SHARED.DLL", "own laser", DriverFileUsers::Unlisted, ""},
        {drivers + "\\WIN40\\0\\OLD.DLL", "Old Laser", DriverFileUsers::Listed, "Old Laser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " except " + c.except);
        DriverFileUsers users(c.except);
        CStdString driver = "x";
        EXPECT_EQ(users.Ask(c.path, driver), c.answer);
        EXPECT_EQ(driver, c.driver);
    }
}

TEST(DriverFileUsers, TheDriverFoldersAreTheSpoolersOrTheSystemFolderOfWindows98) {
    const struct {
        const char* os;
        const char* path;
        bool inside;
    } cases[] = {
        {"XP", "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\A.DLL", true},
        {"XP", "c:\\windows\\SYSTEM32\\SPOOL\\DRIVERS\\IA64\\3\\A.DLL", true},
        {"XP", "C:\\WINDOWS\\system32\\spool\\drivers", false},
        {"XP", "C:\\WINDOWS\\system32\\A.DLL", false},
        {"XP", "C:\\Acme\\spool\\drivers\\W32X86\\3\\A.DLL", false},
        {"98", "C:\\WINDOWS\\SYSTEM\\A.DRV", true},
        {"98", "C:\\WINDOWS\\A.DRV", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.path);
        testsupport::MachineImage image(c.os);
        EXPECT_EQ(DriverFileUsers().InDriverFolders(c.path), c.inside);
    }
}

TEST(DriverFileUsers, WithTheSpoolerStoppedNothingIsTold) {
    testsupport::MachineImage image("XP");
    ASSERT_TRUE(testutil::StopSpooler()) << GetLastError();
    CStdString driver;
    EXPECT_EQ(DriverFileUsers().Ask("C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\A.DLL", driver),
              DriverFileUsers::Unknown);
}

}  // namespace
