// The sample package removed, installed again before the restart that the
// removal left its running uninstaller, engine and their folders to, then
// the restart: the install stays whole, and its own removal with the
// restart that follows leaves the image as before the first install. The
// same for a part removed by a script while its program was in use, and
// installed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "RestartList.h"
#include "SampleMedia.h"
#include "UninstallApp.h"
#include "UninstallPackage.h"
#include "win32.h"

namespace {

using Lines = std::vector<std::string>;

const char kTarget[] = "C:\\Program Files\\ACME_LP5000";
const char* const kUninstall = uninstalltest::kSampleUninstall;

// What the restart would carry out, one line per pair.
Lines RestartPairs() {
    Lines lines;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return lines;
    for (const RestartList::Pair& pair : RestartList::Read(key, "PendingFileRenameOperations"))
        lines.push_back(pair.first + " -> " + pair.second);
    RegCloseKey(key);
    return lines;
}

// The changes since a snapshot, without the logs and input scripts of the
// runs, and without what an install at another time writes otherwise: the
// record's text (the same entries in another order) and a link's content
// (it keeps its program's times).
Lines ChangesSince(const testsupport::ImageSnapshot& before, bool besideTimes) {
    Lines kept;
    for (const std::string& line :
         uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()))) {
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        const bool link = upper.size() > 14 && upper.compare(upper.size() - 14, 14, ".LNK (CONTENT)") == 0;
        if (besideTimes && (upper.find("TAVFILES.ULF") != std::string::npos || link)) continue;
        kept.push_back(line);
    }
    return kept;
}

int RemoveSilently() { return uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"); }

class ReinstallBeforeRestart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherViewer",
                                           "DisplayName", "Other Viewer"));
    }
    testsupport::MachineImage image_;
};

TEST_F(ReinstallBeforeRestart, TheRestartTakesNothingOfTheNewInstall) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();

    ASSERT_EQ(RemoveSilently(), UninstallExitDone);
    ASSERT_TRUE(imagefiles::Exists(kUninstall));
    ASSERT_FALSE(RestartPairs().empty()) << "the running uninstaller waits for the restart";
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    EXPECT_EQ(RestartPairs(), Lines{});

    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(installed, true), Lines{}) << report;

    // Its own removal then takes all of it.
    EXPECT_EQ(RemoveSilently(), UninstallExitDone);
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(before, false), Lines{}) << report;
}

// The status monitor runs while a script removes its component: its
// program and folder wait for the restart. Installed again before it, the
// component stays whole.
TEST_F(ReinstallBeforeRestart, APartRemovedByAScriptAndInstalledAgainStays) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();

    const std::string monitor = std::string(kTarget) + "\\Tools\\TONERMON.EXE";
    // The printers go with it: the installer adds them anew.
    imagefiles::Put(std::string(kTarget) + "\\Uninstall\\GUI\\monitor.isf",
                    "[Uninstall]\r\nStatusMonitor=2\r\nPrinters=1\r\n"
                    "[Printers]\r\nAcme LaserPrint 5000=2\r\nAcme LaserPrint 5000 Duplex=2\r\n");
    HANDLE running = CreateFileA(monitor.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:monitor.isf"), UninstallExitDone);
    CloseHandle(running);
    ASSERT_TRUE(imagefiles::Exists(monitor));
    ASSERT_FALSE(RestartPairs().empty()) << "the program in use waits for the restart";
    DeleteFileA((std::string(kTarget) + "\\Uninstall\\GUI\\monitor.isf").c_str());

    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    EXPECT_EQ(RestartPairs(), Lines{});
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_TRUE(imagefiles::Exists(monitor)) << report;
    EXPECT_EQ(ChangesSince(installed, true), Lines{}) << report;

    EXPECT_EQ(RemoveSilently(), UninstallExitDone);
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(before, false), Lines{}) << report;
}

}  // namespace
