// The uninstaller's windows live in a module of their own beside the
// program: a script or silent run never loads the GUI toolkit, a GUI run
// loads the module, and a GUI run without a usable module is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Environment.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "KillPointImage.h"
#include "MachineImage.h"
#include "SampleMedia.h"
#include "TempDir.h"
#include "UninstallApp.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

namespace fs = std::filesystem;
using uninstalltest::UninstallPackage;
using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string ModuleFile() { return std::string(uninstalltest::kProgramFolder) + "\\UninstallGui.dll"; }

// What the dynamic loader reported of the libraries that one run of the
// program searched for and loaded (its trace, one file per process), and the
// run's exit code.
std::string LoaderTrace(const UninstallPackage& package, const std::string& arguments, int& exitCode) {
    const fs::path folder = fs::temp_directory_path() / ("uninstall-trace-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        testsupport::ScopedEnvironmentVariable debug("LD_DEBUG", "libs");
        testsupport::ScopedEnvironmentVariable output("LD_DEBUG_OUTPUT", (folder / "trace").c_str());
        // A GUI run finds no display and ends at the toolkit's start.
        testsupport::ScopedEnvironmentVariable display("DISPLAY", nullptr);
        testsupport::ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
        exitCode = package.Run(arguments);
    }
    std::string trace;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        trace += testsupport::ReadFileBytes(entry.path().string());
    fs::remove_all(folder);
    return trace;
}

class WindowsModule : public ::testing::Test {
protected:
    testsupport::MachineImage image_;
};

TEST_F(WindowsModule, OnlyAGuiRunLoadsTheToolkit) {
    UninstallPackage package(RECORDING_ENGINE);
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_GUI_MODULE, ModuleFile()));
    imagefiles::Put(std::string(uninstalltest::kProgramFolder) + "\\tools.isf", "[Uninstall]\r\nTools=2\r\n");
    // A GUI run here has no display: its toolkit cannot start, which refuses the run.
    struct Case {
        const char* arguments;
        bool toolkit;
        int exitCode;
    } cases[] = {{"/S:", false, UninstallExitDone},
                 {"/s: /L:en", false, UninstallExitDone},
                 {"/I:tools.isf", false, UninstallExitDone},
                 {"", true, UninstallExitRefused},
                 {"/L:en /M", true, UninstallExitRefused}};
    for (const Case& c : cases) {
        int exitCode = -1;
        const std::string trace = LoaderTrace(package, c.arguments, exitCode);
        EXPECT_EQ(exitCode, c.exitCode) << c.arguments;
        ASSERT_NE(trace.find("libc.so"), std::string::npos) << "the loader wrote no trace for " << c.arguments;
        for (const char* library : {"libwx_gtk3u_core", "libwx_gtk3u_html", "libgtk-3"})
            EXPECT_EQ(trace.find(library) != std::string::npos, c.toolkit) << c.arguments << ": " << library;
        EXPECT_EQ(trace.find("UninstallGui.dll") != std::string::npos, c.toolkit) << c.arguments;
    }
    // The runs without windows removed as usual.
    EXPECT_TRUE(Contains(package.EngineCalls(), "DoUninstallA"));
}

TEST_F(WindowsModule, AGuiRunWithoutAUsableModuleIsRefused) {
    struct Case {
        const char* label;
        const char* built;  // the built library put there as the module
        const char* text;   // else a file of this text; neither: none
        const char* errorCode;
    } cases[] = {
        {"missing", nullptr, nullptr, "(error code: 126)"},
        {"not a library", nullptr, "MZ damaged", "(error code: 193)"},
        {"without the entry", RECORDING_ENGINE, nullptr, "(error code: 127)"},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image;
        UninstallPackage package(RECORDING_ENGINE);
        ASSERT_TRUE(package.ok());
        if (c.built) {
            ASSERT_TRUE(uninstalltest::CopyBuilt(c.built, ModuleFile()));
        }
        if (c.text) imagefiles::Put(ModuleFile(), c.text);
        EXPECT_EQ(package.Run("/L:en"), UninstallExitRefused) << c.label;
        const Lines log = package.Log();
        EXPECT_TRUE(Contains(log, "UninstallApp::RunWithWindows: could not load the windows' module " + ModuleFile() +
                                      " " + c.errorCode))
            << c.label << "\n" << testing::PrintToString(log);
        EXPECT_TRUE(Contains(package.Journal(),
                             "MessageBox \"Uninstall error\": The uninstaller's windows could not be loaded "
                             "(UninstallGui.dll is missing or damaged). Nothing was removed. [MB_OK|MB_ICONWARNING"))
            << c.label << "\n" << testing::PrintToString(package.Journal());
        EXPECT_TRUE(package.EngineCalls().empty()) << c.label;
        EXPECT_TRUE(package.WrittenScript().empty()) << c.label << ": nothing gathered";
        // A silent run does without the module.
        EXPECT_EQ(package.Run("/S:"), UninstallExitDone) << c.label;
        EXPECT_TRUE(Contains(package.EngineCalls(), "DoUninstallA")) << c.label;
    }
}

// A windows run started while a silent removal of the installed sample
// package runs is a second instance, whether the removal has only begun or
// its last pass has already taken the windows' module and the language
// files: the single-instance box, in words, and exit 2, nothing loaded.
TEST_F(WindowsModule, AWindowsRunDuringARemovalIsASecondInstance) {
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    testsupport::TempDir work;
    const std::string prepared = work.path() + "/prepared";
    ASSERT_TRUE(killpoint::CopyImage(image_.root(), prepared));
    const std::string removal = std::string("\"") + uninstalltest::kSampleUninstall + "\"";

    // Where the removal stands, numbered by a run that is never held: its
    // first change of the product, and the first after the module went (no
    // registry write, which would hold the store's lock).
    std::vector<winshim::testing::ImageChange> changes;
    {
        const std::string counted = work.path() + "/counted";
        ASSERT_TRUE(killpoint::CopyImage(prepared, counted));
        killpoint::ImageInUse use(counted);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(counted));
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        ASSERT_EQ(testsupport::RunImageProgram(removal + " /S:"), UninstallExitDone);
        changes = winshim::testing::CountedChanges(counted);
    }
    auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        return text;
    };
    unsigned long long first = 0, afterModule = 0;
    bool moduleGone = false;
    for (const winshim::testing::ImageChange& change : changes) {
        const std::string what = upper(change.what);
        if (change.kind == "registry" || what.find("\\LOCAL SETTINGS\\TEMP\\") != std::string::npos) continue;
        if (!first) first = change.number;
        if (moduleGone && !afterModule) afterModule = change.number;
        if (change.kind == "delete" && what.find("\\UNINSTALLGUI.DLL") != std::string::npos) moduleGone = true;
    }
    ASSERT_TRUE(first && afterModule) << "the removal took no windows' module";

    for (const unsigned long long at : {first, afterModule}) {
        SCOPED_TRACE("held at change " + std::to_string(at));
        const std::string root = work.path() + "/k" + std::to_string(at);
        ASSERT_TRUE(killpoint::CopyImage(prepared, root));
        killpoint::ImageInUse use(root);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        void* held = nullptr;
        {
            testsupport::ScopedEnvironmentVariable hold("WINSHIM_FAULT", ("hold:" + std::to_string(at)).c_str());
            held = uninstalltest::StartProcess(removal + " /S:");
        }
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(winshim::testing::WaitForHeldChange(root, 60000));
        EXPECT_EQ(imagefiles::Exists(std::string(uninstalltest::kSampleUninstall).substr(
                                         0, std::string(uninstalltest::kSampleUninstall).rfind('\\')) +
                                     "\\UninstallGui.dll"),
                  at == first);
        int exitCode = -1;
        {
            // Were the module loaded, a run without a display would end at the toolkit's start.
            testsupport::ScopedEnvironmentVariable display("DISPLAY", nullptr);
            testsupport::ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
            exitCode = testsupport::RunImageProgram(removal);
        }
        const std::string journal = testsupport::ReadFileBytes(root + "/journal.log");
        EXPECT_TRUE(winshim::testing::ReleaseHeldChange(root));
        EXPECT_EQ(uninstalltest::WaitForExit(held), UninstallExitDone);
        EXPECT_EQ(exitCode, UninstallExitAlreadyRunning);
        EXPECT_NE(journal.find("MessageBox \"Error\": The uninstaller is already running. [MB_OK|MB_ICONWARNING"),
                  std::string::npos)
            << journal;
        EXPECT_EQ(journal.find("could not be loaded"), std::string::npos) << journal;
        EXPECT_EQ(journal.find("#"), std::string::npos) << journal;
    }
}

}  // namespace
