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
#include "SampleMedia.h"
#include "UninstallApp.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char kTarget[] = "C:\\Program Files\\ACME_LP5000";
const char* const kUninstall = uninstalltest::kSampleUninstall;

class SamplePackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        // Another program's entry, as every Windows has some.
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherViewer",
                                           "DisplayName", "Other Viewer"));
    }
    void Install() {
        ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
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
