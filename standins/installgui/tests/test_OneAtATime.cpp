// The installer and the uninstaller hold one mutex while they change the
// product (tests/data/zeta): a program started while the other runs refuses
// and changes nothing, and after both runs and a restart the image holds the
// whole product, removable, or nothing of it. The first program is held
// inside its run at a change of the image (the layer's WINSHIM_FAULT
// "hold:K"), K half of the changes that the same run makes unheld.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Environment.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "SystemPath.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char kMedia[] = "C:\\ZetaCD";
const char kInstaller[] = "C:\\ZetaCD\\install\\GUI\\InstallGui.exe";
const char kSetup[] = "C:\\ZetaCD\\Setup.exe";
const char kUninstaller[] = "C:\\Program Files\\Zeta\\PageJet 9\\Uninstall\\GUI\\Uninstall.exe";
// As the uninstaller names it on Windows 2000 and later.
const char kMutexName[] = "Global\\{50340165-E10A-43f1-8D04-62A5A078CD4A-InstallGui}";
const char kRefusal[] = "InstallGui::InstallPackage: another install or removal of the product is running";
const int kAlreadyRunning = 2;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

Lines ProductLog() {
    return testsupport::SplitLines(imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\ZetaPJ9.log"));
}

size_t LogCount(const std::string& text) {
    const Lines lines = ProductLog();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

Lines MessageBoxes() {
    Lines boxes;
    for (const std::string& line : testsupport::SplitLines(testsupport::ReadFileBytes(winshim::JournalPath()))) {
        const size_t at = line.find("MessageBox ");
        if (at != std::string::npos) boxes.push_back(line.substr(at));
    }
    return boxes;
}

// Whether another process holds the mutex now.
bool MutexHeldElsewhere() {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kMutexName);
    if (!mutex) return false;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT;
}

int WaitForExit(HANDLE process) {
    if (!process) return -1;
    WaitForSingleObject(process, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

class OneAtATime : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fs::copy(ZETA_PACKAGE_DIR, imagefiles::HostPath(kMedia), fs::copy_options::recursive);
        ASSERT_TRUE(uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, kInstaller));
        ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_PROGRAM, std::string(kMedia) + "\\install\\GUI\\Uninstall.exe"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(ENGINE, std::string(kMedia) + "\\install\\GUI\\engine.dll"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(SETUP_PROGRAM, kSetup));
        imagefiles::Put(std::string(kMedia) + "\\Setup.ini", "[Setup]\r\nInstallPath=install\\GUI\\InstallGui.exe\r\n");
    }

    // The install as the case starts it: through Setup or the installer itself.
    static bool ThroughSetup() { return GetParam(); }
    static std::string InstallCommand() { return ThroughSetup() ? Quoted(kSetup) : Quoted(kInstaller) + " /L:en"; }
    static std::string RemovalCommand() { return Quoted(kUninstaller) + " /S:"; }

    // The number of changes the command makes, run to its end.
    int CountedRun(const std::string& command, size_t& changes) {
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "count");
        const int exitCode = uninstalltest::RunProcess(command);
        changes = winshim::testing::CountedChanges(image_.root()).size();
        return exitCode;
    }

    // Starts the command held at change `at`, and waits until it stands there.
    HANDLE StartHeld(const std::string& command, size_t at) {
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
        HANDLE process = nullptr;
        {
            testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", ("hold:" + std::to_string(at)).c_str());
            process = uninstalltest::StartProcess(command);
        }
        EXPECT_NE(process, nullptr);
        EXPECT_TRUE(process && winshim::testing::WaitForHeldChange(image_.root(), 60000)) << command;
        return process;
    }

    static Lines ChangesSince(const testsupport::ImageSnapshot& before) {
        std::string report;
        EXPECT_TRUE(uninstalltest::Restart(report)) << report;
        return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()));
    }

    // The second program's run beside the held one: it refuses at once.
    void ExpectRefused(const std::string& command, int exitCode) {
        const testsupport::ImageSnapshot during = testsupport::TakeSnapshot();
        EXPECT_EQ(uninstalltest::RunProcess(command), exitCode) << command;
        EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(during, testsupport::TakeSnapshot())),
                  Lines{})
            << command << " changed nothing";
    }

    testsupport::MachineImage image_;
};

// Setup from the media while Add/Remove Programs removes the product: the
// install refuses (Setup ends as after any failed install), the removal
// goes on alone, and the restart leaves nothing of the product.
TEST_P(OneAtATime, AnInstallStartedDuringARemovalRefusesAndTheRestartLeavesNothing) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    size_t removalChanges = 0;
    ASSERT_EQ(CountedRun(RemovalCommand(), removalChanges), 0);
    ASSERT_EQ(ChangesSince(before), Lines{});
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());

    HANDLE removal = StartHeld(RemovalCommand(), removalChanges / 2);
    ASSERT_TRUE(MutexHeldElsewhere()) << "the removal holds the mutex at its middle";
    ExpectRefused(InstallCommand(), ThroughSetup() ? 0 : kAlreadyRunning);
    EXPECT_EQ(LogCount(kRefusal), 1u) << testing::PrintToString(ProductLog());
    const Lines boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].find("MessageBox \"Error\": Another installation or removal of this software is running."), 0u)
        << boxes[0];
    EXPECT_TRUE(winshim::testing::ReleaseHeldChange(image_.root()));
    EXPECT_EQ(WaitForExit(removal), 0) << testing::PrintToString(ProductLog());

    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The installed uninstaller started while the product is installed again
// (a repair): it refuses as beside a second uninstaller, the install ends
// whole, and its removal and the restart leave the image as before.
TEST_P(OneAtATime, ARemovalStartedDuringAnInstallRefusesAndTheProductStaysWholeAndRemovable) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    size_t installChanges = 0;
    ASSERT_EQ(CountedRun(InstallCommand(), installChanges), 0) << testing::PrintToString(ProductLog());
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();

    HANDLE install = StartHeld(InstallCommand(), installChanges / 2);
    ASSERT_TRUE(MutexHeldElsewhere()) << "the install holds the mutex at its middle";
    ExpectRefused(RemovalCommand(), 2);
    EXPECT_TRUE(winshim::testing::ReleaseHeldChange(image_.root()));
    EXPECT_EQ(WaitForExit(install), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(LogCount(kRefusal), 0u);
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(installed, testsupport::TakeSnapshot())),
              Lines{})
        << "the product is whole, as after an install alone";

    EXPECT_EQ(uninstalltest::RunProcess(RemovalCommand()), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Starts, OneAtATime, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThroughSetup" : "TheInstallerItself";
                         });

// A run that finds the mutex taken installs nothing: it says why in the
// product's log, in a box when no input script runs it, and ends with 2.
TEST(InstallerMutex, AnInstallWhileTheMutexIsTakenInstallsNothing) {
    testsupport::MachineImage image;
    fs::copy(ZETA_PACKAGE_DIR, imagefiles::HostPath(kMedia), fs::copy_options::recursive);
    ASSERT_TRUE(uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, kInstaller));
    imagefiles::Put(std::string(kMedia) + "\\install\\GUI\\custom.isf", "[Install]\r\nInstallDir=C:\\Zeta Apps\\\r\n");
    HANDLE taken = CreateMutexA(nullptr, TRUE, kMutexName);
    ASSERT_NE(taken, nullptr);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const struct {
        const char* arguments;
        size_t boxes;
    } cases[] = {{" /L:en", 1}, {"", 2}, {" /I:custom.isf /L:en", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + c.arguments), kAlreadyRunning);
        EXPECT_EQ(MessageBoxes().size(), c.boxes) << testing::PrintToString(MessageBoxes());
    }
    EXPECT_EQ(LogCount(kRefusal), 3u) << testing::PrintToString(ProductLog());
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())),
              Lines{});

    // Once it is free the install goes on.
    ASSERT_TRUE(ReleaseMutex(taken));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    CloseHandle(taken);
}

}  // namespace
