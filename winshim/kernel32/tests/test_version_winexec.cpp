// The version an image reports, and WinExec with explorer's addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileUtil.h"
#include "MachineImage.h"
#include "win32.h"

namespace {

TEST(Version, NineXImagesReportTheirFamilyAndTheVersionInTheBuildNumber) {
    struct Case {
        const char* os;
        DWORD platform, major, minor;
        BYTE product;
    } cases[] = {
        {"98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, VER_NT_WORKSTATION},
        {"NT4", VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION},
        {"2003", VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER},
        {"VISTA", VER_PLATFORM_WIN32_NT, 6, 0, VER_NT_WORKSTATION},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image(c.os);
        OSVERSIONINFOEXA info;
        std::memset(&info, 0, sizeof info);
        info.dwOSVersionInfoSize = sizeof info;
        // The extended structure goes through the base pointer type, and dwOSVersionInfoSize set
        // to its size is what asks for extended fields such as wProductType.
        ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info))) << c.os;
        EXPECT_EQ(info.dwPlatformId, c.platform) << c.os;
        EXPECT_EQ(info.dwMajorVersion, c.major) << c.os;
        EXPECT_EQ(info.dwMinorVersion, c.minor) << c.os;
        EXPECT_EQ(info.wProductType, c.product) << c.os;
        if (c.platform == VER_PLATFORM_WIN32_WINDOWS) {
            // On a 9x image, the high word of dwBuildNumber carries major and minor: 4.10 gives (4
            // << 8) | 10 = 0x040A.
            EXPECT_EQ(info.dwBuildNumber >> 16, (c.major << 8) | c.minor);
        }
    }
}

TEST(WinExec, StartsProgramsWithTheShowCommandAndJournalsExplorersAddresses) {
    testsupport::MachineImage image("XP");
    const std::filesystem::path program = std::filesystem::path(image.drive('c')) / "Tools" / "testprog.exe";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(TESTPROG_PATH, program);
    // A return above 31 means success.
    EXPECT_GT(WinExec("C:\\Tools\\testprog.exe write-cmdline C:\\started.txt", SW_SHOWMINIMIZED), 31u);
    const std::string started = image.drive('c') + "/started.txt";
    // Polls up to 200 times at 20 ms, about 4 s, for the started program to create its file, then
    // waits 50 ms more so the write can finish before reading.
    for (int i = 0; i < 200 && !testsupport::FileExists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> lines = testsupport::SplitCrLfLines(testsupport::ReadFileBytes(started));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "C:\\Tools\\testprog.exe write-cmdline C:\\started.txt");
    EXPECT_EQ(lines[2], std::to_string(SW_SHOWMINIMIZED));

    // Commands that name explorer, bare or by full path, with a URL are expected as "ShellExecute:
    // open" entries in the image's journal.log.
    EXPECT_GT(WinExec("explorer http://supplies.example/sna/printersupplies.aspx?c=us", SW_SHOW), 31u);
    EXPECT_GT(WinExec("C:\\WINDOWS\\EXPLORER.EXE http://x.example/", SW_SHOW), 31u);
    const std::string journal = testsupport::ReadFileBytes(image.root() + "/journal.log");
    EXPECT_NE(journal.find("ShellExecute: open http://supplies.example/sna/printersupplies.aspx?c=us"),
              std::string::npos);
    EXPECT_NE(journal.find("ShellExecute: open http://x.example/"), std::string::npos);
    // A missing program returns ERROR_FILE_NOT_FOUND, which is below the success threshold of 31.
    EXPECT_EQ(WinExec("C:\\Tools\\missing.exe", SW_SHOW), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

// Each module, loaded by name, must export the call; each LoadLibraryA is balanced by a
// FreeLibrary.
TEST(SuppliesExports, TheSystemLibrariesExportTheNewCalls) {
    testsupport::MachineImage image("XP");
    const std::pair<const char*, const char*> exports[] = {
        {"kernel32", "GetVersionExA"}, {"kernel32", "GetPrivateProfileStringA"}, {"kernel32", "WinExec"},
        {"mpr.dll", "WNetGetConnectionA"}, {"winspool.drv", "GetPrinterA"},
    };
    for (const auto& e : exports) {
        HMODULE module = LoadLibraryA(e.first);
        ASSERT_NE(module, nullptr) << e.first;
        EXPECT_NE(GetProcAddress(module, e.second), nullptr) << e.first << " " << e.second;
        FreeLibrary(module);
    }
}

}  // namespace
