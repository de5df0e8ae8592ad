// The binding to the engine library: each export looked up at its call, a
// missing one skipped or answering false, a library that does not load.
#include <gtest/gtest.h>

#include <filesystem>

#include "DebugLog.h"
#include "ImageFiles.h"
#include "InstallEngine.h"
#include "MachineImage.h"
#include "UninstallPackage.h"
#include "winshim/testing.h"

namespace {

using Lines = std::vector<std::string>;

// The engine's path inside the test image. Calls reads back what was recorded in this path plus
// ".calls", and Answer writes the canned results, one "name value" per line, to this path plus
// ".answers".
const char kEngine[] = "C:\\pkg\\engine.dll";

// Each test gets its own machine image in image_, with the recording engine copied into it.
class EngineBinding : public ::testing::Test {
protected:
    void SetUp() override {
        imagefiles::MakeFolder("C:\\pkg");
        std::error_code ec;
        std::filesystem::copy_file(RECORDING_ENGINE, imagefiles::HostPath(kEngine), ec);
        // Every test needs the engine file, so a failed copy stops the test here.
        ASSERT_FALSE(ec);
    }
    // Clears any log file name a test set, so it is not passed on to DoUninstallA in the next
    // test.
    void TearDown() override { GetDebugLog().SetFileName(""); }
    Lines Calls() const {
        return uninstalltest::UninstallPackage::Lines(imagefiles::Get(std::string(kEngine) + ".calls"));
    }
    void Answer(const std::string& lines) const { imagefiles::Put(std::string(kEngine) + ".answers", lines); }

    testsupport::MachineImage image_;
};

// DoUninstallA gets the script path, the settings with their newlines shown escaped as \n, and the
// debug log's file name. The answer "GetRebootAlert 1" is what makes GetRebootAnswer true.
TEST_F(EngineBinding, AJobCallsTheExportsInOrder) {
    GetDebugLog().SetFileName("C:\\logs\\u.log");
    Answer("GetRebootAlert 1\n");
    EngineJob job(PathObject(kEngine), PathObject("C:\\tmp\\uninstall.isf"), "de", "A=1\nB=2\n");
    EXPECT_TRUE(job.Run());
    EXPECT_TRUE(job.GetRebootAnswer());
    EXPECT_EQ(Calls(), (Lines{"SetupGuiIpc", "SetLanguageA\tde", "SetTestMode\t1",
                              "DoUninstallA\tC:\\tmp\\uninstall.isf\tA=1\\nB=2\\n\tC:\\logs\\u.log", "GetRebootAlert"}));
}

TEST_F(EngineBinding, AMissingExportIsSkippedOrAnswersFalse) {
    struct Case {
        const char* missing;
        bool done, reboot, valid;
        // Six exports are counted here, five from the job and ValidateScriptA. With one of them
        // missing, 6 - 1 = 5 lines are recorded.
        size_t calls;  // of the job's five, plus ValidateScriptA
    } cases[] = {
        {"SetupGuiIpc", true, true, true, 5},   {"SetLanguageA", true, true, true, 5},
        {"SetTestMode", true, true, true, 5},   {"DoUninstallA", false, true, true, 5},
        {"GetRebootAlert", true, false, true, 5}, {"ValidateScriptA", true, true, false, 5},
    };
    // Both answers are 1, so a false reboot or validation result can only come from the missing
    // export.
    Answer("GetRebootAlert 1\nValidateScriptA 1\n");
    for (const Case& c : cases) {
        // Empties the record so that each case counts only its own calls.
        imagefiles::Put(std::string(kEngine) + ".calls", "");
        winshim::testing::ScopedEntryPointMissing missing("engine.dll", c.missing);
        EngineJob job(PathObject(kEngine), PathObject("C:\\s.isf"), "en", "");
        EXPECT_EQ(job.Run(), c.done) << c.missing;
        EXPECT_EQ(job.GetRebootAnswer(), c.reboot) << c.missing;
        InstallEngine engine{PathObject(kEngine)};
        EXPECT_EQ(engine.ValidateScript("C:\\s.isf"), c.valid) << c.missing;
        const Lines calls = Calls();
        EXPECT_EQ(calls.size(), c.calls) << c.missing;
        // The text before the first tab is the export's name, and the missing one never appears.
        for (const std::string& call : calls) EXPECT_NE(call.substr(0, call.find('\t')), c.missing);
    }
}

TEST_F(EngineBinding, ALibraryThatDoesNotLoadAnswersFalseEverywhere) {
    imagefiles::LogCapture log;
    {
        winshim::testing::ScopedModuleMissing missing("engine.dll");
        EngineJob job(PathObject(kEngine), PathObject("C:\\s.isf"), "en", "");
        EXPECT_FALSE(job.Run());
        EXPECT_FALSE(job.GetRebootAnswer());
        InstallEngine engine{PathObject(kEngine)};
        EXPECT_FALSE(engine.IsLoaded());
        EXPECT_FALSE(engine.ValidateScript("C:\\s.isf"));
    }
    EXPECT_TRUE(Calls().empty());
    const std::string failed = std::string("InstallEngine::loadTheDll: could not load ") + kEngine +
                               " (error code: 126); the uninstaller is incomplete without it: install the product "
                               "again, which completes it, then remove it.";
    const std::string unloaded = "InstallEngine::ourGetProcAddress: DLL has not been loaded.";
    // Each load attempt logs "could not load" once, first for the job and then for the engine.
    // Every lookup after a failed load logs "not loaded": five for the job's exports, then one for
    // ValidateScriptA.
    EXPECT_EQ(log.Lines(), (Lines{failed, unloaded, unloaded, unloaded, unloaded, unloaded, failed, unloaded}));
}

}  // namespace
