// Windows paths into the image: full paths, the current directory, host
// folders of drives and other computers, and what may not leave the image.
#include <gtest/gtest.h>

#include <algorithm>

#include "MachineImage.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FilesImage.h"
#include "TempDir.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"

namespace {

using winshim_tests::FilesImage;

// One MapWindowsPath case: the Windows path, the host path expected below Root() when mapping
// succeeds, and the error expected when host is null; error is not looked at for a case that
// succeeds.
struct MapCase {
    const char* path;
    const char* host;  // below the image root; null: fails
    DWORD error;
};

// Fixture for the path tests; every check goes through the image FilesImage provides, whose host
// folders Root(), Host(), MakeDir and MakeFile give.
class Paths : public FilesImage {
protected:
    // Checks a whole table at once. Success must match whether a host path is expected; then the
    // host path must be exactly Root() + "/" + host, or the error must match. indexed only marks
    // the messages, so a failure in the second pass over the same table can be told from one in
    // the first.
    template <size_t N>
    void ExpectMapped(const MapCase (&cases)[N], bool indexed) const {
        const char* const how = indexed ? " (indexed)" : "";
        for (const MapCase& c : cases) {
            std::string host;
            // Fresh for each case, so an error left by an earlier case can never match.
            DWORD error = 0;
            const bool ok = winshim::MapWindowsPath(c.path, host, error);
            EXPECT_EQ(ok, c.host != nullptr) << c.path << " error " << error << how;
            if (c.host)
                EXPECT_EQ(host, Root() + "/" + c.host) << c.path << how;
            else
                EXPECT_EQ(error, c.error) << c.path << how;
        }
    }

    // Another computer of the network: an image of its own under network/NAME.
    std::string AddComputer(const std::string& name, bool reachable) {
        return testsupport::AddNetworkComputer(Root(), name, "2000", reachable);
    }

    // A name not there in the case given costs a read of its folder; after
    // enough of them the process resolves through its index of folders.
    void StartFolderIndex() const {
        // The folder must exist so that each name below it is a miss in a real folder. Thirty-two
        // different names are looked up once each, and the results are dropped: only the starting
        // of the index matters.
        MakeDir("warm");
        for (int i = 0; i < 32; ++i) {
            std::string host;
            DWORD error = 0;
            winshim::MapWindowsPath("C:\\warm\\missing" + std::to_string(i), host, error);
        }
        // An ASSERT in a helper ends only the helper; the calling test goes on with the fatal
        // failure recorded.
        ASSERT_GT(WatchedFolders(), 0) << "the folder index did not start";
    }

    // Folders that this process's index watches for changes.
    static int WatchedFolders() {
        // Counts watches, not descriptors. Each inotify descriptor found in /proc/self/fd is
        // looked up in /proc/self/fdinfo, which lists one "inotify wd:" line per watched folder,
        // so one descriptor watching two folders counts 2.
        int watched = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            // The error_code overload never throws; a descriptor that vanished meanwhile reads as
            // an empty path and is skipped.
            if (std::filesystem::read_symlink(entry.path(), ec).string() != "anon_inode:inotify") continue;
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            for (std::string line; std::getline(info, line);)
                if (line.rfind("inotify wd:", 0) == 0) ++watched;
        }
        return watched;
    }

    // Where a path leads below drive C ("error N" when it cannot be mapped)
    // and whether it is there (0) or the error of GetFileAttributesA.
    std::string Mapped(const std::string& path) const {
        std::string host;
        DWORD error = 0;
        // A failed mapping returns only its error, for example "error 3", with no existence check.
        if (!winshim::MapWindowsPath(path, host, error)) return "error " + std::to_string(error);
        const std::string drive = Host("");
        // The drive prefix is cut so that expected values read relative to drive C, e.g.
        // "Data/App/file.txt"; a host path not under Host("") is returned whole.
        const std::string rel = host.compare(0, drive.size(), drive) == 0 ? host.substr(drive.size()) : host;
        // The existence check takes the Windows path again, through the layer, rather than the
        // host path. 0 means present; otherwise it is the last error, such as 2 for a missing file
        // or 3 for a missing folder on the way.
        const DWORD found = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
        // For example "Data/App/file.txt 0" or "Data/Many/N0 2".
        return rel + " " + std::to_string(found);
    }
};

// An input to FullWindowsPath and the full path it must give.
struct FullCase {
    const char* path;
    const char* full;
};

TEST_F(Paths, FullPathsResolveAgainstTheCurrentDirectory) {
    MakeDir("work/sub");
    // Every relative case below resolves against C:\work\sub; no directory was set on D, so "D:"
    // gives "D:\".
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
    // Every case must succeed; the expected text is compared whatever the result.
    for (const FullCase& c : cases) {
        std::string full;
        DWORD error = 0;
        EXPECT_TRUE(winshim::FullWindowsPath(c.path, full, error)) << c.path;
        EXPECT_EQ(full, c.full) << c.path;
    }
    std::string full;
    DWORD error = 0;
    // An empty path is the one failure here, with ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(winshim::FullWindowsPath("", full, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Paths, EachDriveKeepsItsCurrentDirectory) {
    MakeDir("work");
    // Drive D's host folder gets "Setup" in mixed case; the directory is then set as "d:\setup\".
    std::filesystem::create_directories(image_.drive('d') + "/Setup");
    // Each drive keeps the path in the spelling the caller wrote, not the host's: "D:x" below
    // gives "d:\setup\x".
    ASSERT_TRUE(SetCurrentDirectoryA("d:\\setup\\"));
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WORK"));
    char buf[MAX_PATH];
    // 7 is the length of "C:\WORK" without its terminator; the caller's capitals are kept though
    // the host folder is "work".
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 7u);
    EXPECT_STREQ(buf, "C:\\WORK");
    std::string full;
    DWORD error = 0;
    // D's directory outlives the change to C, and a rooted "\top" takes the drive of the current
    // directory, C.
    ASSERT_TRUE(winshim::FullWindowsPath("D:x", full, error));
    EXPECT_EQ(full, "d:\\setup\\x");
    ASSERT_TRUE(winshim::FullWindowsPath("\\top", full, error));
    EXPECT_EQ(full, "C:\\top");
}

TEST_F(Paths, CurrentDirectoryStartsFromTheEnvironment) {
    char buf[MAX_PATH];
    // Before WINSHIM_CWD is set the process is at the drive root, length 3.
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 3u);
    EXPECT_STREQ(buf, "C:\\");
    // Forward slashes and the trailing slash get normalised: 16 is the length of "C:\Program
    // Files".
    setenv("WINSHIM_CWD", "C:/Program Files/", 1);
    {
        // A process on another image starts over.
        testsupport::MachineImage other;
        ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 16u);
        EXPECT_STREQ(buf, "C:\\Program Files");
    }
    // Removed so the variable does not reach images that later tests make.
    unsetenv("WINSHIM_CWD");
}

TEST_F(Paths, SetCurrentDirectoryNeedsAnExistingFolder) {
    MakeFile("file.txt");
    // The last missing part decides the error: a missing leaf gives ERROR_FILE_NOT_FOUND and a
    // missing parent ERROR_PATH_NOT_FOUND; a file gives ERROR_DIRECTORY, and a drive the image
    // lacks gives ERROR_PATH_NOT_FOUND.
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
        // Cleared first so an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(SetCurrentDirectoryA(c.path)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    char buf[MAX_PATH];
    // No failed call moved the current directory from C:\.
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_STREQ(buf, "C:\\");
}


TEST_F(Paths, MappingFindsNamesWithoutRegardToCaseAndStaysInside) {
    MakeFile("Program Files/App/Data.TXT", "x");
    // NEAR is reachable and FAR is not; FAR then fails with ERROR_BAD_NETPATH, just like NOBODY,
    // which was never added.
    AddComputer("NEAR", true);
    AddComputer("FAR", false);
    // Existing parts take the host's spelling and missing parts keep the written one ("New
    // Folder/x.TXT"); PROGRA~1 finds Program Files; ".." stops at the drive root, so the
    // etc/passwd case stays in drive_c; each of < > | " * ? : and a tab gives ERROR_INVALID_NAME;
    // PRINTHOST's C$ is this computer's drive C; NEAR's ADMIN$ is its WINNT folder; an unknown
    // share gives ERROR_BAD_NET_NAME, a server without a share ERROR_BAD_PATHNAME; ".." stops at
    // the share, so FAR\C$ becomes folders on NEAR.
    const MapCase cases[] = {
        {"c:\\program files\\app\\data.txt", "drive_c/Program Files/App/Data.TXT", 0},
        {"C:/PROGRAM FILES/app/", "drive_c/Program Files/App", 0},
        {"C:\\PROGRAM FILES\\New Folder\\x.TXT", "drive_c/Program Files/New Folder/x.TXT", 0},
        {"C:\\PROGRA~1\\APP\\DATA.TXT", "drive_c/Program Files/App/Data.TXT", 0},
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
    // Read from the host, then answered by the folder index.
    ExpectMapped(cases, false);
    // The same table must give the same answers once the index answers the lookups.
    StartFolderIndex();
    ExpectMapped(cases, true);
}

// This computer's shares reach its own drives by any of its names, as the
// file system of Windows reaches them through the loopback; a share it
// defines leads to the folder its registry gives; a server name left out
// names no computer.
TEST_F(Paths, OwnSharesLeadToTheOwnDrives) {
    MakeFile("Shared/Data/x.txt", "x");
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(Root(), facts));
    facts.address = "127.0.1.7";
    ASSERT_TRUE(winshim::WriteMachineFacts(Root(), facts));
    // The facts were rewritten on disk; the reset comes before any mapping that needs the new
    // address.
    winshim::ResetLayerState();
    HKEY shares = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &shares, nullptr),
              ERROR_SUCCESS);
    // A REG_MULTI_SZ value: entries separated by NULs, with sizeof counting the array's own
    // terminator, which gives the closing double NUL. Path=C:\Shared is the entry the Data share
    // maps to.
    const char data[] = "CSCFlags=0\0MaxUses=4294967295\0Path=C:\\Shared\0Permissions=0\0Remark=\0Type=0\0";
    ASSERT_EQ(RegSetValueExA(shares, "Data", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
              ERROR_SUCCESS);
    // There is no Path entry, so the share leads nowhere: ERROR_BAD_NET_NAME below.
    const char noPath[] = "Remark=no folder\0Type=0\0";
    ASSERT_EQ(RegSetValueExA(shares, "Empty", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(noPath), sizeof noPath),
              ERROR_SUCCESS);
    // A plain string rather than a multi-string: even with a Path entry, the share is refused with
    // ERROR_BAD_NET_NAME.
    ASSERT_EQ(RegSetValueExA(shares, "Plain", 0, REG_SZ, reinterpret_cast<const BYTE*>("Path=C:\\Shared"), 16),
              ERROR_SUCCESS);
    // A share's folder never climbs above its drive, and it is a folder of
    // the computer's own drives: another share or a relative path is none.
    const struct {
        const char* name;
        // A fixed array whose tail after the literal is zero-filled, so every entry list ends in
        // two NULs as long as it fits in 48 bytes.
        const char data[48];
    } odd[] = {{"Climb", "Path=C:\\..\\..\\Shared\0Type=0\0"},
               {"Unc", "Path=\\\\PRINTHOST\\C$\\WINDOWS\0Type=0\0"},
               {"Relative", "Path=C:Shared\0Type=0\0"}};
    for (const auto& share : odd) {
        size_t size = 0;
        while (share.data[size] || share.data[size + 1]) ++size;
        ASSERT_EQ(RegSetValueExA(shares, share.name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(share.data),
                                 static_cast<DWORD>(size + 2)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(shares);
    const MapCase cases[] = {
        {"\\\\PRINTHOST\\Climb\\Data", "drive_c/Shared/Data", 0},
        {"\\\\PRINTHOST\\Climb\\..\\..", "drive_c/Shared", 0},
        {"\\\\PRINTHOST\\Unc\\system32", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\PRINTHOST\\Relative\\Data", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\PRINTHOST\\C$\\WINDOWS\\system32", "drive_c/WINDOWS/system32", 0},
        {"\\\\printhost\\c$\\", "drive_c", 0},
        {"\\\\localhost\\C$\\WINDOWS", "drive_c/WINDOWS", 0},
        {"\\\\LOCALHOST\\ADMIN$\\system32", "drive_c/WINDOWS/system32", 0},
        {"\\\\127.0.0.1\\C$\\WINDOWS", "drive_c/WINDOWS", 0},
        {"\\\\127.0.1.7\\ADMIN$\\Fonts", "drive_c/WINDOWS/Fonts", 0},
        {"//localhost/C$/WINDOWS/", "drive_c/WINDOWS", 0},
        {"\\\\?\\UNC\\localhost\\C$\\WINDOWS", "drive_c/WINDOWS", 0},
        {"\\\\PRINTHOST\\data\\Data\\x.txt", "drive_c/Shared/Data/x.txt", 0},
        {"\\\\localhost\\DATA\\..\\..", "drive_c/Shared", 0},
        {"\\\\PRINTHOST\\Empty\\x", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\PRINTHOST\\Plain\\x", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\PRINTHOST\\Other\\x", nullptr, ERROR_BAD_NET_NAME},
        {"\\\\\\C$\\WINDOWS", nullptr, ERROR_BAD_NETPATH},
        {"\\\\\\ADMIN$\\", nullptr, ERROR_BAD_NETPATH},
        {"\\\\?\\UNC\\\\C$\\WINDOWS", nullptr, ERROR_BAD_NETPATH},
    };
    ExpectMapped(cases, false);
    // GetFileAttributesA takes the same mapping: the loopback path reaches an existing folder, and
    // the empty server's error comes back through GetLastError.
    EXPECT_NE(GetFileAttributesA("\\\\localhost\\C$\\WINDOWS\\system32"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("\\\\\\C$\\WINDOWS"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

TEST_F(Paths, DriveWithoutMediumIsNotReady) {
    // Removing drive D's host folder leaves a drive without a medium: ERROR_NOT_READY, unlike a
    // drive the image lacks, which gives ERROR_PATH_NOT_FOUND.
    std::filesystem::remove_all(image_.drive('d'));
    std::string host;
    DWORD error = 0;
    EXPECT_FALSE(winshim::MapWindowsPath("D:\\setup.exe", host, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_READY));
}

// A link that leads out of the image is never gone through; named itself,
// it is there as a link leading nowhere, so that it can be removed.
TEST_F(Paths, LinksMayNotLeadOutOfTheImage) {
    // A host folder outside the image for the links to point at.
    testsupport::TempDir outside;
    MakeDir("Program Files");
    MakeDir("links");
    // Five links under C:\links. out and dangling point outside the image, dangling at a path that
    // does not exist. image climbs from the drive to registry.db in the image root. in stays
    // within drive C, and cd points by absolute path at drive D's host folder.
    ASSERT_EQ(symlink(outside.path().c_str(), Host("links/out").c_str()), 0);
    ASSERT_EQ(symlink((outside.path() + "/nothing/yet").c_str(), Host("links/dangling").c_str()), 0);
    ASSERT_EQ(symlink("../../registry.db", Host("links/image").c_str()), 0);
    ASSERT_EQ(symlink("../Program Files", Host("links/in").c_str()), 0);
    ASSERT_EQ(symlink((image_.drive('d')).c_str(), Host("links/cd").c_str()), 0);
    // Going through out, dangling or image is refused with ERROR_ACCESS_DENIED, while naming the
    // link itself maps to it in the host's spelling ("OUT" becomes out); in and cd lead into a
    // drive and may be gone through.
    const MapCase cases[] = {
        {"C:\\links\\out\\file", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\dangling\\file", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\image\\x", nullptr, ERROR_ACCESS_DENIED},
        {"C:\\links\\OUT", "drive_c/links/out", 0},
        {"C:\\links\\dangling", "drive_c/links/dangling", 0},
        {"C:\\links\\image", "drive_c/links/image", 0},
        {"C:\\links\\in\\x", "drive_c/links/in/x", 0},
        {"C:\\links\\cd\\x", "drive_c/links/cd/x", 0},
    };
    // The first pass reads the host; the second goes through the index.
    for (bool indexed : {false, true}) {
        if (indexed) StartFolderIndex();
        ExpectMapped(cases, indexed);
        // Each of the three links reports directory and reparse point, even image, which leads to
        // a file, and dangling, which leads nowhere.
        for (const char* link : {"C:\\links\\out", "C:\\links\\dangling", "C:\\links\\image"})
            EXPECT_EQ(GetFileAttributesA(link), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                << link;
        // The refusal shows through GetFileAttributesA too, with the error set by this call.
        EXPECT_EQ(GetFileAttributesA("C:\\links\\out\\x"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // A search shows them as links.
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\links\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    // The links are listed by name beside "." and "..", not hidden.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "cd", "dangling", "image", "in", "out"}));
    // Nothing is made out there through them.
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST_F(Paths, IndexedLookupsFollowChangesMadeBehindTheLayer) {
    MakeFile("Data/App/file.txt", "x");
    // Started before the first step, so every lookup below is answered through the index.
    StartFolderIndex();
    namespace fs = std::filesystem;
    // Each change is made on the host, as another process would, after the
    // folders concerned were indexed by the lookup before it.
    struct Step {
        std::function<void()> change;
        const char* path;
        const char* expected;  // below drive C, then 0 or the error of GetFileAttributesA
    };
    // The number after the path is 0 when the file is there, 2 when only its own name is missing,
    // and 3 when a folder on the way is missing or is a file. The steps run in order, and each
    // relies on what the ones before left.
    const Step steps[] = {
        {[] {}, "C:\\DATA\\APP\\FILE.TXT", "Data/App/file.txt 0"},
        // A name alike in another case: the one as written wins, else the first in byte order.
        {[&] { MakeFile("Data/App/FILE.TXT"); }, "C:\\data\\app\\File.txt", "Data/App/FILE.TXT 0"},
        {[] {}, "C:\\data\\app\\file.txt", "Data/App/file.txt 0"},
        // More changes at once than one read of the reports takes.
        {[&] { MakeDir("Data/Many"); }, "C:\\DATA\\MANY\\N0", "Data/Many/N0 2"},
        {[&] {
             // A thousand files in one step: N0 was missing just before, and n999 must be found by
             // the very next lookup.
             for (int i = 0; i < 1000; ++i) MakeFile("Data/Many/n" + std::to_string(i));
         },
         "C:\\data\\many\\N999", "Data/Many/n999 0"},
        {[&] { fs::remove(Host("Data/App/FILE.TXT")); }, "C:\\data\\app\\File.txt", "Data/App/file.txt 0"},
        // A folder moved away, with the folders below it, and another made
        // in its place whose "App" is a file.
        {[&] { fs::rename(Host("Data"), Host("Old")); }, "C:\\DATA\\APP\\FILE.TXT", "DATA/APP/FILE.TXT 3"},
        {[&] { MakeFile("Data/App"); }, "C:\\Data\\App\\file.txt", "Data/App/file.txt 3"},
        {[] {}, "C:\\old\\app\\FILE.TXT", "Old/App/file.txt 0"},
        // The same for a folder above the indexed one.
        {[&] {
             // Old moves to Older and a new Old holds a file App, so the indexed name Old\App now
             // names a file.
             fs::rename(Host("Old"), Host("Older"));
             MakeFile("Old/App");
         },
         "C:\\Old\\App\\file.txt", "Old/App/file.txt 3"},
        {[] {}, "C:\\Older\\App\\FILE.TXT", "Older/App/file.txt 0"},
        // A folder replaced by a file of the same name.
        {[&] {
             // The folder App goes and a file app takes its name in another case; the written
             // "App" then maps to the host's "app".
             fs::remove_all(Host("Older/App"));
             MakeFile("Older/app");
         },
         "C:\\Older\\App\\file.txt", "Older/app/file.txt 3"},
        {[] {}, "C:\\Older\\APP", "Older/app 0"},
        // A drive folder replaced by a new one.
        {[&] {
             // The drive folder itself moves beside drive_c, out of drive C, and a fresh drive_c
             // holds DATA/App; Older went with the old one, so C:\Older is missing afterwards.
             fs::rename(Host(""), Root() + "/drive_c.old");
             fs::create_directories(Host("DATA/App"));
         },
         "C:\\data\\app", "DATA/App 0"},
        {[] {}, "C:\\Older", "Older 2"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(Mapped(step.path), step.expected) << step.path;
    }
}

TEST_F(Paths, IndexedCreationSeesWhatAnotherProcessDid) {
    // Started first so that each creation below is checked against the index.
    StartFolderIndex();
    MakeDir("out");
    HANDLE first = CreateFileA("C:\\out\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    CloseHandle(first);
    // This process's own creation is in the index too.
    EXPECT_EQ(CreateFileA("C:\\OUT\\A.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    {
        // touch runs as a separate process, so the index can learn of B.TXT only from the host's
        // change reports.
        testsupport::ChildProcess touch({"/usr/bin/touch", Host("out/B.TXT")});
        ASSERT_EQ(touch.Stop(), 0);
    }
    EXPECT_EQ(CreateFileA("C:\\OUT\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    // CREATE_ALWAYS opens the existing B.TXT instead of making a b.txt beside it; the content and
    // the absence of out/b.txt check that.
    HANDLE again = CreateFileA("C:\\OUT\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(again, "new", 3, &written, nullptr));
    CloseHandle(again);
    EXPECT_EQ(Read("out/B.TXT"), "new");
    EXPECT_FALSE(Exists("out/b.txt"));
    {
        // A folder moved by another process: afterwards C:\out is a missing folder on the way
        // (ERROR_PATH_NOT_FOUND), and moved holds a.txt under its host spelling.
        testsupport::ChildProcess move({"/usr/bin/mv", Host("out"), Host("moved")});
        ASSERT_EQ(move.Stop(), 0);
    }
    EXPECT_EQ(CreateFileA("C:\\out\\c.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Mapped("C:\\MOVED\\a.TXT"), "moved/a.txt 0");
}

TEST_F(Paths, AChildAfterForkLeavesTheParentsIndexWhole) {
    StartFolderIndex();
    MakeDir("shared");
    // Not there yet (2), and the lookup puts shared into the index.
    EXPECT_EQ(Mapped("C:\\shared\\new.txt"), "shared/new.txt 2");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The change, then a lookup of the child's own, which must not take
        // the report of it from the parent.
        const int fd = open(Host("shared/NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0666);
        const bool seen = GetFileAttributesA("C:\\shared\\new.txt") != INVALID_FILE_ATTRIBUTES;
        // _exit leaves out the test framework's handlers and the static destructors that this copy
        // of the process would otherwise run; the exit code is 0 only if the file was made and
        // then seen.
        _exit(fd >= 0 && seen ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's own lookup must now find the child's file under its host spelling.
    EXPECT_EQ(Mapped("C:\\shared\\new.txt"), "shared/NEW.TXT 0");
}

TEST_F(Paths, NamesOutsideAsciiAreUtf8OnTheHost) {
    // "Café" in code page 1252.
    const std::string windowsName = "Caf\xE9";
    // The host folder name is the UTF-8 form.
    MakeFile("Caf\xC3\xA9/x.txt");
    std::string host;
    DWORD error = 0;
    // Written in capitals in code page 1252, the name still finds the UTF-8 folder, so case
    // folding reaches beyond ASCII.
    ASSERT_TRUE(winshim::MapWindowsPath("C:\\CAF\xC9\\X.TXT", host, error));
    EXPECT_EQ(host, Host("Caf\xC3\xA9/x.txt"));
    std::string back;
    // The way back gives code page 1252 in the host's case, not UTF-8.
    ASSERT_TRUE(winshim::HostToWindowsPath(Host("Caf\xC3\xA9"), back));
    EXPECT_EQ(back, "C:\\" + windowsName);
}

TEST_F(Paths, HostPathsBackToWindowsPaths) {
    // Drive roots come back with their backslash ("D:\"); ".." and a trailing slash are resolved
    // first; a network computer's drive becomes its C$ share; anything outside the drive folders
    // fails, even inside the image root (registry.db, or machine.ini reached through "..").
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
    // "C:\dir\name.txt" has 15 characters; a buffer of 5 gets back 16, the size needed with the
    // terminator, and buf is left as it was.
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\name.txt", 5, buf, &part), 16u);
    EXPECT_EQ(buf[0], 'X');
    // With exactly 16 the path fits, and the result drops to 15, the length without the
    // terminator.
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\name.txt", 16, buf, &part), 15u);
    EXPECT_STREQ(buf, "C:\\dir\\name.txt");
    // part points into buf at the last component.
    EXPECT_STREQ(part, "name.txt");
    // A path ending in a separator has no file part, so part is set to null; 7 is the length of
    // "C:\dir\".
    EXPECT_EQ(GetFullPathNameA("C:\\dir\\", sizeof buf, buf, &part), 7u);
    EXPECT_EQ(part, nullptr);
    // The current directory "C:\" needs 4 with its terminator, asked both with no buffer and with
    // one of 3.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 4u);
    EXPECT_EQ(GetCurrentDirectoryA(3, buf), 4u);
    SetLastError(0);
    // An empty path gives 0.
    EXPECT_EQ(GetFullPathNameA("", sizeof buf, buf, &part), 0u);
}

}  // namespace
