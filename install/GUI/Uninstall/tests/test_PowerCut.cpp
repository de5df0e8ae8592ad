// Installs of the sample package cut by a power loss (the layer's
// "powercut": the run stops, and each file loses what it wrote since its last
// flush, see winshim/testing.h), then installed again or removed at once:
// the install record and its journal must come through whole, so that the
// removal after it takes everything and the image is as before the install.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Environment.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "KillPointImage.h"
#include "MachineImage.h"
#include "SampleMedia.h"
#include "TempDir.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using killpoint::Briefly;
using killpoint::CopyImage;
using killpoint::ImageInUse;

using Lines = std::vector<std::string>;

const char kInstaller[] = "\"C:\\AcmeCD\\install\\GUI\\InstallGui.exe\" /L:en";

bool Restart() {
    std::string report;
    return uninstalltest::Restart(report);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        fresh_ = testsupport::TakeSnapshot();
        prepared_ = work_.path() + "/prepared";
        ASSERT_TRUE(CopyImage(image_.root(), prepared_));
    }

    // The install under the layer's variable; its exit code.
    static int Install(const std::string& fault) {
        testsupport::ScopedEnvironmentVariable variable("WINSHIM_FAULT", fault.empty() ? nullptr : fault.c_str());
        return testsupport::RunImageProgram(kInstaller);
    }

    // On a copy of the prepared image: the install cut by a power loss at
    // fault ("powercut": once it is done), then, with installAgain, the
    // install once more, and the removal with the restarts. What went wrong,
    // empty when the image ends as before the install.
    Lines CutThenFinish(const std::string& fault, bool installAgain) {
        const std::string root = work_.path() + "/cut";
        if (!CopyImage(prepared_, root)) return {"the image could not be copied"};
        Lines wrong;
        {
            ImageInUse use(root);
            winshim::testing::ClearCountedChanges(root);
            const int installed = Install(fault);
            if (fault == "powercut" && installed != 0) wrong.push_back("the install ended with " + std::to_string(installed));
            const std::string running = testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30));
            if (!running.empty()) wrong.push_back("still running after the cut: " + running);
            if (winshim::testing::CutPower(root) < 0) wrong.push_back("the power cut could not be made");
            // The machine starts again as after any power loss.
            if (!Restart()) wrong.push_back("the restart after the cut failed");
            if (installAgain) {
                const int again = Install("");
                if (again != 0) wrong.push_back("the install again ended with " + std::to_string(again));
                if (!Restart()) wrong.push_back("the restart after the install again failed");
            }
            const int removal =
                testsupport::RunImageProgram(std::string("\"") + uninstalltest::kSampleUninstall + "\" /S:");
            if (!Restart()) wrong.push_back("the restart after the removal failed");
            const Lines left = uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(fresh_, testsupport::TakeSnapshot()));
            if (!left.empty())
                wrong.push_back("the removal ended with " + std::to_string(removal) + " leaving " +
                                std::to_string(left.size()) + " differences: " + Briefly(left));
            else if (removal != 0)
                wrong.push_back("the removal ended with " + std::to_string(removal));
        }
        std::filesystem::remove_all(root);
        return wrong;
    }

    testsupport::ScopedEnvironmentVariable virtualClock_{"WINSHIM_CLOCK", "virtual"};
    testsupport::MachineImage image_;
    testsupport::TempDir work_;
    std::string prepared_;
    testsupport::ImageSnapshot fresh_;
};

// The disk keeps the names the install gave but loses every file's data
// that it did not flush: the record renamed over the old one without a
// flush would be cut short, and the removal would say done while the
// product's files and entries stay listed by nothing.
TEST_F(PowerCut, AWholeInstallCutByAPowerLossIsRemovedOrInstalledAgain) {
    for (const bool installAgain : {false, true}) {
        SCOPED_TRACE(installAgain ? "installed again, then removed" : "removed");
        const Lines wrong = CutThenFinish("powercut", installAgain);
        EXPECT_TRUE(wrong.empty()) << Briefly(wrong);
    }
}

// Cut right after each save of the record (the rename of its rewritten
// file) and right after each change of its journal, then installed again
// and removed.
TEST_F(PowerCut, AnInstallCutAfterEachWriteOfTheRecordOrItsJournalIsFinishedAgain) {
    std::vector<winshim::testing::ImageChange> changes;
    {
        const std::string root = work_.path() + "/count";
        ASSERT_TRUE(CopyImage(prepared_, root));
        ImageInUse use(root);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        ASSERT_EQ(Install("count"), 0);
        changes = winshim::testing::CountedChanges(root);
        std::filesystem::remove_all(root);
    }
    // Every save of the record; of the journal, its making and deletion and
    // every tenth of its appends (they are alike: a line each).
    std::vector<unsigned long long> points;
    size_t appends = 0;
    for (const winshim::testing::ImageChange& change : changes) {
        const std::string what = Upper(change.what);
        const bool record = change.kind == "rename" && what.find("-> ") != std::string::npos &&
                            what.substr(what.find("-> ")).find("TAVFILES.ULF") != std::string::npos;
        const bool journal = what.find("TAVFILES.ULJ") != std::string::npos;
        const bool append = journal && (change.kind == "write" || change.kind == "append");
        if (record || (journal && !append) || (append && appends++ % 10 == 0)) points.push_back(change.number + 1);
    }
    std::printf("%zu cuts of %zu changes (%zu appends to the journal)\n", points.size(), changes.size(), appends);
    ASSERT_FALSE(points.empty()) << "no save of the record among " << changes.size() << " changes";
    Lines failures;
    for (const unsigned long long at : points) {
        const Lines wrong = CutThenFinish("powercut:" + std::to_string(at), true);
        if (!wrong.empty()) failures.push_back("cut at " + std::to_string(at) + ": " + Briefly(wrong));
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << points.size() << " cuts fail: " << Briefly(failures);
}

}  // namespace
