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
#include "SystemPath.h"
#include "SampleMedia.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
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
        // The package's own input script asks for two printers on one driver.
        ASSERT_EQ(winshim::ListPrinters().size(), 2u);
    }
    testsupport::MachineImage image_;
};

TEST_F(SamplePackage, InstalledThenRemovedSilentlyLeavesTheImageAsItWas) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone);
    // The running uninstaller and its loaded engine wait for the next start
    // of Windows, as they would there.
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    const Lines changes = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(changes), Lines{});
}

// Runs that find nothing of the product to remove: on a machine where it was
// never installed, again after a removal before the restart (as users do
// after any failure), and the medium's uninstaller after the removal and
// the restart. Each is done and leaves the image as it found it: no empty
// install record either.
TEST_F(SamplePackage, RunsThatFindNothingLeaveTheImageAsTheyFoundIt) {
    const std::string medium = std::string("\"") + uninstalltest::kSampleMedia + "\\install\\GUI\\Uninstall.exe\" /S:";
    const std::string installed = std::string("\"") + kUninstall + "\" /S:";
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    const auto unchangedBy = [&](const std::string& command, const char* what) {
        SCOPED_TRACE(what);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        EXPECT_EQ(uninstalltest::RunProcess(command), UninstallExitDone);
        const Lines changes = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
        EXPECT_EQ(uninstalltest::WithoutInstallTraces(changes), Lines{});
        EXPECT_FALSE(imagefiles::Exists(record));
    };
    unchangedBy(medium, "never installed");
    Install();
    EXPECT_EQ(uninstalltest::RunProcess(installed), UninstallExitDone);
    unchangedBy(installed, "again before the restart");
    std::string report;
    ASSERT_TRUE(uninstalltest::Restart(report)) << report;
    unchangedBy(medium, "the medium's after the restart");
}

// The driver disk's resource library comes compressed (ACMERES.DL_ beside
// the INF): the printers' driver is added with it expanded under its plain
// name; the compressed form stays where the package put it.
TEST_F(SamplePackage, TheDriverIsAddedWithItsCompressedFileExpanded) {
    Install();
    const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].dependentFiles, (Lines{"ACMERES.DLL"}));
    const std::string version = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir();
    const std::string expanded = imagefiles::Get(version + "\\ACMERES.DLL");
    EXPECT_EQ(expanded.rfind("stand-in of Drivers/Win2K_XP/ACMERES.DLL: resource 0 of the LaserPrint 5000", 0), 0u)
        << expanded.substr(0, 80);
    EXPECT_EQ(expanded.size(), 2164u);
    EXPECT_FALSE(imagefiles::Exists(version + "\\ACMERES.DL_"));
    EXPECT_EQ(imagefiles::Get(std::string(kTarget) + "\\Driver\\ACMERES.DL_").substr(0, 4), "SZDD");
}

TEST_F(SamplePackage, AScriptRemovesOneComponent) {
    Install();
    imagefiles::Put("C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\monitor.isf",
                    "[Uninstall]\r\nStatusMonitor=2\r\n");
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:monitor.isf"), UninstallExitDone);
    EXPECT_FALSE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
    EXPECT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Driver\\ACMEPCL.DLL"));
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    EXPECT_EQ(winshim::ListPrinters().size(), 2u);
}

bool Installed(const char* component) {
    UninstallLog record(2);
    record.SetProductKey("ACME_LP5000");
    record.Open(false, false);
    return record.IsComponentInstalled(component, true);
}

std::vector<std::string> PrinterNames() {
    std::vector<std::string> names;
    for (const winshim::PrinterDescription& printer : winshim::ListPrinters()) names.push_back(printer.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A user's own script in the form the tree save writes: a part of a part
// (whose name holds a dot) and one printer of two. Exactly those go; the
// parts beside and above them keep their files and record entries, and the
// driver stays for the printer that uses it.
TEST_F(SamplePackage, AScriptRemovesExactlyThePartsItChooses) {
    Install();
    ASSERT_TRUE(Installed("OCR 1.1"));
    ASSERT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Utilities\\Fonts\\OCR.FNT"));
    imagefiles::Put("C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\parts.isf",
                    "[Uninstall]\r\nPrinters=1\r\nPCLDriver=0\r\nStatusMonitor=0\r\nUtilities=1\r\n"
                    "[Printers]\r\nAcme LaserPrint 5000=0\r\nAcme LaserPrint 5000 Duplex=2\r\n"
                    "[Utilities]\r\nFonts=1\r\nSamples=0\r\n[Fonts]\r\nBarcode=0\r\nOCR 1.1=2\r\n");
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:parts.isf"), UninstallExitDone);

    const std::string utilities = std::string(kTarget) + "\\Utilities";
    EXPECT_FALSE(imagefiles::Exists(utilities + "\\Fonts\\OCR.FNT"));
    EXPECT_FALSE(Installed("OCR 1.1"));
    for (const char* file : {"\\README.TXT", "\\Fonts\\FONTS.TXT", "\\Fonts\\BARCODE.FNT", "\\Samples\\SAMPLE.PRN"})
        EXPECT_TRUE(imagefiles::Exists(utilities + file)) << file;
    for (const char* component : {"Utilities", "Fonts", "Barcode", "Samples", "PCLDriver", "StatusMonitor"})
        EXPECT_TRUE(Installed(component)) << component;
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Acme LaserPrint 5000"});
    EXPECT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
}

}  // namespace
