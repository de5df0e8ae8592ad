// Processes of the image: finding the program a command line names, starting
// it without a shell, what it sees of its start, waits and exit codes, the
// command interpreter and batch files, system(), and the Safer API.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FilesImage.h"
#include "MachineImage.h"
#include "process_helpers.h"
#include "winshim/kernel32/process_start.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

using winshim_tests::FilesImage;

// The test program's Windows path, and the same file below drive C on the host; SetUp installs it
// there for every Processes test. Its folder names contain blanks, so an unquoted line can be cut
// at them.
constexpr char kProgram[] = "C:\\Program Files\\Test Prog\\testprog.exe";
constexpr char kProgramHost[] = "Program Files/Test Prog/testprog.exe";

// The result of one start: info is zero-filled, so its handles stay null unless the start
// succeeded; the bool conversion is true only for ERROR_SUCCESS.
struct Started {
    DWORD error = ERROR_SUCCESS;
    PROCESS_INFORMATION info{};
    explicit operator bool() const { return error == ERROR_SUCCESS; }
};

// Starts a line with no application name, so the program must be found from the line alone; a
// token selects CreateProcessAsUserA.
Started Start(const std::string& line, const char* directory = nullptr, const STARTUPINFOA* startup = nullptr,
              HANDLE token = nullptr) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // A given record replaces the default whole, cb included, so callers set cb themselves.
    if (startup) si = *startup;
    // CreateProcessA takes the command line as a writable buffer, hence the copy.
    std::string buffer = line;
    Started s;
    const BOOL ok = token ? CreateProcessAsUserA(token, nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                                 directory, &si, &s.info)
                          : CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
                                           &si, &s.info);
    // The error is read right after the call, before anything else can change it.
    s.error = ok ? ERROR_SUCCESS : GetLastError();
    return s;
}

DWORD Finish(Started& s) { return conformance::FinishProcess(s.info); }

class Processes : public FilesImage {
protected:
    void SetUp() override { Install(kProgramHost); }
    // Copies the built test program to rel below drive C, making its folder first;
    // overwrite_existing lets an earlier install or a plain file be replaced.
    void Install(const std::string& rel) const {
        MakeDir(std::filesystem::path(rel).parent_path().string());
        std::filesystem::copy_file(TESTPROG_PATH, Host(rel), std::filesystem::copy_options::overwrite_existing);
    }
    // Starts and waits; the exit code, or the start error in error.
    DWORD Run(const std::string& line, DWORD& error, const char* directory = nullptr) {
        Started s = Start(line, directory);
        error = s.error;
        // 0 both for a failed start and for a program that ended with 0, so callers look at error.
        return s ? Finish(s) : 0;
    }
    // The lines that "write-cmdline" wrote.
    std::vector<std::string> StartRecord(const std::string& rel) const {
        // Splits the record at CRLF; a final CRLF adds no empty line, since the loop stops at the
        // end of the text: for "a\r\nb\r\n", "a" is at 0, "b" at 3, and 6 ends the loop. In the
        // tests the lines are the command line, the current directory, the show command and the
        // user level.
        std::vector<std::string> lines;
        const std::string text = Read(rel);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            // For the last piece end is npos, so substr takes the rest.
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }
};

// ---- The command-line rules --------------------------------------------------

struct ArgumentsCase {
    std::string line;
    std::vector<std::string> args;
};

TEST(CommandLines, SplitIntoArgumentsByTheRuntimeRules) {
    const ArgumentsCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"prog  \t a\t", {"prog", "a"}},
        {"\"C:\\Program Files\\x.exe\" \"a b\" c", {"C:\\Program Files\\x.exe", "a b", "c"}},
        // The program's name keeps its backslashes and loses every quote.
        {"\"C:\\a\"b\\ c", {"C:\\ab\\", "c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},            // 2n+1 backslashes: n and a quote
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},        // 2n backslashes: n, and the quote closes
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},         // backslashes before no quote stay
        {"p e\"\"f", {"p", "ef"}},                   // an empty quoted part
        {"p \"g\"\"h\"", {"p", "g\"h"}},             // a doubled quote inside quotes
        {"p \"\"", {"p", ""}},                       // an empty argument
        {"p \"a\"\"\"b\" \"\"\"\" x\\\\\"y z\" \"\" end", {"p", "a\"b \"\" x\\y", "z \" end"}},
        {"p \"unclosed arg", {"p", "unclosed arg"}},
        {"", {""}},
    };
    for (const ArgumentsCase& c : cases) EXPECT_EQ(winshim::detail::SplitArguments(c.line), c.args) << c.line;
}

TEST(CommandLines, ProgramNamesInTheOrderWindowsTriesThem) {
    // An unquoted line gives one candidate at each run of blanks, in order, ending with the whole
    // line, and the double blank in "a  b" stays in the longer candidate; a quoted name is the
    // only candidate; leading blanks are skipped.
    const ArgumentsCase cases[] = {
        {"C:\\Program Files\\x.exe /a", {"C:\\Program", "C:\\Program Files\\x.exe", "C:\\Program Files\\x.exe /a"}},
        {"\"C:\\Program Files\\x.exe\" /a", {"C:\\Program Files\\x.exe"}},
        {"  prog", {"prog"}},
        {"a  b", {"a", "a  b"}},
    };
    for (const ArgumentsCase& c : cases) {
        std::vector<std::string> names;
        EXPECT_TRUE(winshim::detail::ProgramCandidates(c.line, names)) << c.line;
        EXPECT_EQ(names, c.args) << c.line;
    }
    // No name, only blanks, an unclosed quote or an empty quoted name: no candidates.
    for (const char* line : {"", "   ", "\"C:\\unclosed", "\"\" x"}) {
        std::vector<std::string> names;
        EXPECT_FALSE(winshim::detail::ProgramCandidates(line, names)) << line;
    }
}

// ---- Finding and starting --------------------------------------------------------

TEST_F(Processes, StartErrorsAsWindowsGivesThem) {
    MakeFile("probe dir/text.exe", "hello");
    MakeFile("probe dir/empty.exe", "");
    MakeDir("probe dir/sub.exe");
    Install("probe dir/closed.exe");
    // A real program that may only be read, not run.
    std::filesystem::permissions(Host("probe dir/closed.exe"), std::filesystem::perms::owner_read);
    // A missing program or a line with no usable name gives ERROR_FILE_NOT_FOUND; a file that is
    // no program, text or empty, gives ERROR_BAD_EXE_FORMAT; a folder named like a program, found
    // as given or with ".exe" added, and a program that may not be run give ERROR_ACCESS_DENIED.
    const struct {
        const char* line;
        DWORD error;
    } cases[] = {
        {"", ERROR_FILE_NOT_FOUND},
        {"   ", ERROR_FILE_NOT_FOUND},
        {"C:\\nosuch\\x.exe", ERROR_FILE_NOT_FOUND},  // a missing folder too, as Windows reports it
        {"nosuchprog", ERROR_FILE_NOT_FOUND},
        {"\"C:\\probe dir\\text.exe", ERROR_FILE_NOT_FOUND},  // unclosed quote
        {"\"C:\\probe dir\\text.exe\" x", ERROR_BAD_EXE_FORMAT},
        {"C:\\probe dir\\empty.exe", ERROR_BAD_EXE_FORMAT},
        {"\"C:\\probe dir\\sub.exe\"", ERROR_ACCESS_DENIED},
        {"\"C:\\probe dir\\sub\"", ERROR_ACCESS_DENIED},
        {"\"C:\\probe dir\\closed.exe\" exit 1", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Started s = Start(c.line);
        EXPECT_EQ(s.error, c.error);
        // Only a started process is waited for, so none is left running after the test.
        if (s) Finish(s);
    }
}

TEST_F(Processes, ACopiedProgramStillRuns) {
    // An installer copies programs with CopyFileA; the copy is a program too.
    CreateDirectoryA("C:\\Copied", nullptr);
    // FALSE lets CopyFileA write over an existing file.
    ASSERT_TRUE(CopyFileA(kProgram, "C:\\Copied\\copy.exe", FALSE));
    DWORD error = 0;
    // "exit 5" makes the program end with 5, which Run returns.
    EXPECT_EQ(Run("C:\\Copied\\copy.exe exit 5", error), 5u);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(Processes, AProgramCopiedOverAnotherFileRuns) {
    // The file that was there before was no program: the copy is one all the same.
    CreateDirectoryA("C:\\Copied", nullptr);
    HANDLE old = CreateFileA("C:\\Copied\\over.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(old, "old text", 8, &written, nullptr));
    CloseHandle(old);
    // The copy goes over the plain file written just before; the result must start as a program.
    ASSERT_TRUE(CopyFileA(kProgram, "C:\\Copied\\over.exe", FALSE));
    DWORD error = 0;
    EXPECT_EQ(Run("C:\\Copied\\over.exe exit 7", error), 7u);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(Processes, WrongParametersAreRefused) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    SetLastError(0);
    // Neither an application name nor a command line: ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::string line = std::string("\"") + kProgram + "\"";
    // A null STARTUPINFO is refused the same way.
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A current directory that does not exist gives ERROR_DIRECTORY.
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\nowhere", &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(CreateProcessAsUserA(reinterpret_cast<HANDLE>(0x1234), nullptr, line.data(), nullptr, nullptr, FALSE,
                                      0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Processes, ProgramFoundTheWayWindowsLooks) {
    // A folder whose name has blanks and reads like arguments, for the unquoted case below.
    Install("prog exit 2/x.exe");
    Install("WINDOWS/system32/sysprog.exe");
    Install("Tools/onpath.exe");
    MakeFile("Program Files/first.exe", "not a program");  // the caller's program folder comes first
    Install("WINDOWS/system32/first.exe");
    MakeDir("Work");
    MakeFile("Work/second.exe", "not a program");  // the current directory before the System folder
    Install("WINDOWS/system32/second.exe");
    // The user's Path in HKCU\Environment, so onpath.exe can only be found through C:\Tools.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char path[] = "C:\\Tools";
    // sizeof counts the terminator, which the value stores too.
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path);
    RegCloseKey(key);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Work"));

    // The "not a program" files show the order: the caller's program folder and the current
    // directory come before the System folder, and each such file, taken first, gives
    // ERROR_BAD_EXE_FORMAT; sysprog is found in the System folder and onpath through the user's
    // Path.
    const struct {
        const char* line;
        DWORD error;
        DWORD exitCode;
    } cases[] = {
        {"\"C:\\Program Files\\Test Prog\\testprog.exe\" exit 3", ERROR_SUCCESS, 3},
        {"\"C:\\Program Files\\Test Prog\\testprog\" exit 4", ERROR_SUCCESS, 4},  // ".exe" added
        {"\"c:\\program files\\TEST PROG\\TestProg.EXE\" exit 5", ERROR_SUCCESS, 5},
        // An unquoted path with blanks, tried at each blank; the program's
        // arguments are cut at every blank all the same.
        {"C:\\prog exit 2\\x.exe", ERROR_SUCCESS, 2},
        {"sysprog exit 6", ERROR_SUCCESS, 6},
        {"onpath.exe exit 7", ERROR_SUCCESS, 7},
        {"first exit 8", ERROR_BAD_EXE_FORMAT, 0},
        {"second exit 9", ERROR_BAD_EXE_FORMAT, 0},
        {"..\\Program Files\\Test Prog\\testprog.exe exit 10", ERROR_SUCCESS, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DWORD error = 0;
        const DWORD code = Run(c.line, error);
        EXPECT_EQ(error, c.error);
        // An exit code is checked only where the start succeeded.
        if (c.error == ERROR_SUCCESS) {
            EXPECT_EQ(code, c.exitCode);
        }
    }
    // "C:\prog" is tried before "C:\prog exit 2\x.exe": what is found there is taken.
    MakeFile("prog.exe", "not a program");
    DWORD error = 0;
    Run("C:\\prog exit 2\\x.exe", error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST_F(Processes, ArgumentsReachTheProgramSplitByTheRuntimeRules) {
    DWORD error = 0;
    const std::string line = std::string("\"") + kProgram +
                             "\" write-args \"C:\\args out.txt\" a\\\\\\\"b \"c d\" e\"\"f \"g\"\"h\" i\\j \"\"";
    EXPECT_EQ(Run(line, error), 0u);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Read("args out.txt"), "a\\\"b\nc d\nef\ng\"h\ni\\j\n\n");
}

TEST_F(Processes, ChildSeesItsLineDirectoryAndShowCommand) {
    MakeDir("Temp Dir");
    MakeDir("Other");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // With STARTF_USESHOWWINDOW set, the child records the show command, 8 for SW_SHOWNA.
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
    si.wShowWindow = SW_SHOWNA;
    si.dwX = si.dwY = 1;
    // Odd spacing and quotes stay as given.
    const std::string line = std::string("\"") + kProgram + "\"   write-cmdline   \"C:\\Temp Dir\\start.txt\"  ";
    // The directory is given in lower case; the child sees it with the drive letter in capitals
    // and the rest as written.
    Started s = Start(line, "c:\\temp dir", &si);
    ASSERT_TRUE(s) << s.error;
    EXPECT_NE(s.info.dwProcessId, 0u);
    EXPECT_EQ(Finish(s), 0u);
    // The record holds the line as given, blanks and quotes included, then the directory, the show
    // command, and "fulluser", as no token was used.
    EXPECT_EQ(StartRecord("Temp Dir/start.txt"),
              (std::vector<std::string>{line, "C:\\temp dir", "8", "fulluser"}));

    // Without a directory of its own it gets the caller's.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Other"));
    // No directory and no startup flags: the child gets C:\Other and a show command of 0.
    Started t = Start(std::string("\"") + kProgram + "\" write-cmdline here.txt");
    ASSERT_TRUE(t) << t.error;
    EXPECT_EQ(Finish(t), 0u);
    EXPECT_EQ(StartRecord("Other/here.txt")[1], "C:\\Other");
    EXPECT_EQ(StartRecord("Other/here.txt")[2], "0");
}

TEST_F(Processes, ProgramsOutsideTheLayerGetALineMadeOfTheirArguments) {
    // This test program was not started by the layer.
    const std::string line = GetCommandLineA();
    EXPECT_EQ(line.find("\"C:\\Program Files\\"), 0u) << line;
    STARTUPINFOA si{};
    GetStartupInfoA(&si);
    EXPECT_EQ(si.cb, sizeof si);
    EXPECT_EQ(si.dwFlags, 0u);
}

// ---- Waits and exit codes ------------------------------------------------------------

TEST_F(Processes, WaitWithAndWithoutTimeOut) {
    // Runs for a while and then ends with 12.
    Started s = Start(std::string("\"") + kProgram + "\" sleep 400 exit 12");
    ASSERT_TRUE(s) << s.error;
    // A zero time-out only polls.
    EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The thread handle can be waited on as well, and times out while the process runs.
    EXPECT_EQ(WaitForSingleObject(s.info.hThread, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // The thread handle is signalled once the process ends, and the process handle is too from
    // then on.
    EXPECT_EQ(WaitForSingleObject(s.info.hThread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The thread handle is no process handle.
    EXPECT_FALSE(GetExitCodeProcess(s.info.hThread, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Finish(s), 12u);
}

TEST_F(Processes, TimeOutOnTheVirtualClockTakesNoRealTime) {
    // Long enough to be still running when the virtual wait below returns.
    Started s = Start(std::string("\"") + kProgram + "\" sleep 5000");
    ASSERT_TRUE(s) << s.error;
    {
        // While clock lives, waits and GetTickCount run on the virtual clock: a 60000 ms wait
        // times out, and the tick count moves by exactly 60000.
        winshim::testing::ScopedVirtualClock clock;
        const DWORD before = GetTickCount();
        EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(GetTickCount() - before, 60000u);
    }
    // The child is still running; termination sets its exit code to 42.
    EXPECT_TRUE(TerminateProcess(s.info.hProcess, 42));
    EXPECT_EQ(Finish(s), 42u);
}

// A program started with WINSHIM_CLOCK=virtual sleeps on the virtual clock
// from its start: ten minutes of sleep end at once, while this process's
// clock stays real.
TEST_F(Processes, AProgramStartedOnTheVirtualClockSkipsItsSleeps) {
    // Set only around Start, so the child inherits it and this process keeps the real clock.
    setenv("WINSHIM_CLOCK", "virtual", 1);
    Started s = Start(std::string("\"") + kProgram + "\" sleep 600000 exit 7");
    unsetenv("WINSHIM_CLOCK");
    ASSERT_TRUE(s) << s.error;
    // Thirty real seconds are enough for ten minutes of sleep on the child's virtual clock.
    EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    // The child has already ended, so its exit code stays 7.
    TerminateProcess(s.info.hProcess, 42);
    EXPECT_EQ(Finish(s), 7u);
}

TEST_F(Processes, TerminatedAndSignalledProgramsReportWindowsCodes) {
    Started s = Start(std::string("\"") + kProgram + "\" sleep 10000");
    ASSERT_TRUE(s) << s.error;
    ::kill(static_cast<pid_t>(s.info.dwProcessId), SIGSEGV);
    EXPECT_EQ(Finish(s), 0xC0000005u);

    Started t = Start(std::string("\"") + kProgram + "\" sleep 10000");
    ASSERT_TRUE(t) << t.error;
    ::kill(static_cast<pid_t>(t.info.dwProcessId), SIGTERM);
    EXPECT_EQ(WaitForSingleObject(t.info.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    // An ended process cannot be terminated any more.
    EXPECT_FALSE(TerminateProcess(t.info.hProcess, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Finish(t), 1u);
}

TEST_F(Processes, ProcessWhoseHandlesAreClosedEarlyIsReaped) {
    Started s = Start(std::string("\"") + kProgram + "\" sleep 200");
    ASSERT_TRUE(s) << s.error;
    const pid_t pid = static_cast<pid_t>(s.info.dwProcessId);
    // Both handles close while the program still sleeps; closing the process handle a second time
    // fails.
    EXPECT_TRUE(CloseHandle(s.info.hThread));
    EXPECT_TRUE(CloseHandle(s.info.hProcess));
    EXPECT_FALSE(CloseHandle(s.info.hProcess));
    // Once it ends, nothing of it stays: no zombie under this process.
    bool gone = false;
    // Polls for up to 10 s in steps of 10 ms; kill with signal 0 still succeeds on a zombie, so
    // ESRCH shows the process was reaped.
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST_F(Processes, ChildWorksOnTheSameImage) {
    // A named mutex, taken at once by this process before the child starts.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "TestProgMutex");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    Started s = Start(std::string("\"") + kProgram + "\" hold-mutex TestProgMutex 10 exit 4");
    ASSERT_TRUE(s) << s.error;
    // The child waits for the mutex this process holds.
    EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    // Once released, the child can take the mutex and end with 4.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(Finish(s), 4u);
    CloseHandle(mutex);
}

// ---- The command interpreter and batch files -------------------------------------------

TEST_F(Processes, InterpreterRunsLinesAndBatchFiles) {
    // Batch lines end in CRLF; the file deletes C:\f.txt and exits with 5.
    MakeFile("Temp Dir/job one.bat", "@echo off\r\ndel C:\\f.txt\r\nexit 5\r\n");
    MakeFile("f.txt", "f");
    MakeFile("g.txt", "g");
    // A command file that runs the test program, whose exit code becomes the file's.
    MakeFile("Temp/run.cmd", std::string("\"") + kProgram + "\" write-cmdline C:\\Temp\\ran.txt exit 6\r\n");
    // cmd and command.com, by short name or by full path in any case, run /C lines; deleting a
    // missing file gives 1.
    const struct {
        std::string line;
        DWORD exitCode;
    } cases[] = {
        {"cmd.exe /C exit 3", 3},
        {"cmd /c \"exit 4\"", 4},
        {"C:\\WINDOWS\\system32\\CMD.EXE /C del C:\\g.txt", 0},
        {"C:\\WINDOWS\\command.com /C del C:\\missing.txt", 1},
        {"\"C:\\Temp Dir\\job one.bat\" x", 5},                 // a batch file named as the program
        {"cmd.exe /C \"C:\\Temp\\run.cmd\"", 6},                 // a program in a batch sets the error level
        {"C:\\WINDOWS\\system32\\cmd.exe /C cmd /C exit 7", 7},  // an interpreter starts another one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DWORD error = 0;
        EXPECT_EQ(Run(c.line, error), c.exitCode);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    }
    // The deletions really happened on the drive.
    EXPECT_FALSE(Exists("f.txt"));
    EXPECT_FALSE(Exists("g.txt"));
    // The program run from the batch got its line exactly as the file wrote it.
    EXPECT_EQ(StartRecord("Temp/ran.txt")[0], std::string("\"") + kProgram + "\" write-cmdline C:\\Temp\\ran.txt exit 6");
    // Only the System folder has cmd.exe.
    DWORD error = 0;
    // A full path naming cmd.exe in another folder is not sent to the System folder's interpreter.
    Run("C:\\Tools\\cmd.exe /C exit 3", error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Processes, SystemRunsTheInterpreter) {
    MakeFile("x y/job.bat", "exit 9\r\n");
    // As with system(), a null command asks whether an interpreter is there.
    EXPECT_NE(shim_system(nullptr), 0);
    EXPECT_EQ(shim_system("exit 3"), 3);
    // cmd /C with the whole command in quotes and the batch path quoted inside: the batch's exit 9
    // comes back.
    EXPECT_EQ(shim_system("C:\\WINDOWS\\system32\\cmd.exe /C \"\"C:\\x y\\job.bat\" a\""), 9);
    EXPECT_EQ(shim_system((std::string("\"") + kProgram + "\" exit 11").c_str()), 11);
}

class MissingInterpreter : public Processes {
protected:
    void SetUp() override {
        Processes::SetUp();
        // Points the interpreter tool at a path that does not exist, for every test of this
        // fixture.
        setenv("WINSHIM_TOOL", (Root() + "/no such tool").c_str(), 1);
    }
    void TearDown() override { unsetenv("WINSHIM_TOOL"); }
};

TEST_F(MissingInterpreter, BatchFilesReportAnError) {
    MakeFile("job.bat", "exit 0\r\n");
    // Both a batch file and cmd.exe need the interpreter; without it, both give
    // ERROR_FILE_NOT_FOUND.
    for (const char* line : {"C:\\job.bat", "cmd.exe /C exit 0"}) {
        SCOPED_TRACE(line);
        Started s = Start(line);
        EXPECT_EQ(s.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    errno = 0;
    // shim_system gives -1 with errno ENOENT, and 0 for a null command, meaning no interpreter.
    EXPECT_EQ(shim_system("C:\\job.bat"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(shim_system(nullptr), 0);
    // Programs of the image still start.
    DWORD error = 0;
    EXPECT_EQ(Run(std::string("\"") + kProgram + "\" exit 2", error), 2u);
}

// ---- The Safer API ----------------------------------------------------------------------------

template <typename F>
F EntryAs(HMODULE module, const char* name) {
    // GetProcAddress's result goes through a plain function pointer type before the cast to F, the
    // usual way to keep GCC's -Wcast-function-type quiet; a null entry stays null.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A normal user's token, the way a caller reaches the Safer API.
HANDLE NormalUserToken() {
    using CreateLevel = BOOL(WINAPI*)(DWORD, DWORD, DWORD, SAFER_LEVEL_HANDLE*, LPVOID);
    using ComputeToken = BOOL(WINAPI*)(SAFER_LEVEL_HANDLE, HANDLE, PHANDLE, DWORD, LPVOID);
    using CloseLevel = BOOL(WINAPI*)(SAFER_LEVEL_HANDLE);
    // The entries are looked up by name, as a program would, so where the image lacks the Safer
    // API the function returns null instead of failing.
    HMODULE advapi = LoadLibraryA("Advapi32.dll");
    auto create = EntryAs<CreateLevel>(advapi, "SaferCreateLevel");
    auto compute = EntryAs<ComputeToken>(advapi, "SaferComputeTokenFromLevel");
    auto close = EntryAs<CloseLevel>(advapi, "SaferCloseLevel");
    if (!create || !compute || !close) return nullptr;
    SAFER_LEVEL_HANDLE level = nullptr;
    if (!create(SAFER_SCOPEID_USER, SAFER_LEVELID_NORMALUSER, 0, &level, nullptr)) return nullptr;
    HANDLE token = nullptr;
    // The level is closed whether or not the token was computed; only a computed token is
    // returned.
    const BOOL computed = compute(level, nullptr, &token, 0, nullptr);
    EXPECT_TRUE(close(level));
    return computed ? token : nullptr;
}

TEST_F(Processes, SaferTokenStartsANormalUserAndItsChildren) {
    HANDLE token = NormalUserToken();
    ASSERT_NE(token, nullptr);
    MakeFile("limited.bat", std::string("\"") + kProgram + "\" write-cmdline C:\\from-batch.txt\r\n");
    const std::string write = std::string("\"") + kProgram + "\" write-cmdline ";
    // Three starts with the token: the program directly, a batch file, and cmd.exe starting the
    // program; each writes a record whose user level must read "normaluser".
    for (const std::string& line : {write + "C:\\direct.txt", std::string("C:\\limited.bat"),
                                    // A normal user's program passes its rights on to what it starts.
                                    "cmd.exe /C " + write + "C:\\grandchild.txt"}) {
        SCOPED_TRACE(line);
        Started s = Start(line, nullptr, nullptr, token);
        ASSERT_TRUE(s) << s.error;
        EXPECT_EQ(Finish(s), 0u);
    }
    for (const char* file : {"direct.txt", "from-batch.txt", "grandchild.txt"})
        EXPECT_EQ(StartRecord(file).at(3), "normaluser") << file;
    EXPECT_TRUE(CloseHandle(token));

    // Without the token, full rights.
    DWORD error = 0;
    // The same program without a token records "fulluser".
    Run(write + "C:\\full.txt", error);
    EXPECT_EQ(StartRecord("full.txt").at(3), "fulluser");
}

TEST_F(Processes, SaferLevelsAndTheirErrors) {
    SAFER_LEVEL_HANDLE level = nullptr;
    // 3 is neither SAFER_SCOPEID_MACHINE nor SAFER_SCOPEID_USER, and 0x12345 is no level this
    // layer accepts, so both give ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SaferCreateLevel(3, SAFER_LEVELID_NORMALUSER, 0, &level, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SaferCreateLevel(SAFER_SCOPEID_USER, 0x12345, 0, &level, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SaferCreateLevel(SAFER_SCOPEID_MACHINE, SAFER_LEVELID_FULLYTRUSTED, 0, &level, nullptr));
    HANDLE token = nullptr;
    // The token is computed before the level is closed, and stays usable after it.
    ASSERT_TRUE(SaferComputeTokenFromLevel(level, nullptr, &token, 0, nullptr));
    EXPECT_TRUE(SaferCloseLevel(level));
    // A second close of the same level handle gives ERROR_INVALID_HANDLE, and so does computing a
    // token from it.
    EXPECT_FALSE(SaferCloseLevel(level));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE other = nullptr;
    EXPECT_FALSE(SaferComputeTokenFromLevel(level, nullptr, &other, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A fully trusted token keeps the caller's rights.
    Started s = Start(std::string("\"") + kProgram + "\" write-cmdline C:\\trusted.txt", nullptr, nullptr, token);
    ASSERT_TRUE(s) << s.error;
    EXPECT_EQ(Finish(s), 0u);
    EXPECT_EQ(StartRecord("trusted.txt").at(3), "fulluser");
    CloseHandle(token);
}

struct SaferCase {
    const char* os;
    bool present;
};

class SaferByVersion : public ::testing::TestWithParam<SaferCase> {};

TEST_P(SaferByVersion, EntryPointsOnlyWhereWindowsHasThem) {
    // Each instance builds an image for one Windows version; the Safer fact and the entries of
    // advapi32 must agree with the table.
    testsupport::MachineImage image(GetParam().os);
    EXPECT_EQ(winshim::Machine().safer, GetParam().present);
    HMODULE advapi = LoadLibraryA("advapi32.dll");
    ASSERT_NE(advapi, nullptr);
    for (const char* name : {"SaferCreateLevel", "SaferComputeTokenFromLevel", "SaferCloseLevel"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(advapi, name) != nullptr, GetParam().present) << name;
        if (!GetParam().present) {
            // A missing entry sets ERROR_PROC_NOT_FOUND.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        }
    }
    EXPECT_EQ(NormalUserToken() != nullptr, GetParam().present);
    if (!GetParam().present) {
        SAFER_LEVEL_HANDLE level = nullptr;
        // Linked directly, SaferCreateLevel exists, but on these versions it answers
        // ERROR_CALL_NOT_IMPLEMENTED.
        EXPECT_FALSE(SaferCreateLevel(SAFER_SCOPEID_USER, SAFER_LEVELID_NORMALUSER, 0, &level, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SaferByVersion,
                         ::testing::Values(SaferCase{"98", false}, SaferCase{"NT4", false}, SaferCase{"2000", false},
                                           SaferCase{"XP", true}, SaferCase{"2003", true}, SaferCase{"XP64", true},
                                           SaferCase{"VISTA", true}, SaferCase{"VISTA64", true}),
                         [](const ::testing::TestParamInfo<SaferCase>& info) {
                             // The test names read WindowsXP, Windows98 and so on.
                             return std::string("Windows") + info.param.os;
                         });

TEST(SaferFact, MachineIniDecides) {
    testsupport::MachineImage image("XP");
    winshim::MachineFacts facts;
    // XP's image has the Safer fact set; clearing it in the stored facts and resetting the layer
    // takes the entries out of advapi32.
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    EXPECT_TRUE(facts.safer);
    facts.safer = false;
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
    EXPECT_FALSE(winshim::Machine().safer);
    HMODULE advapi = LoadLibraryA("advapi32.dll");
    EXPECT_EQ(GetProcAddress(advapi, "SaferCreateLevel"), nullptr);
}

// ---- Restart ------------------------------------------------------------------------------------

TEST_F(Processes, RebootStartsRunOnceProgramsOneAfterTheOther) {
    const std::string first = std::string("\"") + kProgram + "\" write-cmdline C:\\first.txt exit 3";
    const std::string second = std::string("\"") + kProgram + "\" hold-mutex RebootMutex 0 exit 0";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The sizes include the terminator.
    RegSetValueExA(key, "First", 0, REG_SZ, reinterpret_cast<const BYTE*>(first.c_str()),
                   static_cast<DWORD>(first.size() + 1));
    RegSetValueExA(key, "Second", 0, REG_SZ, reinterpret_cast<const BYTE*>(second.c_str()),
                   static_cast<DWORD>(second.size() + 1));
    RegCloseKey(key);
    std::string report;
    // Reboot runs the RunOnce entries one at a time, First before Second, and reports each one's
    // line and exit code.
    EXPECT_TRUE(winshim::Reboot(report));
    EXPECT_EQ(report, "RunOnce HKLM First: " + first + "\nprogram " + first + ": ended with exit code 3\n" +
                          "RunOnce HKLM Second: " + second + "\nprogram " + second + ": ended with exit code 0\n");
    EXPECT_EQ(StartRecord("first.txt").at(0), first);
    // The same result goes to journal.log in the image root, with a "reboot: " prefix.
    const std::string journal = testsupport::ReadFileBytes(Root() + "/journal.log");
    EXPECT_NE(journal.find("reboot: program " + first + ": ended with exit code 3"), std::string::npos) << journal;
}

}  // namespace
