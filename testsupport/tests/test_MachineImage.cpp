// The temporary machine image outlives no program that a test started on it:
// one still writing would keep its folder from being removed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "MachineImage.h"
#include "win32.h"

namespace {

const char kProgram[] = "C:\\tools\\testprog.exe";

void InstallTestProgram(const testsupport::MachineImage& image) {
    const std::filesystem::path target = std::filesystem::path(image.drive('c')) / "tools" / "testprog.exe";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(TESTPROG_PROGRAM, target);
}

// Starts the test program on the image (the image in use) with the given
// commands and lets it run on without a handle to it; its process id, 0 when
// it did not start.
DWORD StartUnwatched(const testsupport::MachineImage& image, const std::string& commands) {
    InstallTestProgram(image);
    std::string line = std::string(kProgram) + " " + commands;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 0;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

// Still running: not ended, whether reaped yet or not.
bool Running(DWORD pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

TEST(MachineImage, WaitsForAProgramOfTheImageThatNobodyWaitsFor) {
    testsupport::MachineImage image("XP");
    const DWORD pid = StartUnwatched(image, "sleep 300 write-cmdline C:\\late.txt");
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(testsupport::WaitForProgramsOfImage(image.root(), std::chrono::seconds(30)), "");
    EXPECT_FALSE(Running(pid));
    // It did its work to the end.
    EXPECT_TRUE(std::filesystem::exists(image.drive('c') + "/late.txt"));
}

TEST(MachineImage, KillsAProgramThatRunsOnPastTheLimit) {
    testsupport::MachineImage image("XP");
    const DWORD pid = StartUnwatched(image, "sleep 600000");
    ASSERT_NE(pid, 0u);
    const std::string killed = testsupport::WaitForProgramsOfImage(image.root(), std::chrono::milliseconds(50));
    EXPECT_EQ(killed.rfind(std::to_string(pid) + " ", 0), 0u) << killed;
    EXPECT_NE(killed.find("testprog"), std::string::npos) << killed;
    EXPECT_FALSE(Running(pid));
}

TEST(MachineImage, LeavesTheProgramsOfAnotherImageRunning) {
    testsupport::MachineImage outer("XP");
    {
        testsupport::MachineImage inner("XP");
        const DWORD pid = StartUnwatched(inner, "sleep 600000");
        ASSERT_NE(pid, 0u);
        EXPECT_EQ(testsupport::WaitForProgramsOfImage(outer.root(), std::chrono::milliseconds(0)), "");
        EXPECT_TRUE(Running(pid));
        EXPECT_NE(testsupport::WaitForProgramsOfImage(inner.root(), std::chrono::milliseconds(0)), "");
        EXPECT_FALSE(Running(pid));
    }
}

TEST(MachineImage, ItsFolderGoesOnlyAfterItsProgramsEnded) {
    std::string root;
    DWORD pid = 0;
    {
        testsupport::MachineImage image("XP");
        root = image.root();
        pid = StartUnwatched(image, "sleep 300 write-cmdline C:\\late.txt");
        ASSERT_NE(pid, 0u);
    }
    EXPECT_FALSE(Running(pid));
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
