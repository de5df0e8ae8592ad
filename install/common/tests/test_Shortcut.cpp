#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Environment.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "ShellLinkFile.h"
#include "Shortcut.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

using imagefiles::Exists;
using imagefiles::LogCapture;
using imagefiles::MakeFolder;
using imagefiles::Put;

// LinkFlags of the file header.
const DWORD kHasLinkInfo = 0x02, kHasName = 0x04, kHasRelativePath = 0x08, kHasWorkingDir = 0x10,
            kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80;

DWORD U32(const std::string& b, size_t at) {
    DWORD v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        Put("C:\\Program Files\\Vendor\\tool.exe", "MZ tool");
        Put("C:\\Program Files\\Vendor\\tool.ico", "icon");
        Put("C:\\setup.exe", "MZ setup");
    }
    void TearDown() override { CoUninitialize(); }

    static PathObject Folder(const CStdString& dir) {
        PathObject p;
        p.SetDir(dir);
        return p;
    }
    static CStdString Programs(bool allUsers = true) { return SystemPath(SystemPathProgramsMenu, allUsers).GetDir(); }
    static CStdString Desktop(bool allUsers = true) { return SystemPath(SystemPathDesktop, allUsers).GetDir(); }

    testsupport::MachineImage image_;
};

struct LinkCase {
    const char* name;
    bool desktop;  // else the Programs menu's Vendor folder
    const char* target;
    const char* arguments;
    const char* comment;
    const char* icon;
    int iconIndex;
    const char* directory;  // the working folder the link gets
    DWORD flags;
};

TEST_F(ShortcutTest, LinksAreWrittenWithEveryFieldAndTheFlagsOfWhatTheyHold) {
    const DWORD always = kHasLinkInfo | kHasRelativePath | kHasWorkingDir | kIsUnicode;
    const LinkCase cases[] = {
        {"every field", false, "C:\\Program Files\\Vendor\\tool.exe", "/monitor \"Printer 1\"", "Supplies monitor",
         "C:\\Program Files\\Vendor\\tool.ico", 2, "C:\\Program Files\\Vendor",
         always | kHasArguments | kHasName | kHasIconLocation},
        // In the root of a drive the working folder keeps its backslash; no
        // comment and no icon leave both out.
        {"drive root", true, "C:\\setup.exe", "", "", "", 0, "C:\\", always},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PathObject folder = c.desktop ? Folder(Desktop(false)) : Folder(Programs() + "\\Vendor");
        Shortcut s;
        s.SetLinkLocation(folder, "Tool");
        EXPECT_EQ(s.m_refreshFolder, folder);
        EXPECT_EQ(s.m_linkFile.GetName(), "Tool.LNK");
        s.m_target = PathObject(c.target);
        s.m_arguments = c.arguments;
        s.m_comment = c.comment;
        if (*c.icon) s.m_iconFile = PathObject(c.icon);
        s.m_iconIndex = c.iconIndex;
        ASSERT_TRUE(s.CreateLink());

        const CStdString file = folder.GetDir() + "\\Tool.LNK";
        const testsupport::LinkFields f = testsupport::ReadShellLink(file);
        ASSERT_EQ(f.loaded, S_OK);
        EXPECT_EQ(f.path, c.target);
        EXPECT_EQ(f.arguments, c.arguments);
        EXPECT_EQ(f.directory, c.directory);
        EXPECT_EQ(f.description, c.comment);
        EXPECT_EQ(f.icon, c.icon);
        EXPECT_EQ(f.iconIndex, c.iconIndex);

        const std::string bytes = imagefiles::Get(file);
        ASSERT_GT(bytes.size(), 0x4Cu);
        EXPECT_EQ(U32(bytes, 0), 0x4Cu);
        EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16));
        EXPECT_EQ(U32(bytes, 20), c.flags);
        EXPECT_EQ(U32(bytes, 56), static_cast<DWORD>(c.iconIndex));
    }
}

TEST_F(ShortcutTest, LinkFolderThatCannotBeMadeWritesNothing) {
    Put("C:\\Links", "a file where the folder should be");
    Shortcut s;
    s.SetLinkLocation(Folder("C:\\Links\\Vendor"), "Tool");
    s.m_target = PathObject("C:\\setup.exe");
    EXPECT_FALSE(s.CreateLink());
    EXPECT_FALSE(Exists("C:\\Links\\Vendor\\Tool.LNK"));
}

// A link whose file could not be made or written whole is no link made:
// the caller is told, and asked again it makes the link.
TEST_F(ShortcutTest, ALinkFileThatCannotBeWrittenIsNoLinkMade) {
    MakeFolder("C:\\Links");
    Shortcut s;
    s.SetLinkLocation(Folder("C:\\Links"), "Tool");
    s.m_target = PathObject("C:\\setup.exe");
    // Its creation, then its contents, fail.
    for (int change = 1; change <= 2; ++change) {
        SCOPED_TRACE(change);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        const std::string fault = "failonce:" + std::to_string(change);
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", fault.c_str());
        EXPECT_FALSE(s.CreateLink());
    }
    EXPECT_TRUE(s.CreateLink());
    EXPECT_TRUE(Exists("C:\\Links\\Tool.LNK"));
}

TEST_F(ShortcutTest, CreatedLinkIsRemovedWithItsEmptiedFolders) {
    const CStdString vendor = Programs() + "\\Vendor";
    Shortcut s;
    s.SetLinkLocation(Folder(vendor + "\\Tools"), "Tool");
    s.m_target = PathObject("C:\\Program Files\\Vendor\\tool.exe");
    ASSERT_TRUE(s.CreateLink());
    ASSERT_TRUE(Exists(vendor + "\\Tools\\Tool.LNK"));

    EXPECT_TRUE(RemoveLink(PathObject(vendor + "\\Tools\\Tool.lnk")));
    RemoveEmptyLinkFolders(Folder(vendor + "\\Tools"));
    EXPECT_FALSE(Exists(vendor + "\\Tools"));
    EXPECT_FALSE(Exists(vendor));
    // The climb ends at the Programs menu, which is never removed.
    EXPECT_TRUE(Exists(Programs()));
}

TEST_F(ShortcutTest, TheDesktopAndProgramsFoldersAreNeverRemoved) {
    LogCapture log;
    for (bool allUsers : {false, true}) {
        for (const CStdString& dir : {Desktop(allUsers), Programs(allUsers)}) {
            SCOPED_TRACE(dir);
            MakeFolder(dir);
            EXPECT_FALSE(RemoveLink(Folder(dir)));
            // Compared without regard to case, as paths are.
            CStdString upper = dir;
            upper.MakeUpper();
            EXPECT_FALSE(RemoveLink(Folder(upper)));
            EXPECT_TRUE(Exists(dir));
        }
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ShortcutTest, ReadOnlyLinksAndWholeLinkFoldersAreDeleted) {
    const CStdString vendor = Programs() + "\\Vendor";
    Put(vendor + "\\Old.lnk", "link");
    ASSERT_TRUE(SetFileAttributesA((vendor + "\\Old.lnk").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(RemoveLink(PathObject(vendor + "\\Old.lnk")));
    EXPECT_FALSE(Exists(vendor + "\\Old.lnk"));

    Put(vendor + "\\Sub\\a.lnk", "a");
    Put(vendor + "\\Sub\\Deeper\\b.lnk", "b");
    EXPECT_TRUE(RemoveLink(PathObject(vendor + "\\Sub\\")));
    EXPECT_FALSE(Exists(vendor + "\\Sub"));
    EXPECT_TRUE(Exists(vendor));
}

TEST_F(ShortcutTest, RemovingWhatIsNotThereIsLogged) {
    LogCapture log;
    const CStdString missing = Programs() + "\\Vendor\\Gone.lnk";
    EXPECT_FALSE(RemoveLink(PathObject(missing)));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"RemoveLink: SHFileOperation returned error code 3 for file " +
                                                    missing});
}

TEST_F(ShortcutTest, TheClimbStopsAtTheFirstFolderThatHoldsAnything) {
    const CStdString vendor = Programs() + "\\Vendor";
    MakeFolder(vendor + "\\Empty\\Inner");
    Put(vendor + "\\Other.lnk", "another product's link");
    RemoveEmptyLinkFolders(Folder(vendor + "\\Empty\\Inner"));
    EXPECT_FALSE(Exists(vendor + "\\Empty"));
    EXPECT_TRUE(Exists(vendor + "\\Other.lnk"));

    // A folder that holds something is kept from the start.
    MakeFolder(vendor + "\\Full");
    Put(vendor + "\\Full\\x.lnk", "x");
    RemoveEmptyLinkFolders(Folder(vendor + "\\Full"));
    EXPECT_TRUE(Exists(vendor + "\\Full\\x.lnk"));
}

// The climb stops at the folders that links live in and never takes a root
// or a folder of Windows, however spelled.
TEST_F(ShortcutTest, TheClimbStaysBelowTheLinkFolders) {
    const CStdString startMenu = SystemPath(SystemPathProgramsMenu, false).GetParentDir().GetDir();
    const CStdString sendTo = SystemPath(SystemPathSendTo, false).GetDir();
    struct Case {
        CStdString start;       // the emptied folder the climb begins at
        CStdString gone, kept;  // the highest folder removed (empty: none), the one the climb stops at
    } cases[] = {
        {Programs(false) + "\\Acme\\Tools", Programs(false) + "\\Acme", Programs(false)},
        {startMenu + "\\Acme", startMenu + "\\Acme", startMenu},
        {sendTo + "\\Acme", sendTo + "\\Acme", sendTo},
        {Desktop(false) + "\\Acme\\..\\Acme", Desktop(false) + "\\Acme", Desktop(false)},
        {"C:\\WINDOWS\\Help", "", "C:\\WINDOWS\\Help"},
        {"C:\\Acme\\Links", "C:\\Acme", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        MakeFolder(c.start);
        // Empty, so that only where it lies keeps it.
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((c.start + "\\*.*").c_str(), &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        int entries = 1;
        while (FindNextFileA(find, &data)) ++entries;
        FindClose(find);
        ASSERT_EQ(entries, 2) << "only . and ..";
        RemoveEmptyLinkFolders(Folder(c.start));
        if (!c.gone.empty()) {
            EXPECT_FALSE(Exists(c.gone)) << c.gone;
        }
        EXPECT_TRUE(Exists(c.kept)) << c.kept;
    }
}

// A link whose deletion failed waits for the restart: its folder, holding
// nothing else, goes at the restart after it, and not before; a folder that
// holds anything else stays.
TEST_F(ShortcutTest, AFolderOfLinksThatWaitForTheRestartGoesWithThem) {
    const CStdString vendor = Programs() + "\\Vendor";
    for (const char* name : {"\\Only\\Tool.lnk", "\\Shared\\Tool.lnk", "\\Shared\\Other.lnk"}) Put(vendor + name, "link");
    for (const char* folder : {"\\Only", "\\Shared"}) {
        {
            // The link's deletion fails; it is left to the restart.
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:1");
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            RemoveLink(PathObject(vendor + folder + "\\Tool.lnk"));
        }
        ASSERT_TRUE(Exists(vendor + folder + "\\Tool.lnk")) << folder;
        RemoveEmptyLinkFolders(Folder(vendor + folder));
        EXPECT_TRUE(Exists(vendor + folder)) << folder;
    }
    std::string report;
    ASSERT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(Exists(vendor + "\\Only"));
    EXPECT_FALSE(Exists(vendor + "\\Shared\\Tool.lnk"));
    EXPECT_TRUE(Exists(vendor + "\\Shared\\Other.lnk"));
}

TEST_F(ShortcutTest, AFolderThatCannotBeListedIsKeptWithWhatItHolds) {
    const CStdString vendor = Programs() + "\\Vendor";
    Put(vendor + "\\Other.lnk", "another product's link");
    ASSERT_TRUE(winshim::testing::FailNextListing(vendor.c_str(), ERROR_NOT_ENOUGH_MEMORY));
    LogCapture log;
    RemoveEmptyLinkFolders(Folder(vendor));
    EXPECT_TRUE(Exists(vendor + "\\Other.lnk"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"RemoveEmptyLinkFolders: cannot list folder " + vendor +
                                                    ", error 8"});
}

}  // namespace
