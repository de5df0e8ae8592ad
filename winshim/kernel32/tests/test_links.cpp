// Links of the image (host symbolic links inside a drive folder) as Windows
// shows junctions and symbolic links: reported as themselves, removed alone,
// resolved by GetFinalPathNameByHandleA.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FilesImage.h"
#include "MachineImage.h"
#include "TempDir.h"
#include "win32.h"

namespace {

using winshim_tests::FilesImage;

const DWORD kFolderLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
const DWORD kFileLink = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;

class Links : public FilesImage {
protected:
    void SetUp() override {
        MakeFile("WINDOWS/system32/kernel.dll", "k");
        MakeFile("target/inside.txt", "i");
        MakeDir("Program Files/Acme");
    }
    // A host link at rel (below drive C) whose text is target as given.
    void Link(const std::string& target, const std::string& rel) const {
        ASSERT_EQ(symlink(target.c_str(), Host(rel).c_str()), 0) << rel;
    }
    // The entry that a search of the link's folder gives for name.
    static bool Found(const std::string& folder, const std::string& name, WIN32_FIND_DATAA& out) {
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool found = false;
        do
            if (name == data.cFileName) {
                out = data;
                found = true;
            }
        while (FindNextFileA(h, &data));
        FindClose(h);
        return found;
    }
    static std::string FinalPath(const char* path, DWORD flags = 0) {
        HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "open failed " + std::to_string(GetLastError());
        char buffer[MAX_PATH] = "";
        const DWORD length = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, flags);
        const DWORD error = GetLastError();
        CloseHandle(h);
        if (length == 0 || length >= sizeof buffer) return "failed " + std::to_string(error);
        return std::string(buffer, length);
    }
};

// Every shape of link the image may hold, with what Windows shows of it.
struct Shape {
    const char* name;
    const char* target;  // the link's text; "@" stands for the image's drive C folder
    DWORD attributes;    // INVALID_FILE_ATTRIBUTES: not shown at all
    DWORD tag;
    const char* through;  // a file reached through the link, or null
};

TEST_F(Links, EachShapeIsReportedAsWindowsShowsIt) {
    testsupport::TempDir outside;
    const Shape shapes[] = {
        {"junction", "@/WINDOWS/system32", kFolderLink, IO_REPARSE_TAG_MOUNT_POINT, "kernel.dll"},
        {"junction to another drive", "#", kFolderLink, IO_REPARSE_TAG_MOUNT_POINT, nullptr},
        {"relative folder link", "../../target", kFolderLink, IO_REPARSE_TAG_SYMLINK, "inside.txt"},
        {"absolute file link", "@/target/inside.txt", kFileLink, IO_REPARSE_TAG_SYMLINK, nullptr},
        {"relative file link", "../../target/inside.txt", kFileLink, IO_REPARSE_TAG_SYMLINK, nullptr},
        {"link to a link", "@/Program Files/Acme/relative folder link", kFolderLink, IO_REPARSE_TAG_MOUNT_POINT,
         "inside.txt"},
        // One that loops or leads out of the image is never gone through,
        // but is there to be removed, as a link to a folder.
        {"link out of the image", "!", kFolderLink, IO_REPARSE_TAG_MOUNT_POINT, nullptr},
        {"link to itself", "link to itself", kFolderLink, IO_REPARSE_TAG_SYMLINK, nullptr},
        {"loop a", "loop b", kFolderLink, IO_REPARSE_TAG_SYMLINK, nullptr},
        {"loop b", "loop a", kFolderLink, IO_REPARSE_TAG_SYMLINK, nullptr},
        // One whose target is missing stays to be removed, as a link to a folder.
        {"dangling junction", "@/nothing", kFolderLink, IO_REPARSE_TAG_MOUNT_POINT, nullptr},
        {"dangling relative link", "../nothing.txt", kFolderLink, IO_REPARSE_TAG_SYMLINK, nullptr},
    };
    for (const Shape& s : shapes) {
        std::string target = s.target;
        if (target[0] == '@') target = image_.drive('c') + target.substr(1);
        if (target == "#") target = image_.drive('d');
        if (target == "!") target = outside.path();
        Link(target, std::string("Program Files/Acme/") + s.name);
    }
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const std::string path = std::string("C:\\Program Files\\Acme\\") + s.name;
        EXPECT_EQ(GetFileAttributesA(path.c_str()), s.attributes);
        WIN32_FIND_DATAA data{};
        ASSERT_EQ(Found("C:\\Program Files\\Acme", s.name, data), s.attributes != INVALID_FILE_ATTRIBUTES);
        if (s.attributes == INVALID_FILE_ATTRIBUTES) continue;
        EXPECT_EQ(data.dwFileAttributes, s.attributes);
        EXPECT_EQ(data.dwReserved0, s.tag);
        EXPECT_EQ(data.nFileSizeLow, 0u);
        // The search for the name alone says the same.
        HANDLE h = FindFirstFileA(path.c_str(), &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FindClose(h);
        EXPECT_EQ(data.dwFileAttributes, s.attributes);
        EXPECT_EQ(data.dwReserved0, s.tag);
        // What lies behind a link is itself, no link.
        if (s.through) {
            EXPECT_EQ(GetFileAttributesA((path + "\\" + s.through).c_str()),
                      static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        }
    }
    WIN32_FIND_DATAA plain{};
    ASSERT_TRUE(Found("C:\\target", "inside.txt", plain));
    EXPECT_EQ(plain.dwReserved0, 0u);
    EXPECT_EQ(plain.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(Links, RemovingAFolderLinkLeavesWhatItLeadsTo) {
    Link(image_.drive('c') + "/WINDOWS/system32", "Program Files/Acme/sys");
    Link("../../target", "Program Files/Acme/rel");
    // Neither a non-empty target nor the target being the current folder or
    // open keeps the link.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\target"));
    HANDLE open = CreateFileA("C:\\WINDOWS\\system32\\kernel.dll", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileA("C:\\Program Files\\Acme\\sys"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Program Files\\Acme\\sys"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Program Files\\Acme\\rel\\"));
    Link(image_.drive('c') + "/gone", "Program Files/Acme/dangling");
    EXPECT_FALSE(DeleteFileA("C:\\Program Files\\Acme\\dangling"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Program Files\\Acme\\dangling"));
    CloseHandle(open);
    SetCurrentDirectoryA("C:\\");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host("Program Files/Acme/sys"))));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host("Program Files/Acme/rel"))));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host("Program Files/Acme/dangling"))));
    EXPECT_EQ(Read("WINDOWS/system32/kernel.dll"), "k");
    EXPECT_EQ(Read("target/inside.txt"), "i");
    EXPECT_TRUE(RemoveDirectoryA("C:\\Program Files\\Acme"));
}

// A link that loops or leads out of the image is never gone through, not
// even to make a file through it, yet removing it needs nothing of what it
// leads to.
TEST_F(Links, LinksThatLeadNowhereAreRemovedAsLinks) {
    testsupport::TempDir outside;
    Link(outside.path(), "Program Files/Acme/out");
    Link(outside.path() + "/made.txt", "Program Files/Acme/out file");
    Link("self", "Program Files/Acme/self");
    Link("b", "Program Files/Acme/a");
    Link("a", "Program Files/Acme/b");
    for (const char* name : {"out", "out file", "self", "a", "b"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("C:\\Program Files\\Acme\\") + name;
        EXPECT_EQ(GetFileAttributesA((path + "\\x.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        HANDLE made = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_EQ(made, INVALID_HANDLE_VALUE);
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
        made = CreateFileA((path + "\\x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_EQ(made, INVALID_HANDLE_VALUE);
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
        EXPECT_TRUE(RemoveDirectoryA(path.c_str()));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host(std::string("Program Files/Acme/") + name))));
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Program Files\\Acme"));
}

TEST_F(Links, AFileLinkGoesAloneAndKeepsTheTargetsAttributes) {
    Link(image_.drive('c') + "/target/inside.txt", "Program Files/Acme/file.lnk");
    ASSERT_TRUE(SetFileAttributesA("C:\\target\\inside.txt", FILE_ATTRIBUTE_READONLY));
    // Clearing the link's attributes is no change of the target's.
    EXPECT_TRUE(SetFileAttributesA("C:\\Program Files\\Acme\\file.lnk", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA("C:\\target\\inside.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Program Files\\Acme\\file.lnk"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(DeleteFileA("C:\\Program Files\\Acme\\file.lnk"));
    EXPECT_EQ(Read("target/inside.txt"), "i");
    EXPECT_EQ(GetFileAttributesA("C:\\target\\inside.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

TEST_F(Links, FinalPathResolvesEveryLink) {
    Link(image_.drive('c') + "/WINDOWS/system32", "Program Files/Acme/sys");
    Link("../../target", "Program Files/Acme/rel");
    MakeFile("data/deep/file.txt", "d");
    struct Case {
        const char* path;
        DWORD flags;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Acme\\sys", 0, "\\\\?\\C:\\WINDOWS\\system32"},
        {"c:\\program files\\acme\\SYS\\KERNEL.DLL", FILE_NAME_OPENED, "\\\\?\\C:\\WINDOWS\\system32\\kernel.dll"},
        {"C:\\Program Files\\Acme\\rel\\inside.txt", 0, "\\\\?\\C:\\target\\inside.txt"},
        {"C:\\PROGRA~1\\Acme", 0, "\\\\?\\C:\\Program Files\\Acme"},
        {"C:\\DATA\\deep\\..\\deep\\file.txt", VOLUME_NAME_NONE, "\\data\\deep\\file.txt"},
        {"C:\\", 0, "\\\\?\\C:\\"},
        {"C:\\Program Files\\Acme\\sys", VOLUME_NAME_GUID, "failed 3"},
        {"C:\\Program Files\\Acme\\sys", 0x10, "failed 87"},
    };
    for (const Case& c : cases) EXPECT_EQ(FinalPath(c.path, c.flags), c.expected) << c.path;

    // Too small a buffer gets the size needed, terminator included.
    HANDLE h = CreateFileA("C:\\target", 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char small[4] = "xyz";
    EXPECT_EQ(GetFinalPathNameByHandleA(h, small, sizeof small, 0), std::string("\\\\?\\C:\\target").size() + 1);
    CloseHandle(h);
    EXPECT_EQ(GetFinalPathNameByHandleA(INVALID_HANDLE_VALUE, small, sizeof small, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// An open file is where it is now: a folder moved while it is open reports
// its new place.
TEST_F(Links, FinalPathFollowsTheOpenFolderWhereItMoved) {
    MakeDir("Moving/Inner");
    HANDLE h = CreateFileA("C:\\Moving\\Inner", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(MoveFileA("C:\\Moving", "C:\\Moved"));
    char buffer[MAX_PATH] = "";
    const DWORD length = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, 0);
    CloseHandle(h);
    EXPECT_EQ(std::string(buffer, length < sizeof buffer ? length : 0), "\\\\?\\C:\\Moved\\Inner");
}

// The long form of a path names each folder as it is written to, a link as
// itself; what climbs is rewritten name by name, what is missing fails.
TEST_F(Links, LongPathNamesALinkAsItself) {
    Link(Host("target"), "Program Files/Acme/Data Link");
    MakeFile("target/Long Name.txt", "x");
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"c:\\program files\\acme\\data link\\long name.txt", "c:\\Program Files\\Acme\\Data Link\\Long Name.txt"},
        {"C:\\PROGRA~1\\ACME\\DATALI~1\\LONGNA~1.TXT", "C:\\Program Files\\Acme\\Data Link\\Long Name.txt"},
        {"C:\\program files\\acme\\..\\acme\\data link", "C:\\Program Files\\Acme\\..\\Acme\\Data Link"},
        {"C:\\program files\\acme\\data link\\", "C:\\Program Files\\Acme\\Data Link\\"},
        {"C:\\program files\\acme\\data link\\missing.txt", "failed 2"},
    };
    for (const Case& c : cases) {
        char buffer[MAX_PATH] = "";
        const DWORD length = GetLongPathNameA(c.path, buffer, sizeof buffer);
        const std::string got = length && length < sizeof buffer ? std::string(buffer, length)
                                                                  : "failed " + std::to_string(GetLastError());
        EXPECT_EQ(got, c.expected) << c.path;
    }
}

TEST_F(Links, FinalPathOfAnotherComputersFileNamesItsShare) {
    const std::string near = testsupport::AddNetworkComputer(Root(), "NEAR");
    ASSERT_FALSE(near.empty());
    std::filesystem::create_directories(near + "/drive_c/Shared");
    ASSERT_EQ(symlink((near + "/drive_c/Shared").c_str(), (near + "/drive_c/link").c_str()), 0);
    EXPECT_EQ(FinalPath("\\\\near\\c$\\LINK"), "\\\\?\\UNC\\NEAR\\C$\\Shared");
    EXPECT_EQ(FinalPath("\\\\near\\c$\\LINK", VOLUME_NAME_NONE), "\\Shared");
}

}  // namespace
