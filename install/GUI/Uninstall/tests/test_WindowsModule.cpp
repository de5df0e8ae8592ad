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
#include "MachineImage.h"
#include "UninstallApp.h"
#include "UninstallPackage.h"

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

}  // namespace
