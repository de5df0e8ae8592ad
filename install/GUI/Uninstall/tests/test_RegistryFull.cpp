// A silent removal of the sample package whose registry store fills up at
// one of its registry writes: WINSHIM_FAULT=regfull:K at every such write,
// the layer failing every registry write from there on while files go on
// being written (see winshim/testing.h); WINSHIM_FAULT=full:K, which fails
// the files too, at every such write. Whatever the run was to take and
// leaves behind, as the next start of Windows finds the image (a key
// emptied but not deleted, a folder whose entry for the restart could not
// be written), the run must not say done.
// And WINSHIM_FAULT=regfailonce:K at every such write: that write alone
// fails while the run goes on; the run must say done only when it did all,
// and a run again (restarting where asked) must finish it.
//
// The points are split into shards that ctest runs side by side, each
// working on copies of one installed image.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Environment.h"
#include "ImageSnapshot.h"
#include "KillPointImage.h"
#include "MachineImage.h"
#include "SampleMedia.h"
#include "TempDir.h"
#include "UninstallApp.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace fs = std::filesystem;

namespace {

using killpoint::Briefly;
using killpoint::CopyImage;
using killpoint::ImageInUse;

using Lines = std::vector<std::string>;

constexpr int kShards = 2;
// The write at the point alone fails.
const char kOnce[] = "regfailonce";

const char kInstaller[] = "\"C:\\AcmeCD\\install\\GUI\\InstallGui.exe\" /L:en";

// The silent removal with the layer's test variable set to fault; its exit code.
int RemoveSilently(const std::string& fault) {
    testsupport::ScopedEnvironmentVariable variable("WINSHIM_FAULT", fault.c_str());
    return testsupport::RunImageProgram(std::string("\"") + uninstalltest::kSampleUninstall + "\" /S:");
}


class RegistryFull : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        ASSERT_EQ(testsupport::RunImageProgram(kInstaller), 0) << "the install failed";
        prepared_ = work_.path() + "/prepared";
        ASSERT_TRUE(CopyImage(image_.root(), prepared_));
    }

    // The run that meets no fault: the numbers of its registry writes, and
    // the image it leaves after the next restart.
    void RunOnce(std::vector<unsigned long long>& points) {
        const std::string root = work_.path() + "/reference";
        ASSERT_TRUE(CopyImage(prepared_, root));
        ImageInUse use(root);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        ASSERT_EQ(RemoveSilently("count"), UninstallExitDone);
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(root))
            if (change.kind == "registry") points.push_back(change.number);
        std::string report;
        ASSERT_TRUE(uninstalltest::Restart(report)) << report;
        reference_ = testsupport::TakeSnapshot();
        fs::remove_all(root);
    }

    // One point of the fault mode: empty when it holds, else what went wrong.
    std::string Check(const std::string& mode, unsigned long long point) {
        const std::string root = work_.path() + "/k" + std::to_string(point);
        if (!CopyImage(prepared_, root)) return "the image could not be copied";
        std::string wrong;
        {
            ImageInUse use(root);
            winshim::testing::ClearCountedChanges(root);
            const std::string fault = mode + ":" + std::to_string(point);
            const int code = RemoveSilently(fault);
            testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30));
            // A restart may fail a step of what a failing run left it (a
            // folder that still holds something): what counts is what the
            // image holds after it.
            std::string report;
            uninstalltest::Restart(report);
            const Lines left = uninstalltest::WithoutInstallTraces(
                testsupport::DiffSnapshots(reference_, testsupport::TakeSnapshot()));
            if (!left.empty() && code == UninstallExitDone)
                wrong += fault + " ended with done leaving " + std::to_string(left.size()) +
                         " differences: " + Briefly(left);
            if (mode == kOnce && !left.empty()) wrong += Again();
        }
        fs::remove_all(root);
        return wrong;
    }

    // The removal run again where its uninstaller is left, restarting where
    // asked, then a restart: what differs from the run that met no fault.
    std::string Again() const {
        std::string wrong;
        if (GetFileAttributesA(uninstalltest::kSampleUninstall) != INVALID_FILE_ATTRIBUTES) {
            const int again = RemoveSilently("");
            if (again != UninstallExitDone) wrong += " | the run again ended with " + std::to_string(again);
        }
        std::string report;
        if (!uninstalltest::Restart(report)) wrong += " | the restart after it failed: " + report;
        const Lines left =
            uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(reference_, testsupport::TakeSnapshot()));
        if (!left.empty())
            wrong += " | run again, it leaves " + std::to_string(left.size()) + " differences: " + Briefly(left);
        return wrong;
    }

    killpoint::QuickRuns quick_;
    testsupport::MachineImage image_;
    testsupport::TempDir work_;
    std::string prepared_;
    testsupport::ImageSnapshot reference_;
};

TEST_P(RegistryFull, ARunThatLeavesSomethingBehindNeverSaysDone) {
    const int shard = GetParam();
    std::vector<unsigned long long> points;
    RunOnce(points);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(points.empty()) << "the removal wrote nothing to the registry";
    std::string failures;
    size_t checked = 0, failing = 0;
    for (size_t i = shard; i < points.size(); i += kShards)
        for (const char* mode : {"regfull", "full", kOnce}) {
            ++checked;
            const std::string wrong = Check(mode, points[i]);
            if (wrong.empty()) continue;
            ++failing;
            failures += "\n  " + std::string(mode) + " k=" + std::to_string(points[i]) + ": " + wrong;
        }
    EXPECT_EQ(failing, 0u) << failing << " of " << checked << " points (of " << points.size()
                           << " registry writes, shard " << shard << " of " << kShards << ") fail:" << failures;
}

INSTANTIATE_TEST_SUITE_P(Shards, RegistryFull, ::testing::Range(0, kShards));

}  // namespace
