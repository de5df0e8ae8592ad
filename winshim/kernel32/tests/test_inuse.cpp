// Program images and modules in use: a running program's file and a loaded
// library's cannot be deleted (access denied) nor written (sharing
// violation) by any process of the image, but may be read and renamed; the
// use ends when the program ends or the library is freed, however the
// process ends.
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "FilesImage.h"
#include "process_helpers.h"
#include "win32.h"
#include "winshim/kernel32/image_files.h"

namespace {

using winshim_tests::FilesImage;

constexpr char kProgram[] = "C:\\Busy\\prog.exe";
constexpr char kLibrary[] = "C:\\Busy\\sample.dll";

class InUse : public FilesImage {
protected:
    void SetUp() override {
        MakeDir("Busy");
        std::filesystem::copy_file(TESTPROG_PATH, Host("Busy/prog.exe"));
        std::filesystem::copy_file(SAMPLE_LIBRARY_PATH, Host("Busy/sample.dll"));
        MakeFile("Busy/other.txt", "other");
    }

    // A command line started through the layer.
    static PROCESS_INFORMATION Start(std::string line) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info))
            << line << ": " << GetLastError();
        return info;
    }
    // A program of the image, sleeping.
    static PROCESS_INFORMATION StartSleeping(const std::string& program) {
        return Start("\"" + program + "\" sleep 60000");
    }

    static void End(PROCESS_INFORMATION& info) {
        TerminateProcess(info.hProcess, 9);
        conformance::FinishProcess(info);
    }
};

DWORD DeleteError(const std::string& path) {
    SetLastError(0);
    return DeleteFileA(path.c_str()) ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
}

// The error of an open with the given access; ERROR_SUCCESS when it opens.
DWORD OpenError(const std::string& path, DWORD access, DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
    SetLastError(0);
    HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(h);
    return ERROR_SUCCESS;
}

// What Windows answers for a file mapped as an image, one call at a time.
void ExpectInUse(const std::string& path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(DeleteError(path), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenError(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(path, GENERIC_WRITE, TRUNCATE_EXISTING), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_FALSE(CopyFileA("C:\\Busy\\other.txt", path.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA("C:\\Busy\\other.txt", path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Reading and looking at it stay allowed.
    EXPECT_EQ(OpenError(path, GENERIC_READ), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CopyFileA(path.c_str(), "C:\\Busy\\copy of it", FALSE));
    EXPECT_EQ(DeleteError("C:\\Busy\\copy of it"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(InUse, StartedProgramUntilItEnds) {
    PROCESS_INFORMATION info = StartSleeping(kProgram);
    ExpectInUse(kProgram);
    // A rename is allowed, and the file stays in use under its new name: what
    // an installer does to replace a running program.
    ASSERT_TRUE(MoveFileA(kProgram, "C:\\Busy\\moved.tmp"));
    ExpectInUse("C:\\Busy\\moved.tmp");
    EXPECT_TRUE(CopyFileA("C:\\Busy\\other.txt", kProgram, FALSE));
    End(info);
    EXPECT_EQ(DeleteError("C:\\Busy\\moved.tmp"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(InUse, ProgramThatEndsByItselfLetsGo) {
    PROCESS_INFORMATION info = Start(std::string("\"") + kProgram + "\" exit 3");
    EXPECT_EQ(conformance::FinishProcess(info), 3u);
    EXPECT_EQ(OpenError(kProgram, GENERIC_WRITE), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(InUse, KilledProgramLetsGo) {
    PROCESS_INFORMATION info = StartSleeping(kProgram);
    ASSERT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ::kill(static_cast<pid_t>(info.dwProcessId), SIGKILL);
    conformance::FinishProcess(info);
    EXPECT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_SUCCESS));
}

// Waits (up to 10 s) until the file can be written, or cannot.
bool WaitUntilWritable(const std::string& path, bool writable) {
    for (int i = 0; i < 1000; ++i) {
        if ((OpenError(path, GENERIC_WRITE) == ERROR_SUCCESS) == writable) return true;
        Sleep(10);
    }
    return false;
}

// The starter's hold goes with the start: the program holds its file alone,
// and a program it starts in turn holds only its own.
TEST_F(InUse, ProgramStartedByAProgramHoldsOnlyItsOwnFile) {
    std::filesystem::copy_file(TESTPROG_PATH, Host("Busy/inner.exe"));
    PROCESS_INFORMATION info = Start(std::string("\"") + kProgram + "\" start C:\\Busy\\inner.exe sleep 1500");
    EXPECT_EQ(conformance::FinishProcess(info), 0u);
    EXPECT_EQ(DeleteError("C:\\Busy\\inner.exe"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(WaitUntilWritable("C:\\Busy\\inner.exe", true));
}

// A batch file is read as it runs, never held; the programs it starts are.
TEST_F(InUse, BatchFileIsNotHeldItsProgramsAre) {
    MakeFile("Busy/job.bat", "@C:\\Busy\\prog.exe sleep 1000\r\n");
    PROCESS_INFORMATION info = Start("C:\\Busy\\job.bat");
    ASSERT_TRUE(WaitUntilWritable(kProgram, false));
    EXPECT_EQ(DeleteError("C:\\Busy\\job.bat"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    conformance::FinishProcess(info);
    EXPECT_EQ(DeleteError(kProgram), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(InUse, LoadedLibraryUntilFreed) {
    HMODULE module = LoadLibraryA(kLibrary);
    ASSERT_NE(module, nullptr) << GetLastError();
    ExpectInUse(kLibrary);
    // A second load of the same module holds nothing more: one free is not enough.
    HMODULE again = LoadLibraryA("sample.dll");
    ASSERT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(DeleteError(kLibrary), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(OpenError(kLibrary, GENERIC_WRITE), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError(kLibrary), static_cast<DWORD>(ERROR_SUCCESS));
}

// Another process's module: the knowledge crosses processes through the
// image, and goes with the process however it ends.
TEST_F(InUse, LibraryLoadedByAnotherProcess) {
    testsupport::HelperProcess probe(MODULE_PROBE_PATH, {"hold", kLibrary});
    ASSERT_EQ(probe.reply(), "loaded");
    ExpectInUse(kLibrary);
    const char free[] = "free\n";
    ASSERT_TRUE(probe.Write(free, sizeof free - 1));
    ASSERT_EQ(probe.ReadLine(), "freed");
    EXPECT_EQ(DeleteError(kLibrary), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(InUse, KilledProcessLetsItsLibraryAndItsOwnFileGo) {
    // A program of the image started from outside the layer holds its own file.
    std::filesystem::copy_file(MODULE_PROBE_PATH, Host("Busy/probe.exe"));
    testsupport::HelperProcess probe(Host("Busy/probe.exe"), {"hold", kLibrary});
    ASSERT_EQ(probe.reply(), "loaded");
    EXPECT_EQ(DeleteError(kLibrary), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeleteError("C:\\Busy\\probe.exe"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    probe.Kill();
    EXPECT_EQ(DeleteError(kLibrary), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeleteError("C:\\Busy\\probe.exe"), static_cast<DWORD>(ERROR_SUCCESS));
}

// A program that runs without the layer is still an executable the host
// will not write while it runs: "text file busy" is a sharing violation.
TEST_F(InUse, HostBusyExecutableIsASharingViolation) {
    EXPECT_EQ(winshim::detail::ErrorFromErrno(ETXTBSY), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    std::filesystem::copy_file("/bin/cat", Host("Busy/cat.exe"));
    testsupport::ChildProcess cat({Host("Busy/cat.exe")});
    ASSERT_TRUE(cat.started());
    const char line[] = "up\n";
    ASSERT_TRUE(cat.Write(line, sizeof line - 1));
    ASSERT_EQ(cat.ReadLine(), "up");
    EXPECT_EQ(OpenError("C:\\Busy\\cat.exe", GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    cat.Stop();
    EXPECT_EQ(OpenError("C:\\Busy\\cat.exe", GENERIC_WRITE), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
