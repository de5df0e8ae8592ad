// Actions that hand work to other code: programs, library functions and
// Windows Installer packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "ActionTestSupport.h"
#include "FileOp.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "Launcher.h"
#include "MachineImage.h"
#include "MsiPackageInstallAction.h"
#include "RecordFixture.h"
#include "RunLibAction.h"
#include "RunProgramAction.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"

using imagefiles::LogCapture;
using namespace actiontest;

namespace {

const char kProgram[] = "C:\\tools\\testprog.exe";

class ProgramActionsTest : public ::testing::Test {
protected:
    void SetUp() override { InstallHostFile(TESTPROG_PROGRAM, kProgram); }
    void TearDown() override {
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetDeleteOnSave(false);
    }

    testsupport::MachineImage image;
    LogCapture log;
};

// --- RunProgram ---

TEST_F(ProgramActionsTest, WaitedProgramGivesItsWholeWeightInAll) {
    RecordingSink sink;
    SinkInstalled installed(&sink);
    struct Case {
        const char* what;
        bool virtualClock;  // the wait's seconds pass at once, more of them than the weight
    } cases[] = {{"short program", false}, {"long program", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.advances.clear();
        std::unique_ptr<winshim::testing::ScopedVirtualClock> clock;
        if (c.virtualClock) clock = std::make_unique<winshim::testing::ScopedVirtualClock>();
        ActionSet set;
        set.Add(new RunProgramAction({kProgram, "TRUE", "10", "sleep 200"}));
        EXPECT_EQ(set.Thaw("Comp", false), Completed);
        EXPECT_EQ(std::accumulate(sink.advances.begin(), sink.advances.end(), 0), 10);
        if (c.virtualClock) {
            // One unit per second of the wait, nothing left for the set to give.
            std::vector<int> given;
            for (int units : sink.advances)
                if (units != 0) given.push_back(units);
            EXPECT_EQ(given, std::vector<int>(10, 1));
        }
    }
}

TEST_F(ProgramActionsTest, WaitSavesTheRecordAndTakesInWhatTheProgramWrote) {
    UninstallLog& record = GlobalUninstallLog();
    record.SetProductKey("P1");
    record.SetCurrentComponent("Comp");
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Comp", "C:\\old.txt"));
    const std::string recordFile = recordtest::RecordFile();

    // A program that leaves the record as it found it.
    EXPECT_TRUE(RunProgramAction({kProgram, "TRUE", "0", "exit 3"}).Perform());
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\old.txt"));
    EXPECT_NE(imagefiles::Get(recordFile).find("C:\\old.txt"), std::string::npos);

    // A program that removes that item and writes another.
    RunProgramAction rewrite(
        {kProgram, "true", "0", "write-args " + recordFile + " [Comp_Files,P1] C:\\new.txt=1"});
    EXPECT_TRUE(rewrite.Perform());
    EXPECT_FALSE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\old.txt"));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\new.txt"));
    EXPECT_EQ(record.GetProductKey(), "P1");
    EXPECT_EQ(record.GetCurrentComponent(), "Comp");
}

// A record that cannot be saved is not read back over what only memory
// holds: every item recorded since the last good save stays.
TEST_F(ProgramActionsTest, WaitKeepsTheRecordInMemoryWhenItCannotBeSaved) {
    UninstallLog& record = GlobalUninstallLog();
    record.SetProductKey("P1");
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Comp", "C:\\saved.txt"));
    ASSERT_TRUE(record.Save());
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Comp", "C:\\unsaved.txt"));
    const std::string recordFile = recordtest::RecordFile();
    ASSERT_TRUE(SetFileAttributesA(recordFile.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(RunProgramAction({kProgram, "TRUE", "0", "exit 0"}).Perform());
    SetFileAttributesA(recordFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\saved.txt"));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\unsaved.txt"));
    EXPECT_EQ(imagefiles::Get(recordFile).find("C:\\unsaved.txt"), std::string::npos);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "RunProgramAction::runAndWait: the install record could not be saved; it is kept in memory "
                        "and not read again."),
              lines.end());
}

TEST_F(ProgramActionsTest, ProgramThatCannotStart) {
    UninstallLog& record = GlobalUninstallLog();
    record.SetProductKey("P1");
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Comp", "C:\\kept.txt"));
    RunProgramAction action({"C:\\tools\\gone.exe", "TRUE", "5", ""});
    EXPECT_FALSE(action.Perform());
    // Saved and read again all the same.
    EXPECT_NE(imagefiles::Get(recordtest::RecordFile()).find("C:\\kept.txt"), std::string::npos);
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\kept.txt"));
    EXPECT_EQ(log.Lines().back(), "RunProgramAction::Perform: could not run gone.exe\".");
}

TEST_F(ProgramActionsTest, ProgramNotWaitedForLeavesTheRecordAlone) {
    UninstallLog& record = GlobalUninstallLog();
    record.SetProductKey("P1");
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Comp", "C:\\memory.txt"));
    EXPECT_TRUE(RunProgramAction({kProgram, "FALSE", "3", "write-cmdline C:\\nowait.txt"}).Perform());
    EXPECT_FALSE(imagefiles::Exists(recordtest::RecordFile()));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "Comp", "C:\\memory.txt"));
}

TEST_F(ProgramActionsTest, QuotedProgramAndRunLater) {
    InstallHostFile(TESTPROG_PROGRAM, "C:\\Program Files\\Vendor Tools\\testprog.exe");
    RecordingSink sink;
    {
        SinkInstalled installed(&sink);
        EXPECT_TRUE(RunProgramAction({"C:\\Program Files\\Vendor Tools\\testprog.exe", "runlater", "1", "a b"})
                        .Perform());
        EXPECT_EQ(sink.commands, Strings{"5 \"C:\\Program Files\\Vendor Tools\\testprog.exe\" a b -1"});
    }
    EXPECT_FALSE(RunProgramAction({kProgram, "RunLater", "1", "a"}).Perform());
    EXPECT_FALSE(RunProgramAction({kProgram, "MAYBE", "1", "a"}).Perform());
    EXPECT_EQ(log.Lines(), (Strings{"RunProgramAction::run: no user interface to start the program later.",
                                    "RunProgramAction::Perform: could not run testprog.exe\".",
                                    "RunProgramAction::run: unknown mode of testprog.exe\".",
                                    "RunProgramAction::Perform: could not run testprog.exe\"."}));

    // The path with blanks reaches the program as one field, the arguments after one blank.
    EXPECT_TRUE(RunProgramAction({"C:\\Program Files\\Vendor Tools\\testprog.exe", "TRUE", "1",
                                  "write-cmdline C:\\quoted.txt"})
                    .Perform());
    const Strings started = Split(imagefiles::Get("C:\\quoted.txt"));
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0], "\"C:\\Program Files\\Vendor Tools\\testprog.exe\" write-cmdline C:\\quoted.txt");
}

TEST_F(ProgramActionsTest, AsUserRunsWithANormalUsersRights) {
    struct Case {
        bool limited;
        const char* expected;
    } cases[] = {{false, "fulluser"}, {true, "normaluser"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_TRUE(RunProgramAction({kProgram, "TRUE", "1", "write-cmdline C:\\user.txt"}, c.limited).Perform());
        const Strings started = Split(imagefiles::Get("C:\\user.txt"));
        ASSERT_EQ(started.size(), 4u);
        EXPECT_EQ(started[3], c.expected);
    }
}

TEST_F(ProgramActionsTest, Equality) {
    RunProgramAction a({kProgram, "TRUE", "1", "x"});
    RunProgramAction same({"c:\\TOOLS\\testprog.exe", "true", "7", "X"});
    RunProgramAction otherMode({kProgram, "FALSE", "1", "x"});
    RunProgramAction otherArgs({kProgram, "TRUE", "1", "y"});
    RunLibAction lib({"C:\\a.dll", "F", "x"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&otherMode));
    EXPECT_FALSE(a.IsEqual(&otherArgs));
    EXPECT_FALSE(a.IsEqual(&lib));
    EXPECT_TRUE(lib.IsEqual(std::make_unique<RunLibAction>(std::vector<CStdString>{"c:\\A.DLL", "f", "X"}).get()));
    EXPECT_FALSE(lib.IsEqual(&a));
    MsiPackageInstallAction msi({"C:\\p.msi"});
    EXPECT_FALSE(msi.IsEqual(&msi));
    EXPECT_EQ(a.weight, 1);
    EXPECT_EQ(same.weight, 7);
    EXPECT_EQ(lib.weight, 0);
    EXPECT_EQ(msi.weight, 1);
}

TEST(GetLimitedUserToken, NoneBeforeWindowsXPAndNoLibraryLoaded) {
    testsupport::MachineImage image("2000");
    EXPECT_EQ(GetModuleHandleA("advapi32.dll"), nullptr);
    EXPECT_EQ(RunProgramAction::GetLimitedUserToken(), nullptr);
    EXPECT_EQ(GetModuleHandleA("advapi32.dll"), nullptr);
}

TEST(GetLimitedUserToken, ANormalUsersTokenOnWindowsXPAndLater) {
    for (const char* os : {"XP", "2003", "VISTA"}) {
        testsupport::MachineImage image(os);
        HANDLE token = RunProgramAction::GetLimitedUserToken();
        EXPECT_NE(token, nullptr) << os;
        if (token) CloseHandle(token);
    }
}

TEST(GetLimitedUserToken, AMissingPieceOfTheSaferApiIsLogged) {
    testsupport::MachineImage image("XP");
    LogCapture log;
    {
        winshim::testing::ScopedModuleMissing missing("advapi32");
        EXPECT_EQ(RunProgramAction::GetLimitedUserToken(), nullptr);
    }
    for (const char* entry : {"SaferCreateLevel", "SaferComputeTokenFromLevel", "SaferCloseLevel"}) {
        winshim::testing::ScopedEntryPointMissing missing("advapi32", entry);
        EXPECT_EQ(RunProgramAction::GetLimitedUserToken(), nullptr) << entry;
    }
    EXPECT_EQ(log.Lines(), (Strings{"RunProgramAction::GetLimitedUserToken(): cannot load advapi32.dll!",
                                    "RunProgramAction::GetLimitedUserToken(): cannot get SaferCreateLevel function!",
                                    "RunProgramAction::GetLimitedUserToken(): cannot get SaferComputeTokenFromLevel "
                                    "function!",
                                    "RunProgramAction::GetLimitedUserToken(): cannot get SaferCloseLevel function!"}));
}

// --- RunLibFunction ---

const char kLibrary[] = "C:\\Vendor\\steps.dll";

class RunLibTest : public ProgramActionsTest {
protected:
    void SetUp() override {}
    TestLibrary library{RUNLIB_LIBRARY, kLibrary};
};

TEST_F(RunLibTest, CallsTheFunctionAfterHandingOverTheLog) {
    struct Case {
        const char* what;
        const char* answers;
        const char* function;
        const char* missingEntry;
        bool result;
        Strings calls;
        Strings logged;
    } cases[] = {
        {"success", "", "RunStep", nullptr, true, {"SetupDebugLog C:\\logs\\test.log", "RunStep my text"}, {}},
        {"function fails", "RunStep 0\n", "RunStep", nullptr, false,
         {"SetupDebugLog C:\\logs\\test.log", "RunStep my text"},
         {"RunLibAction::Perform: The function RunStep failed."}},
        {"no such function", "", "Missing", nullptr, false, {"SetupDebugLog C:\\logs\\test.log"},
         {"RunLibAction::Perform: Call to the function Missing failed."}},
        {"no log entry", "", "RunStep", "SetupDebugLog", true, {"RunStep my text"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.Answer(c.answers);
        const auto missing = library.Missing(c.missingEntry);
        const size_t before = log.Lines().size();
        RunLibAction action({kLibrary, c.function, "my text"});
        EXPECT_EQ(action.Perform(), c.result);
        EXPECT_EQ(library.Calls(), c.calls);
        EXPECT_EQ(LinesAfter(log.Lines(), before), c.logged);
    }
}

TEST_F(RunLibTest, TextStaysValidWhileTheLibraryIsLoaded) {
    typedef const char* (*LastTextFn)();
    auto action = std::make_unique<RunLibAction>(std::vector<CStdString>{kLibrary, "RunStep", "kept"});
    ASSERT_TRUE(action->Perform());
    HMODULE library = GetModuleHandleA(kLibrary);
    ASSERT_NE(library, nullptr);
    auto lastText = reinterpret_cast<LastTextFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "LastStepText")));
    ASSERT_NE(lastText, nullptr);
    EXPECT_STREQ(lastText(), "kept");
    action.reset();
    // Freed with the action.
    EXPECT_EQ(GetModuleHandleA(kLibrary), nullptr);
}

TEST_F(RunLibTest, RelativePathComesFromTheProgramsFolderOnly) {
    char own[MAX_PATH] = "";
    ASSERT_GT(GetModuleFileNameA(nullptr, own, MAX_PATH), 0u);
    std::string folder = own;
    folder.erase(folder.find_last_of('\\'));
    // A library of that name in the current directory is not taken.
    InstallHostFile(RUNLIB_LIBRARY, "C:\\work\\helper.dll");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
    RunLibAction missing({"helper.dll", "RunStep", "x"});
    EXPECT_FALSE(missing.Perform());
    SetCurrentDirectoryA("C:\\");
    EXPECT_EQ(log.Lines().back(), "RunLibAction::Perform: could not load the DLLhelper.dll. (error code: 126)");

    InstallHostFile(RUNLIB_LIBRARY, folder + "\\helper.dll");
    RunLibAction found({"helper.dll", "RunStep", "x"});
    EXPECT_TRUE(found.Perform());
    EXPECT_EQ(Split(ReadHost(imagefiles::HostPath(folder + "\\helper.dll") + ".calls")).back(), "RunStep x");
}

// --- MsiPackage ---

class MsiPackageTest : public ProgramActionsTest {
protected:
    void SetUp() override {
        ProgramActionsTest::SetUp();
        imagefiles::Put("C:\\pkgs\\tool.msi", "package");
        RebootRequired = false;
    }
    void TearDown() override {
        RebootRequired = false;
        ProgramActionsTest::TearDown();
    }
    // Puts a program that does the commands in place of msiexec.
    static void ReplaceMsiexec(const std::string& commands) {
        InstallHostFile(TESTPROG_PROGRAM, "C:\\WINDOWS\\system32\\msiexec.exe");
        imagefiles::Put("C:\\WINDOWS\\system32\\msiexec.commands", commands);
    }
};

TEST_F(MsiPackageTest, PackageAloneGoesToMsiexec) {
    MsiPackageInstallAction action({"C:\\pkgs\\tool.msi"});
    EXPECT_TRUE(action.Perform()) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(JournalLinesWith("msiexec:").size(), 1u);
    EXPECT_NE(JournalLinesWith("msiexec:")[0].find("msiexec: installed C:\\pkgs\\tool.msi"), std::string::npos);
    EXPECT_FALSE(RebootRequired);
}

// The image's own msiexec knows one command line.
TEST_F(MsiPackageTest, SystemMsiexecRefusesOtherCommandLines) {
    struct Case {
        const char* line;
        DWORD exitCode;
    } cases[] = {{"msiexec /I C:\\pkgs\\tool.msi /Q", 0},
                 {"msiexec /i \"C:\\pkgs\\tool.msi\" /q", 0},
                 {"msiexec /x C:\\pkgs\\tool.msi /q", 1639},
                 {"msiexec /i C:\\pkgs\\tool.msi", 1639},
                 {"msiexec /i C:\\pkgs\\gone.msi /q", 1619}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Launcher launcher;
        DWORD exitCode = 0;
        EXPECT_EQ(launcher.RunAndWait(c.line, false, exitCode, false, nullptr, 0, 0, false), 0);
        EXPECT_EQ(exitCode, c.exitCode);
    }
    EXPECT_EQ(JournalLinesWith("msiexec: installed C:\\pkgs\\tool.msi").size(), 2u);
}

TEST_F(MsiPackageTest, ExitCodesOfMsiexec) {
    struct Case {
        const char* commands;  // empty: the system's own msiexec
        const char* package;
        bool result;
        bool restart;
        Strings logged;
    } cases[] = {
        {"", "C:\\pkgs\\none.msi", false, false, {"Failed to install none.msi (error code 1619)"}},
        {"exit 3010", "C:\\pkgs\\tool.msi", true, true,
         {"! Reboot Required: Due to MSI installation. Inside MsiPackageInstallAction::Perform."}},
        {"exit 1603", "C:\\pkgs\\tool.msi", false, false, {"Failed to install tool.msi (error code 1603)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        if (*c.commands) ReplaceMsiexec(c.commands);
        RebootRequired = false;
        const size_t before = log.Lines().size();
        EXPECT_EQ(MsiPackageInstallAction({c.package}).Perform(), c.result);
        EXPECT_EQ(RebootRequired, c.restart);
        EXPECT_EQ(LinesAfter(log.Lines(), before), c.logged);
    }
}

TEST_F(MsiPackageTest, EngineStepThenPackageWithQuotedPaths) {
    // The engine setup program notes how it was started and asks for a restart.
    InstallHostFile(TESTPROG_PROGRAM, "C:\\setup files\\instmsi.exe");
    imagefiles::Put("C:\\setup files\\instmsi.commands", "write-cmdline C:\\engine.txt exit 3010");
    ReplaceMsiexec("write-cmdline C:\\msiexec.txt");
    imagefiles::Put("C:\\pkgs\\my tool.msi", "package");
    EXPECT_TRUE(MsiPackageInstallAction({"C:\\setup files\\instmsi.exe", "C:\\pkgs\\my tool.msi"}).Perform());
    EXPECT_EQ(Split(imagefiles::Get("C:\\engine.txt"))[0], "\"C:\\setup files\\instmsi.exe\" /c:\"msiinst /delayrebootq\"");
    EXPECT_EQ(Split(imagefiles::Get("C:\\msiexec.txt"))[0],
              "\"C:\\WINDOWS\\system32\\msiexec\" /i \"C:\\pkgs\\my tool.msi\" /q");
    EXPECT_TRUE(RebootRequired);

    // An engine step that fails stops before msiexec.
    imagefiles::Put("C:\\setup files\\instmsi.commands", "exit 1603");
    RebootRequired = false;
    EXPECT_FALSE(MsiPackageInstallAction({"C:\\setup files\\instmsi.exe", "C:\\pkgs\\tool.msi"}).Perform());
    EXPECT_EQ(log.Lines().back(), "Failed to install Windows Installer (error code 1603)");
    EXPECT_FALSE(RebootRequired);
}

TEST_F(MsiPackageTest, WithoutInstallerLocationTheSystemFolderServes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Installer", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "InstallerLocation");
    RegCloseKey(key);
    ReplaceMsiexec("write-cmdline C:\\msiexec.txt");
    EXPECT_TRUE(MsiPackageInstallAction({"C:\\pkgs\\tool.msi"}).Perform());
    EXPECT_EQ(Split(imagefiles::Get("C:\\msiexec.txt"))[0],
              "\"C:\\WINDOWS\\system32\\msiexec\" /i \"C:\\pkgs\\tool.msi\" /q");
}

}  // namespace
