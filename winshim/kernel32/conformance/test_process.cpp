// Processes: starting programs, waiting for them, exit codes and start
// errors, the exact command line a program gets, the command interpreter and
// batch files. The started program is this one, told by a marker on its
// command line what to do before the tests would run.
#include <cstdlib>
#include <cstring>
#include <string>

#include "conformance.h"
#include "process_helpers.h"

namespace {

using conformance::kUntouchedError;

constexpr char kMarker[] = " --conformance-child ";
constexpr char kFolder[] = "C:\\conformance process";
constexpr char kLineTail[] = "line    a  \"b c\"  ";

bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// Children are started with this position in their start-up record; only
// they look at their command line before main().
constexpr DWORD kChildX = 4711;

// The child's part, before main() and so before any file or registry work:
// "exit N", "sleep MS N" (then exit N), or "line TAIL" (exit 0 when the
// command line ends with the marker and TAIL exactly as the test wrote it:
// "   a  "b c"  ", else 1).
bool RunAsChild() {
    STARTUPINFOA startup{};
    GetStartupInfoA(&startup);
    if (!(startup.dwFlags & STARTF_USEPOSITION) || startup.dwX != kChildX) return false;
    const std::string line = GetCommandLineA();
    const size_t at = line.find(kMarker);
    if (at == std::string::npos) ExitProcess(102);
    const std::string rest = line.substr(at + std::strlen(kMarker));
    if (rest.compare(0, 5, "exit ") == 0) ExitProcess(static_cast<UINT>(std::atoi(rest.c_str() + 5)));
    if (rest.compare(0, 6, "sleep ") == 0) {
        Sleep(static_cast<DWORD>(std::atoi(rest.c_str() + 6)));
        ExitProcess(static_cast<UINT>(std::atoi(rest.c_str() + rest.find(' ', 6) + 1)));
    }
    if (rest.compare(0, 5, "line ") == 0) ExitProcess(line[0] == '"' && rest == kLineTail ? 0 : 1);
    ExitProcess(101);
}

const bool g_child = RunAsChild();

std::string Self() {
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, n);
}

std::string ChildLine(const std::string& command) { return "\"" + Self() + "\"" + kMarker + command; }

struct Started {
    BOOL ok = FALSE;
    DWORD error = 0;
    PROCESS_INFORMATION info{};
};

Started Start(const std::string& line, const char* directory = nullptr) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USEPOSITION;
    si.dwX = kChildX;
    std::string buffer = line;
    Started s;
    SetLastError(kUntouchedError);
    s.ok = CreateProcessA(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, directory, &si, &s.info);
    s.error = s.ok ? 0 : GetLastError();
    return s;
}

DWORD Finish(Started& s) { return conformance::FinishProcess(s.info); }

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(g_child);
        CreateDirectoryA(kFolder, nullptr);
    }
    static std::string Path(const char* name) { return std::string(kFolder) + "\\" + name; }
};

TEST_F(Processes, StartErrors) {
    ASSERT_TRUE(WriteText(Path("text.exe"), "hello"));
    ASSERT_TRUE(WriteText(Path("empty.exe"), ""));
    CreateDirectoryA(Path("sub.exe").c_str(), nullptr);
    const struct {
        std::string line;
        DWORD error;
    } cases[] = {
        {"", ERROR_FILE_NOT_FOUND},
        {"   ", ERROR_FILE_NOT_FOUND},
        {"C:\\conformance no such folder\\x.exe", ERROR_FILE_NOT_FOUND},
        {"conformance_no_such_program", ERROR_FILE_NOT_FOUND},
        {"\"" + Path("text.exe"), ERROR_FILE_NOT_FOUND},
        {"\"" + Path("text.exe") + "\" x", ERROR_BAD_EXE_FORMAT},
        {"\"" + Path("empty.exe") + "\"", ERROR_BAD_EXE_FORMAT},
        {"\"" + Path("sub.exe") + "\"", ERROR_ACCESS_DENIED},
        {"\"" + Path("sub") + "\"", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Started s = Start(c.line);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.error, c.error);
        if (s.ok) Finish(s);
    }
    Started s = Start(ChildLine("exit 0"), "C:\\conformance no such folder");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(Processes, ExitCodesAndWaits) {
    for (int code : {0, 7, 200}) {
        Started s = Start(ChildLine("exit " + std::to_string(code)));
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_NE(s.info.dwProcessId, 0u);
        EXPECT_EQ(Finish(s), static_cast<DWORD>(code));
    }
    Started s = Start(ChildLine("sleep 500 3"));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(s.info.hThread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(Finish(s), 3u);
}

TEST_F(Processes, TerminateGivesTheCode) {
    Started s = Start(ChildLine("sleep 30000 1"));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(TerminateProcess(s.info.hProcess, 42));
    EXPECT_EQ(Finish(s), 42u);
}

TEST_F(Processes, AnEndedProcessCannotBeTerminated) {
    SKIP_ON_WINE("TerminateProcess of an ended process succeeds there; Windows refuses it with ERROR_ACCESS_DENIED");
    Started s = Start(ChildLine("exit 6"));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(WaitForSingleObject(s.info.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(TerminateProcess(s.info.hProcess, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Finish(s), 6u);
}

TEST_F(Processes, TheProgramGetsItsLineExactly) {
    // Blanks kept as written; ".exe" added to a name without extension.
    const std::string self = Self();
    const std::string bare = self.substr(0, self.size() - 4);
    for (const std::string& line : {ChildLine(kLineTail), "\"" + bare + "\"" + kMarker + kLineTail}) {
        SCOPED_TRACE(line);
        Started s = Start(line);
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(Finish(s), 0u);
    }
}

TEST_F(Processes, InterpreterAndBatchFiles) {
    ASSERT_TRUE(WriteText(Path("job one.bat"), "@exit 5\r\n"));
    const struct {
        std::string line;
        DWORD code;
    } cases[] = {
        {"cmd.exe /C exit 3", 3},
        {"cmd /c \"exit 4\"", 4},
        {"\"" + Path("job one.bat") + "\" x", 5},
        {"cmd.exe /C \"\"" + Path("job one.bat") + "\"\"", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Started s = Start(c.line);
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(Finish(s), c.code);
    }
}

}  // namespace
