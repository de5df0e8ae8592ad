// Processes: starting programs, waiting for them, exit codes and start
// errors, the exact command line a program gets, the command interpreter and
// batch files. The started program is this one, told by a marker on its
// command line what to do before the tests would run.
#include <cstdlib>
#include <cstring>
#include <string>

#include "conformance.h"
#include "process_helpers.h"

#ifndef _WIN32
#include <filesystem>

#include "winshim/kernel32/paths.h"
#endif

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

// ---- Program images and modules in use -----------------------------------------

// Puts a built file (this program, the sample library built beside it) into
// the folder as target. Windows copies it from where it was built; the
// layer's image holds no file of the host, which is put there behind its back.
bool PutBuilt(const std::string& built, const std::string& target) {
#ifdef _WIN32
    return CopyFileA(built.c_str(), target.c_str(), FALSE) != FALSE;
#else
    std::string host;
    DWORD error = 0;
    std::error_code ec;
    return winshim::MapWindowsPath(target, host, error) &&
           std::filesystem::copy_file(built, host, std::filesystem::copy_options::overwrite_existing, ec);
#endif
}

std::string BuiltProgram() {
#ifdef _WIN32
    return Self();
#else
    return "/proc/self/exe";
#endif
}

// The sample library: beside this program on Windows, where the build put it
// for the layer.
std::string BuiltLibrary() {
#ifdef _WIN32
    const std::string self = Self();
    return self.substr(0, self.rfind('\\') + 1) + CONFORMANCE_SAMPLE_LIBRARY;
#else
    return CONFORMANCE_SAMPLE_LIBRARY;
#endif
}

DWORD DeleteError(const std::string& path) {
    SetLastError(kUntouchedError);
    return DeleteFileA(path.c_str()) ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
}

DWORD OpenError(const std::string& path, DWORD access, DWORD share) {
    SetLastError(kUntouchedError);
    HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return ERROR_SUCCESS;
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A running program's file can be read and renamed, but neither deleted nor
// written, until the program ends.
TEST_F(Processes, ARunningProgramsFileIsInUseUntilItEnds) {
    const std::string program = Path("running.exe");
    const std::string moved = Path("moved.exe");
    ASSERT_TRUE(PutBuilt(BuiltProgram(), program));
    Started s = Start("\"" + program + "\"" + kMarker + "sleep 60000 0");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(DeleteError(program), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenError(program, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(program, GENERIC_READ, FILE_SHARE_READ), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(WriteText(Path("note.txt"), "note"));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(CopyFileA(Path("note.txt").c_str(), program.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(MoveFileA(program.c_str(), moved.c_str())) << GetLastError();
    EXPECT_EQ(DeleteError(moved), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(TerminateProcess(s.info.hProcess, 9));
    EXPECT_EQ(Finish(s), 9u);
    EXPECT_EQ(OpenError(moved, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError(moved), static_cast<DWORD>(ERROR_SUCCESS));
}

// A loaded library's file likewise, until it is freed.
TEST_F(Processes, ALoadedLibrarysFileIsInUseUntilFreed) {
    const std::string library = Path("in use.dll");
    ASSERT_TRUE(PutBuilt(BuiltLibrary(), library)) << BuiltLibrary();
    HMODULE module = LoadLibraryA(library.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "SampleAnswer"), nullptr);
    EXPECT_EQ(DeleteError(library), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenError(library, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(library, GENERIC_READ, FILE_SHARE_READ), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(OpenError(library, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError(library), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
