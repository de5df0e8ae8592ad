// The sample package installed into a fresh image by the installer
// stand-in (through the engine model), then removed by the installed
// Uninstall with the engine stand-in: silently as a whole, or one component
// by a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "UninstallApp.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char kMedia[] = "C:\\AcmeCD";
const char kTarget[] = "C:\\Program Files\\ACME_LP5000";
const char kUninstall[] = "C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\Uninstall.exe";

class SamplePackage : public ::testing::Test {
protected:
    void SetUp() override {
        // The package as it lies on its medium: its configuration, the built
        // programs, and stand-ins of the driver and tool files.
        fs::copy(PACKAGE_DIR, imagefiles::HostPath(kMedia), fs::copy_options::recursive);
        const std::string programs = std::string(kMedia) + "\\install\\GUI\\";
        ASSERT_TRUE(uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, programs + "InstallGui.exe"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_PROGRAM, programs + "Uninstall.exe"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_GUI_MODULE, programs + "UninstallGui.dll"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(ENGINE, programs + "engine.dll"));
        for (const char* file : {"Drivers\\Win2K_XP\\ACMEPCL.DLL",
                                 "Drivers\\Win2K_XP\\ACMEHELP.EXE", "Tools\\TONERMON.EXE", "Tools\\SUPORDER.EXE",
                                 "Tools\\SUPPHONE.INI"})
            imagefiles::Put(std::string(kMedia) + "\\" + file, std::string("stand-in of ") + file);
        // Another program's entry, as every Windows has some.
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherViewer",
                                           "DisplayName", "Other Viewer"));
    }
    void Install() {
        ASSERT_EQ(uninstalltest::RunProcess(std::string("\"") + kMedia + "\\install\\GUI\\InstallGui.exe\" /L:en"), 0);
        ASSERT_TRUE(imagefiles::Exists(kUninstall));
        // The module of its windows travels with it, as a library beside a program.
        const std::string module = imagefiles::HostPath(std::string(kTarget) + "\\Uninstall\\GUI\\UninstallGui.dll");
        ASSERT_TRUE(fs::exists(module));
        EXPECT_EQ(fs::file_size(module), fs::file_size(UNINSTALL_GUI_MODULE));
        ASSERT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
        ASSERT_EQ(winshim::ListPrinters().size(), 1u);
    }
    testsupport::MachineImage image_;
};

TEST_F(SamplePackage, InstalledThenRemovedSilentlyLeavesTheImageAsItWas) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone);
    const Lines changes = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(changes), Lines{});
}

TEST_F(SamplePackage, AScriptRemovesOneComponent) {
    Install();
    imagefiles::Put("C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\monitor.isf",
                    "[Uninstall]\r\nStatusMonitor=2\r\n");
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:monitor.isf"), UninstallExitDone);
    EXPECT_FALSE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
    EXPECT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Driver\\ACMEPCL.DLL"));
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    EXPECT_EQ(winshim::ListPrinters().size(), 1u);
}

}  // namespace
