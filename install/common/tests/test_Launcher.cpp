// Starting programs and batch files: waiting, the message pump, the folder
// of the start, the normal-user token and the batch route.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "Launcher.h"
#include "MachineImage.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"

namespace {

using imagefiles::LogCapture;
using Lines = std::vector<std::string>;

// The Windows path SetUp installs the test program at, and the program the command lines below
// start.
const char kProgram[] = "C:\\tools\\testprog.exe";

// Puts the test program into the image at a Windows path.
void InstallTestProgram(const std::string& windowsPath = kProgram) {
    // The Windows path is mapped into the image on the host. Parent folders are made first because
    // copy_file throws when the target folder is missing. Overwriting lets SetUp run again before
    // each test.
    const std::string host = imagefiles::HostPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(TESTPROG_PROGRAM, host, std::filesystem::copy_options::overwrite_existing);
}

// What the test program recorded of its start: command line, folder, show
// command and "normaluser" or "fulluser".
Lines Recorded(const std::string& windowsPath) {
    // Splits on CRLF. A final CRLF leaves no empty last line: for "a\r\nb\r\n", start goes 0, 3,
    // 6, and the loop stops at size 6 with two lines. The tests expect four lines: [0] command
    // line, [1] folder, [2] show command and [3] user kind.
    Lines lines;
    const std::string text = imagefiles::Get(windowsPath);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The starting values are ones LaunchProgram should not leave behind, so the tests see whether
// both outputs were written. For example, an empty command line must turn 12345 into 0.
struct Result {
    int error = -1;
    DWORD exitCode = 12345;
};

// A new Launcher for each call. By default there is no token, show command 0 and no change of
// folder. Both results come back through the reference arguments.
Result Launch(const char* line, bool wait, HANDLE token = nullptr, int show = 0, bool changeDirectory = false) {
    Launcher launcher;
    Result r;
    launcher.LaunchProgram(line, wait, false, changeDirectory, token, show, 0, r.error, r.exitCode);
    return r;
}

std::string CurrentDirectory() {
    // The buffer starts empty, so a failed call gives an empty string.
    char buffer[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { InstallTestProgram(); }
};

TEST_F(LauncherTest, AnEmptyCommandLineIsAnInvalidParameter) {
    // Null and empty are both rejected, and the exit code is still set to 0.
    for (const char* line : {static_cast<const char*>(nullptr), ""}) {
        Result r = Launch(line, true);
        EXPECT_EQ(r.error, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(r.exitCode, 0u);
    }
}

TEST_F(LauncherTest, WaitsForTheProgramAndGivesItsExitCode) {
    // The test program ends with the number that follows "exit".
    Result r = Launch("C:\\tools\\testprog.exe exit 7", true);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.exitCode, 7u);

    Launcher launcher;
    DWORD exitCode = 0;
    // RunAndWait answers 0 on success and hands the exit code back through its reference argument.
    EXPECT_EQ(launcher.RunAndWait("C:\\tools\\testprog.exe exit 9", false, exitCode, false, nullptr, 0, 0, false), 0);
    EXPECT_EQ(exitCode, 9u);
}

TEST_F(LauncherTest, AProgramThatIsNotThereGivesTheSystemsError) {
    Result r = Launch("C:\\tools\\missing.exe /x", true);
    EXPECT_EQ(r.error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.exitCode, 0u);
}

TEST_F(LauncherTest, TheShowCommandReachesTheProgram) {
    struct Case {
        int given;
        const char* seen;
    } cases[] = {{0, "8"}, {SW_SHOWMAXIMIZED, "3"}};
    for (const Case& c : cases) {
        Result r = Launch("C:\\tools\\testprog.exe write-cmdline C:\\start.txt", true, nullptr, c.given);
        ASSERT_EQ(r.error, 0);
        const Lines start = Recorded("C:\\start.txt");
        ASSERT_EQ(start.size(), 4u);
        EXPECT_EQ(start[0], "C:\\tools\\testprog.exe write-cmdline C:\\start.txt");
        EXPECT_EQ(start[2], c.seen) << c.given;
        // No token was given, so the program runs as the full user.
        EXPECT_EQ(start[3], "fulluser");
    }
}

TEST_F(LauncherTest, WithoutWaitItReturnsAtOnceWithNothingToReport) {
    Launcher launcher;
    // RunDetached answers 0 at once. The program it starts sleeps, writes late.txt and exits 5,
    // but that 5 is never seen.
    EXPECT_EQ(launcher.RunDetached("C:\\tools\\testprog.exe sleep 300 write-cmdline C:\\late.txt exit 5", false,
                                   nullptr, 0, 0),
              0);
    Result r = Launch("C:\\tools\\testprog.exe exit 6", false);
    EXPECT_EQ(r.error, 0);
    // Started without waiting, the program's exit code of 6 is not reported, and 0 is given
    // instead.
    EXPECT_EQ(r.exitCode, 0u) << "not waited for, so no exit code";
    // The detached program goes on by itself.
    for (int i = 0; i < 200 && !imagefiles::Exists("C:\\late.txt"); ++i) Sleep(50);
    EXPECT_TRUE(imagefiles::Exists("C:\\late.txt"));
}

TEST_F(LauncherTest, TheProgramsFolderIsCurrentOnlyDuringTheStart) {
    imagefiles::MakeFolder("C:\\start here");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\start here"));
    // The second copy gives the bare name in the last case a program to run.
    InstallTestProgram("C:\\WINDOWS\\system32\\testprog.exe");
    struct Case {
        const char* line;
        const char* folderSeen;
    } cases[] = {
        {"C:\\tools\\testprog.exe write-cmdline C:\\start.txt", "C:\\tools"},
        {"\"C:\\tools\\testprog.exe\" write-cmdline C:\\start.txt", "C:\\tools"},
        // A program without folder leaves the current directory as it is.
        {"testprog.exe write-cmdline C:\\start.txt", "C:\\start here"},
    };
    for (const Case& c : cases) {
        // With the change of folder on, both the quoted and the unquoted path show C:\tools to the
        // program, and afterwards the current directory is back to C:\start here.
        Result r = Launch(c.line, true, nullptr, 0, true);
        ASSERT_EQ(r.error, 0) << c.line;
        const Lines start = Recorded("C:\\start.txt");
        ASSERT_EQ(start.size(), 4u);
        EXPECT_EQ(start[1], c.folderSeen) << c.line;
        EXPECT_EQ(CurrentDirectory(), "C:\\start here") << c.line;
    }
}

TEST_F(LauncherTest, AFolderThatCannotBeMadeCurrentIsLoggedAndTheStartGoesOn) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\tools"));
    LogCapture log;
    // C:\nowhere does not exist, so the change of folder fails with error 2 and is logged, but the
    // start is still tried. It then fails as well, and the current directory stays C:\tools.
    Result r = Launch("C:\\nowhere\\testprog.exe exit 1", true, nullptr, 0, true);
    EXPECT_NE(r.error, 0) << "the program is not there either";
    EXPECT_EQ(CurrentDirectory(), "C:\\tools");
    EXPECT_EQ(log.Lines(), (Lines{"Launch:LaunchProgram: could not change dirs to C:\\nowhere", "\tError code 2"}));
}

TEST_F(LauncherTest, BatchFilesRunThroughTheCommandInterpreter) {
    // Batch paths hold spaces and are quoted. Both .bat and .BAT are taken as batch files.
    imagefiles::Put("C:\\my batches\\run it.bat", "@echo off\r\nC:\\tools\\testprog.exe write-cmdline C:\\batch.txt\r\nexit 3\r\n");
    imagefiles::Put("C:\\my batches\\lower.bat", "exit 4\r\n");
    imagefiles::Put("C:\\my batches\\UPPER.BAT", "exit 5\r\n");
    struct Case {
        const char* line;
        DWORD exitCode;
    } cases[] = {
        {"\"C:\\my batches\\run it.bat\" first second", 3},
        {"\"C:\\my batches\\lower.bat\"", 4},
        {"\"C:\\my batches\\UPPER.BAT\" x", 5},
    };
    for (const Case& c : cases) {
        // Wait or not, the interpreter's end is awaited and its code reported.
        Result r = Launch(c.line, false);
        EXPECT_EQ(r.error, 0) << c.line;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.line;
    }
    const Lines started = Recorded("C:\\batch.txt");
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[3], "fulluser");
}

// A normal user's token straight from the Safer API.
HANDLE NormalUserToken() {
    // The level is closed whether or not the token was computed. Any failure gives nullptr, and
    // the caller closes a token it gets.
    SAFER_LEVEL_HANDLE level = nullptr;
    if (!SaferCreateLevel(SAFER_SCOPEID_USER, SAFER_LEVELID_NORMALUSER, 0, &level, nullptr)) return nullptr;
    HANDLE token = nullptr;
    const BOOL computed = SaferComputeTokenFromLevel(level, nullptr, &token, 0, nullptr);
    SaferCloseLevel(level);
    return computed ? token : nullptr;
}

TEST_F(LauncherTest, ABatchFileWithTheUsersTokenRunsAsThatUser) {
    imagefiles::Put("C:\\b\\limited.bat", "C:\\tools\\testprog.exe write-cmdline C:\\batch.txt\r\nexit 2\r\n");
    HANDLE token = NormalUserToken();
    ASSERT_NE(token, nullptr);
    // The handle is closed only after Launch returns. Batch files are waited for, so the
    // interpreter has already used it.
    Result r = Launch("C:\\b\\limited.bat arg", false, token);
    CloseHandle(token);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.exitCode, 2u) << "waited for like every batch file";
    const Lines started = Recorded("C:\\batch.txt");
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[3], "normaluser");
}

TEST_F(LauncherTest, ABatchFileWhoseInterpreterCannotStartIsAnError) {
    imagefiles::Put("C:\\b\\any.bat", "exit 0\r\n");
    const char* previous = std::getenv("WINSHIM_TOOL");
    // The old value is copied, because the pointer from getenv need not stay valid after setenv.
    const std::string saved = previous ? previous : "";
    // The tool path is pointed at a place that does not exist, which this test expects to keep the
    // command interpreter from starting. It is restored right after the call, before any check.
    setenv("WINSHIM_TOOL", "/nonexistent/winshim", 1);
    LogCapture log;
    Result r = Launch("C:\\b\\any.bat", true);
    if (previous)
        setenv("WINSHIM_TOOL", saved.c_str(), 1);
    else
        unsetenv("WINSHIM_TOOL");
    EXPECT_EQ(r.error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.exitCode, 0u);
    // The logged command shows the unquoted batch path quoted after "cmd.exe /C".
    EXPECT_EQ(log.Lines(),
              (Lines{"Launcher::LaunchProgram: the command interpreter could not be started: "
                     "C:\\WINDOWS\\system32\\cmd.exe /C \"C:\\b\\any.bat\"",
                     "\tError code 2"}));
}

// Counts what its window was sent, and the ticks of the wait.
struct Counts {
    int paints = 0;
    int clicks = 0;
};
// Global because the window procedure has no other way to reach the test. It is reset before each
// wait.
Counts g_counts;

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        ++g_counts.paints;
        // Validating ends the paint; left invalid, the window would be sent WM_PAINT again and
        // again.
        ValidateRect(window, nullptr);
        return 0;
    }
    if (message == WM_LBUTTONDOWN) ++g_counts.clicks;
    return DefWindowProcA(window, message, wParam, lParam);
}

class TickingLauncher : public Launcher {
public:
    // Counts the launcher's calls to OnWaitTick during a wait.
    void OnWaitTick() override { ++ticks; }
    int ticks = 0;
};

// A window with a click queued and a paint due while the launcher waits
// for a program; what the window was sent, the ticks, and whether the click
// is still queued afterwards.
struct PumpOutcome {
    Counts counts;
    int ticks = 0;
    DWORD exitCode = 0;
    bool clickQueued = false;
};

PumpOutcome WaitWithQueuedMessages(bool pump, bool paintOnly) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindow;
    windowClass.lpszClassName = "CountingWindow";
    // Registration fails on every call after the first, but the class stays registered, so window
    // creation still works.
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, "CountingWindow", "counting", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    PumpOutcome outcome;
    // Without a window the default outcome comes back, and its exit code of 0 fails the caller's
    // check for 4.
    if (!window) return outcome;
    g_counts = Counts();
    // A click is queued and a paint made due before the wait. The program sleeps 1500 ms, so the
    // wait lasts long enough to tick and pump.
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
    InvalidateRect(window, nullptr, FALSE);
    TickingLauncher launcher;
    EXPECT_EQ(launcher.RunAndWait("C:\\tools\\testprog.exe sleep 1500 exit 4", pump, outcome.exitCode, false, nullptr,
                                  0, 0, paintOnly),
              0);
    outcome.counts = g_counts;
    outcome.ticks = launcher.ticks;
    MSG message;
    // Removes only this window's queued click. Success means the launcher left it in the queue.
    outcome.clickQueued = PeekMessageA(&message, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE) != 0;
    DestroyWindow(window);
    return outcome;
}

TEST_F(LauncherTest, ThePumpWhileWaiting) {
    struct Case {
        const char* what;
        bool pump;
        bool paintOnly;
        // The same flag is used for both checks: ticks > 0 and paints > 0.
        bool ticks;  // OnWaitTick called, paints handled
        int clicks;
        bool clickQueued;
    } cases[] = {
        {"paint only: the click is dropped", true, true, true, 0, false},
        {"full pump: everything is dispatched", true, false, true, 1, false},
        {"no pump: the queue is left alone", false, false, false, 0, true},
    };
    for (const Case& c : cases) {
        const PumpOutcome outcome = WaitWithQueuedMessages(c.pump, c.paintOnly);
        EXPECT_EQ(outcome.exitCode, 4u) << c.what;
        EXPECT_EQ(outcome.ticks > 0, c.ticks) << c.what;
        EXPECT_EQ(outcome.counts.paints > 0, c.ticks) << c.what;
        EXPECT_EQ(outcome.counts.clicks, c.clicks) << c.what;
        EXPECT_EQ(outcome.clickQueued, c.clickQueued) << c.what;
    }
}

TEST(ShowWinHelp, AsksWinHelpForTheFile) {
    ShowWinHelp(nullptr, "C:\\help\\driver.hlp", HELP_CONTEXT, 42);
    const std::string text = testsupport::ReadFileBytes(winshim::JournalPath());
    // The journal line records the help file, HELP_CONTEXT as command 1 and the data 42.
    EXPECT_NE(text.find("WinHelp \"C:\\help\\driver.hlp\" command 1 data 42"), std::string::npos) << text;
}

}  // namespace
