// The launcher started as a process on a package folder, with the installer
// stand-in recording how it was started. Win32 calls only: these cases also
// run under Wine with the launcher built for Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupPackage.h"
#include "conformance.h"
#include "win32.h"

namespace {

using setuptests::InstallerStart;
using setuptests::LogBody;
using setuptests::SetupPackage;
using Lines = std::vector<std::string>;

// The key the launcher builds from kSetupIni's OEM and Model; "Lang" is the value name given as
// AppName.
const char kLanguageKey[] = "Software\\Acmeinkjet\\Jet 100\\install";
// Without InstallPath64 the 32-bit entry is used; "/x" shows that the arguments are carried over.
const char kSetupIni[] =
    "[Setup]\r\n"
    "InstallPath=install\\InstallGui.exe /x\r\n"
    "OEM=Acme\r\n"
    "Model=Jet 100\r\n"
    "AppName=Lang\r\n";
// The quoted program InstallerCommand builds for the default folder C:\pkg.
const char kInstaller[] = "\"C:\\pkg\\install\\InstallGui.exe\"";

// The log of a run that started the installer with this command line, after
// the given language lines.
Lines LaunchLog(const std::string& registryLanguage, const std::string& commandLanguage, const std::string& command,
                const Lines& before = {}, const Lines& between = {}) {
    // before holds lines logged ahead of the language lines, such as the wizard check. between
    // holds lines logged after the command-line language and before the launch.
    Lines lines = before;
    lines.push_back(std::string("SetupProxy::read registry for the language: ") + kLanguageKey);
    lines.push_back("SetupProxy::language from the regstry: " + registryLanguage);
    lines.push_back("SetupProxy::language from Commandline: " + commandLanguage);
    lines.insert(lines.end(), between.begin(), between.end());
    lines.push_back("SetupProxy:: the setup.ini exists; Launch InstallGUI:  " + command);
    // Compared against LogBody, which reduces the finish line to this prefix.
    lines.push_back("* Finished SetupProxy : ");
    return lines;
}

class SetupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(package_.ok());
        // Clears the registry language so every case starts without one.
        ASSERT_TRUE(setuptests::SetMachineText(kLanguageKey, "Lang", ""));
    }
    SetupPackage package_;
};

TEST_F(SetupEndToEnd, WithoutSetupIniTheDefaultInstallerStartsWithoutLanguage) {
    // Each iteration makes a new package, whose constructor removes Setup.ini, so the launcher
    // takes its default path and "/L:de" has no effect.
    for (const char* arguments : {"", "/L:de"}) {
        SetupPackage package;
        EXPECT_EQ(package.Run(arguments), 0) << arguments;
        const std::vector<InstallerStart> starts = package.InstallerStarts();
        ASSERT_EQ(starts.size(), 1u) << arguments;
        EXPECT_EQ(starts[0].program, "InstallGui");
        EXPECT_EQ(starts[0].commandLine, kInstaller) << arguments;
        EXPECT_EQ(starts[0].folder, "C:\\pkg\\install") << "the installer starts in its own folder";
        const Lines log = package.Log();
        EXPECT_EQ(setuptests::BannerWithoutTime(log),
                  (Lines{"*", log.size() > 1 ? log[1] : "", "| Setup.exe", "| Version: ", "| ",
                         "| SetupProxy: to Launch Install GUI.", log.size() > 7 ? log[7] : ""}));
        // Exactly the eight banner lines, since this path writes no finish line.
        EXPECT_EQ(log.size(), 8u) << "the banner alone";
    }
}

TEST_F(SetupEndToEnd, TheBannerOpensTheLog) {
    ASSERT_TRUE(package_.WriteFile("Setup.ini", kSetupIni));
    ASSERT_EQ(package_.Run(), 0);
    const Lines log = package_.Log();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], "*");
    EXPECT_NE(log[1].find("----"), std::string::npos) << "a rule";
    EXPECT_NE(log[7].find("----"), std::string::npos) << "a rule";
    EXPECT_EQ(log[2].substr(0, 2), "| ");
    // More than "| " plus a few characters, so a date and time are present.
    EXPECT_GT(log[2].size(), 10u) << "the date and time";
    EXPECT_EQ(log[3], "| Setup.exe");
    EXPECT_EQ(log[4], "| Version: ");
    EXPECT_EQ(log[5], "| ");
    EXPECT_EQ(log[6], "| SetupProxy: to Launch Install GUI.");
}

TEST_F(SetupEndToEnd, The32BitCommandStartsFromTheProgramFolder) {
    ASSERT_TRUE(package_.WriteFile("Setup.ini", kSetupIni));
    EXPECT_EQ(package_.Run(), 0);
    const std::vector<InstallerStart> starts = package_.InstallerStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, std::string(kInstaller) + " /x");
    EXPECT_EQ(starts[0].folder, "C:\\pkg\\install");
    // Both language lines are empty because the fixture cleared the registry and no switch was
    // given.
    EXPECT_EQ(LogBody(package_.Log()), LaunchLog("", "", std::string(kInstaller) + " /x"));
}

TEST_F(SetupEndToEnd, TheInstallLanguage) {
    struct Case {
        const char* registry;
        const char* arguments;
        const char* fromCommandLine;  // as logged
        const char* appended;
    } cases[] = {
        {"fr", "", "fr", " /L:fr"},
        {"fr", "/L:de", "de", " /L:de"},
        {"fr", "/L:", "", ""},                 // empties the registry's language
        {"fr", "/l:de", "fr", " /L:fr"},       // lower-case l is no language switch
        {"", "/LANG:de", "de", " /L:de"},      // the text after the colon
        {"fr", "/L", "fr", " /L:fr"},          // no colon: the registry's language stays
        {"", "x /L:de /L:it", "de", " /L:de"},  // the first switch counts
        {"zh_TW", "", "zh_TW", " /L:zh_TW"},
    };
    // A new package for each case deletes the logs of the case before.
    for (const Case& c : cases) {
        SetupPackage package;
        ASSERT_TRUE(package.WriteFile("Setup.ini", kSetupIni));
        // An empty registry entry removes the value.
        ASSERT_TRUE(setuptests::SetMachineText(kLanguageKey, "Lang", c.registry));
        EXPECT_EQ(package.Run(c.arguments), 0) << c.arguments;
        const std::string command = std::string(kInstaller) + " /x" + c.appended;
        const std::vector<InstallerStart> starts = package.InstallerStarts();
        ASSERT_EQ(starts.size(), 1u) << c.arguments;
        EXPECT_EQ(starts[0].commandLine, command) << c.registry << " " << c.arguments;
        EXPECT_EQ(LogBody(package.Log()), LaunchLog(c.registry, c.fromCommandLine, command))
            << c.registry << " " << c.arguments;
    }
}

// Each case puts a quote, blank or "&" into the language. The launcher logs what it read, adds the
// rejection line, and appends nothing.
TEST_F(SetupEndToEnd, ALanguageThatIsNoLanguageCodeIsLeftOut) {
    struct Case {
        const char* registry;
        const char* arguments;
        const char* language;
    } cases[] = {
        {"fr\" /evil", "", "fr\" /evil"},
        {"", "/L:de&calc", "de&calc"},
        {"", "/L:\"de\"", "\"de\""},
    };
    for (const Case& c : cases) {
        SetupPackage package;
        ASSERT_TRUE(package.WriteFile("Setup.ini", kSetupIni));
        ASSERT_TRUE(setuptests::SetMachineText(kLanguageKey, "Lang", c.registry));
        EXPECT_EQ(package.Run(c.arguments), 0) << c.language;
        const std::string command = std::string(kInstaller) + " /x";
        const std::vector<InstallerStart> starts = package.InstallerStarts();
        ASSERT_EQ(starts.size(), 1u) << c.language;
        EXPECT_EQ(starts[0].commandLine, command) << c.language;
        EXPECT_EQ(LogBody(package.Log()),
                  LaunchLog(c.registry, c.language, command, {},
                            {std::string("SetupProxy::language is no language code and is left out: ") + c.language}))
            << c.language;
    }
}

TEST_F(SetupEndToEnd, AnEmptyCommandEndsWithOne) {
    // InstallPath is present but empty.
    ASSERT_TRUE(package_.WriteFile("Setup.ini", "[Setup]\r\nInstallPath=\r\nOEM=Acme\r\n"));
    // Exits with 1 before any language is read, so "/L:de" never reaches the log.
    EXPECT_EQ(package_.Run("/L:de"), 1);
    EXPECT_TRUE(package_.InstallerStarts().empty());
    EXPECT_EQ(LogBody(package_.Log()),
              Lines{"SetupProxy::Failed to launch the InstallGUI : the Command line is empty in Setup.ini. "});
}

TEST_F(SetupEndToEnd, The64BitEntriesAreNotReadOn32BitWindows) {
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    // On a 64-bit Windows the test process runs under WOW64 and the launcher would read
    // InstallPath64.
    if (wow64) GTEST_SKIP() << "a 32-bit Windows is needed";
    // The 64-bit entries name a missing program with the check enabled; being ignored, they leave
    // the 32-bit start unchanged.
    ASSERT_TRUE(package_.WriteFile("Setup.ini", std::string(kSetupIni) +
                                                    "InstallPath64=install\\Missing64.exe\r\nSupportedProcessors=1\r\n"));
    EXPECT_EQ(package_.Run(), 0);
    ASSERT_EQ(package_.InstallerStarts().size(), 1u);
    EXPECT_EQ(package_.InstallerStarts()[0].commandLine, std::string(kInstaller) + " /x");
}

TEST_F(SetupEndToEnd, TheHardwareWizardCheckWithoutTheWizardGoesOn) {
    // With the check on and no wizard window, only the "is on" line precedes the usual log.
    ASSERT_TRUE(package_.WriteFile("Setup.ini", std::string("[HWZ]\r\nHWZCHECK=1\r\n") + kSetupIni));
    EXPECT_EQ(package_.Run(), 0);
    EXPECT_EQ(package_.InstallerStarts().size(), 1u);
    EXPECT_EQ(LogBody(package_.Log()),
              LaunchLog("", "", std::string(kInstaller) + " /x", {"SetupProxy::HardwareWizardCheck is on."}));
}

TEST_F(SetupEndToEnd, AnOpenHardwareWizardStopsTheLaunch) {
    SKIP_ON_WINE("Wine's newdev.dll carries no wizard title");
    // The title has to equal the string the launcher loads from newdev.dll for the window search
    // to match.
    setuptests::TitledWindow wizard("Found New Hardware Wizard");
    ASSERT_TRUE(wizard.ok());
    // "yes" enables the check as well as "1" does.
    ASSERT_TRUE(package_.WriteFile("Setup.ini", std::string("[HWZ]\r\nHWZCHECK=yes\r\n") + kSetupIni));
    EXPECT_EQ(package_.Run(), 0);
    EXPECT_TRUE(package_.InstallerStarts().empty());
    // The run ends before any language lines or finish line.
    EXPECT_EQ(LogBody(package_.Log()), (Lines{"SetupProxy::HardwareWizardCheck is on.",
                                              "SetupProxy::HardwareWizard is active : Finish the SetupProxy..."}));
}

TEST_F(SetupEndToEnd, AProgramFolderWithBlanks) {
    // A folder with a blank, which the launcher's quoting must keep in one piece.
    SetupPackage package("C:\\My Package");
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(package.WriteFile("Setup.ini", kSetupIni));
    EXPECT_EQ(package.Run("/L:it"), 0);
    const std::string command = "\"C:\\My Package\\install\\InstallGui.exe\" /x /L:it";
    const std::vector<InstallerStart> starts = package.InstallerStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, command);
    EXPECT_EQ(starts[0].folder, "C:\\My Package\\install");
    EXPECT_EQ(LogBody(package.Log()), LaunchLog("", "it", command));

    // A quoted program with blanks in the command of Setup.ini.
    SetupPackage quoted("C:\\My Package");
    ASSERT_TRUE(quoted.AddInstaller("my tools\\InstallGui.exe"));
    // The program is quoted in Setup.ini because "my tools" contains a blank; SplitCommand keeps
    // "/y" as its argument.
    ASSERT_TRUE(quoted.WriteFile("Setup.ini", "[Setup]\r\nInstallPath=\"my tools\\InstallGui.exe\" /y\r\n"));
    EXPECT_EQ(quoted.Run(), 0);
    ASSERT_EQ(quoted.InstallerStarts().size(), 1u);
    EXPECT_EQ(quoted.InstallerStarts()[0].commandLine, "\"C:\\My Package\\my tools\\InstallGui.exe\" /y");
    EXPECT_EQ(quoted.InstallerStarts()[0].folder, "C:\\My Package\\my tools");
}

}  // namespace
