// Windows paths into the image: full paths, the current directory, host
// folders of drives and other computers, and what may not leave the image.
#include <gtest/gtest.h>

#include "MachineImage.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FilesImage.h"
#include "TempDir.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"

namespace {

using winshim_tests::FilesImage;

class Paths : public FilesImage {
protected:
    // Another computer of the network: an image of its own under network/NAME.
    std::string AddComputer(const std::string& name, bool reachable) {
        return testsupport::AddNetworkComputer(Root(), name, "2000", reachable);
    }
};

struct FullCase {
    const char* path;
    const char* full;
};

TEST_F(Paths, FullPathsResolveAgainstTheCurrentDirectory) {
    MakeDir("work/sub");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\work\\sub"));
    const FullCase cases[] = {
        {"a", "C:\\work\\sub\\a"},
        {"a\\b\\..\\c", "C:\\work\\sub\\a\\c"},
        {"C:", "C:\\work\\sub"},
        {"D:", "D:\\"},
        {"C:a", "C:\\work\\sub\\a"},
        {"\\x", "C:\\x"},
        {"..", "C:\\work"},
        {".\\.\\f", "C:\\work\\sub\\f"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"a.\\b. ", "C:\\work\\sub\\a\\b"},
        {"C:/a//b", "C:\\a\\b"},
        {"c:\\Lower", "c:\\Lower"},
        {"c:x", "C:\\work\\sub\\x"},
        {"a\\...\\b", "C:\\work\\sub\\a\\...\\b"},
        {"C:\\a\\ b \\c", "C:\\a\\ b \\c"},
        {"C:\\a.\\b..\\c. .", "C:\\a\\b..\\c"},
        {"C:\\a\\b \\", "C:\\a\\b \\"},
        {"C:\\a\\", "C:\\a\\"},
        {"C:\\a\\...", "C:\\a\\"},
        {"C:\\a\\.", "C:\\a"},
        {"\\\\srv\\sh\\..\\..\\x", "\\\\srv\\sh\\x"},
        {"//srv/sh/x", "\\\\srv\\sh\\x"},
        {"\\\\?\\C:\\x\\..\\y", "C:\\y"},
    };
    for (const FullCase& c : cases) {
        std::string full;
        DWORD error = 0;
        EXPECT_TRUE(winshim::FullWindowsPath(c.path, full, error)) << c.path;
        EXPECT_EQ(full, c.full) << c.path;
    }
    std::string full;
    DWORD error = 0;
    EXPECT_FALSE(winshim::FullWindowsPath("", full, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Paths, EachDriveKeepsItsCurrentDirectory) {
    MakeDir("work");
    std::filesystem::create_directories(image_.drive('d') + "/Setup");
    ASSERT_TRUE(SetCurrentDirectoryA("d:\\setup\\"));
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WORK"));
    char buf[MAX_PATH];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 7u);
    EXPECT_STREQ(buf, "C:\\WORK");
    std::string full;
    DWORD error = 0;
    ASSERT_TRUE(winshim::FullWindowsPath("D:x", full, error));
    EXPECT_EQ(full, "d:\\setup\\x");
    ASSERT_TRUE(winshim::FullWindowsPath("\\top", full, error));
    EXPECT_EQ(full, "C:\\top");
}

TEST_F(Paths, CurrentDirectoryStartsFromTheEnvironment) {
    char buf[MAX_PATH];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 3u);
    EXPECT_STREQ(buf, "C:\\");
    setenv("WINSHIM_CWD", "C:/Program Files/", 1);
    {
        // A process on another image starts over.
        testsupport::MachineImage other;
        ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 16u);
        EXPECT_STREQ(buf, "C:\\Program Files");
    }
    unsetenv("WINSHIM_CWD");
}

TEST_F(Paths, SetCurrentDirectoryNeedsAnExistingFolder) {
    MakeFile("file.txt");
    struct Case {
        const char* path;
        DWORD error;
    } cases[] = {
        {"C:\\missing", ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\deeper", ERROR_PATH_NOT_FOUND},
        {"C:\\file.txt", ERROR_DIRECTORY},
        {"Q:\\", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(SetCurrentDirectoryA(c.path)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    char buf[MAX_PATH];
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_STREQ(buf, "C:\\");
}

struct MapCase {
    const char* path;
    const char* host;  // below the image root; null: fails
    DWORD error;
};

TEST_F(Paths, MappingFindsNamesWithoutRegardToCaseAndStaysInside) {
    MakeFile("Program Files/App/Data.TXT", "x");
    AddComputer("NEAR", true);
    AddComputer("FAR", false);
    const MapCase cases[] = {
        {"c:\\program files\\app\\data.txt", "drive_c/Program Files/App/Data.TXT", 0},
        {"C:/PROGRAM FILES/app/", "drive_c/Program Files/App", 0},
        {"C:\\PROGRAM FILES\\New Folder\\x.TXT", "drive_c/Program Files/New Folder/x.TXT", 0},
        {"C:\\Program Files\\..\\..\\..\\etc\\passwd", "drive_c/etc/passwd", 0},
        {"C:\\", "drive_c", 0},
        {"D:\\autorun.inf", "drive_d/autorun.inf", 0},
        {"Q:\\x", nullptr, ERROR_PATH_NOT_FOUND},
        {"C:\\a<b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a>b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a|b\\c", nullptr, ERROR_INVALID_NAME},
        {"C:\\a\"b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a*b", nullptr, ERROR_INVALID_NAME},
        {"C:\\dir?\\b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a:b", nullptr, ERROR_INVALID_NAME},
        {"C:\\a\tb", nullptr, ERROR_INVALID_NAME},
        {"\\\\PRINTHOST\\c$\\Program Files", "drive_c/Program Files", 0},
        {"\\\\near\\C$\\winnt\\System32", "network/NEAR/drive_c/WINNT/system32", 0},
        {"\\\\NEAR\\admin$\\system32\\x.dll", "network/NEAR/drive_c/WINNT/system32/x.dll", 0},
        {"\\\\NEAR\\Q$\\x", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\NEAR\\PRINTERS\\x", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\NEAR\\C$\\..\\..\\FAR\\C$", "network/NEAR/drive_c/FAR/C$", 0},
        {"\\\\FAR\\C$\\x", nullptr, ERROR_BAD_NETPATH},
        {"\\\\NOBODY\\C$\\x", nullptr, ERROR_BAD_NETPATH},
        {"\\\\NEAR", nullptr, ERROR_BAD_PATHNAME},
    };
    for (const MapCase& c : cases) {
        std::string host;
        DWORD error = 0;
        bool ok = winshim::MapWindowsPath(c.path, host, error);
        if (c.host) {
            EXPECT_TRUE(ok) << c.path << " error " << error;
            EXPECT_EQ(host, Root() + "/" + c.host) << c.path;
        } else {
            EXPECT_FALSE(ok) << c.path << " -> " << host;
            EXPECT_EQ(error, c.error) << c.path;
        }
    }
}

TEST_F(Paths, DriveWithoutMediumIsNotReady) {
    std::filesystem::remove_all(image_.drive('d'));
    std::string host;
    DWORD error = 0;
    EXPECT_FALSE(winshim::MapWindowsPath("D:\\setup.exe", host, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_READY));
}

TEST_F(Paths, LinksMayNotLeadOutOfTheImage) {
    testsupport::TempDir outside;
    MakeDir("Program Files");
    MakeDir("links");
    ASSERT_EQ(symlink(outside.path().c_str(), Host("links/out").c_str()), 0);
    ASSERT_EQ(symlink((outside.path() + "/nothing/yet").c_str(), Host("links/dangling").c_str()), 0);
    ASSERT_EQ(symlink("../../registry.db", Host("links/image").c_str()), 0);
    ASSERT_EQ(symlink("../Program Files", Host("links/in").c_str()), 0);
    ASSERT_EQ(symlink((image_.drive('d')).c_str(), Host("links/cd").c_str()), 0);
    const MapCase cases[] = {
        {"C:\\links\\out\\file", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\OUT", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\dangling", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\image", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\in\\x", "drive_c/links/in/x", 0},
        {"C:\\links\\cd\\x", "drive_c/links/cd/x", 0},
    };
    for (const MapCase& c : cases) {
        std::string host;
        DWORD error = 0;
        bool ok = winshim::MapWindowsPath(c.path, host, error);
        EXPECT_EQ(ok, c.host != nullptr) << c.path;
        if (c.host)
            EXPECT_EQ(host, Root() + "/" + c.host) << c.path;
        else
            EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(GetFileAttributesA("C:\\links\\out"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A search does not show them.
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\links\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "cd", "in"}));
}

TEST_F(Paths, NamesOutsideAsciiAreUtf8OnTheHost) {
    // "Café" in code page 1252.
    const std::string windowsName = "Caf\xE9";
    MakeFile("Caf\xC3\xA9/x.txt");
    std::string host;
    DWORD error = 0;
    ASSERT_TRUE(winshim::MapWindowsPath("C:\\CAF\xC9\\X.TXT", host, error));
    EXPECT_EQ(host, Host("Caf\xC3\xA9/x.txt"));
    std::string back;
    ASSERT_TRUE(winshim::HostToWindowsPath(Host("Caf\xC3\xA9"), back));
    EXPECT_EQ(back, "C:\\" + windowsName);
}

TEST_F(Paths, HostPathsBackToWindowsPaths) {
    struct Case {
        std::string host;
        const char* windows;  // null: outside the drives
    } cases[] = {
        {Root() + "/drive_c/Program Files/App", "C:\\Program Files\\App"},
        {Root() + "/drive_d", "D:\\"},
        {Root() + "/drive_c/a/../b/", "C:\\b"},
        {Root() + "/network/NEAR/drive_c/x", "\\\\NEAR\\C$\\x"},
        {Root() + "/registry.db", nullptr},
        {Root() + "/drive_c/../machine.ini", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        std::string windows;
        bool ok = winshim::HostToWindowsPath(c.host, windows);
        EXPECT_EQ(ok, c.windows != nullptr) << c.host;
        if (c.windows) {
            EXPECT_EQ(windows, c.windows) << c.host;
        }
    }
}

TEST_F(Paths, FullPathNameSizesLikeWindows) {
    char buf[MAX_PATH];
    LPSTR part = nullptr;
    // Too small: the size needed, terminator included, and nothing written.
    buf[0] = 'X';
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\name.txt", 5, buf, &part), 16u);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\name.txt", 16, buf, &part), 15u);
    EXPECT_STREQ(buf, "C:\\dir\\name.txt");
    EXPECT_STREQ(part, "name.txt");
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\", sizeof buf, buf, &part), 7u);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 4u);
    EXPECT_EQ(GetCurrentDirectoryA(3, buf), 4u);
    SetLastError(0);
    EXPECT_EQ(GetFullPathNameA("", sizeof buf, buf, &part), 0u);
}

}  // namespace
