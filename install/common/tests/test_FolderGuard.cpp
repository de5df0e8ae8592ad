#include <gtest/gtest.h>

#include <string>

#include "FolderGuard.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "PathObject.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

using imagefiles::MakeFolder;

class FolderGuardTest : public ::testing::Test {
protected:
    testsupport::MachineImage image_;
};

// Every spelling of a folder comes to the one long full path Windows gives it.
TEST_F(FolderGuardTest, LongFullPathOfOtherSpellings) {
    MakeFolder("C:\\Program Files\\Acme Long Name");
    char shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameA("C:\\Program Files\\Acme Long Name", shortName, MAX_PATH), 0u);
    ASSERT_STRNE(shortName, "C:\\Program Files\\Acme Long Name");
    struct Case {
        std::string path, longFull;
    } cases[] = {
        {"C:\\Vendor\\..", "C:\\"},
        {"C:\\Temp2\\..\\WINDOWS\\Fonts", "C:\\WINDOWS\\Fonts"},
        {"C:\\WINDOWS\\system32\\.", "C:\\WINDOWS\\system32"},
        {"C:\\WINDOWS.", "C:\\WINDOWS"},
        {"C:\\WINDOWS\\\\Fonts", "C:\\WINDOWS\\Fonts"},
        {"\\\\?\\C:\\WINDOWS\\Fonts", "C:\\WINDOWS\\Fonts"},
        // Behind the prefix, too, ".." and trailing dots lead where the
        // removal would go: never above the drive.
        {"\\\\?\\C:\\WINDOWS\\..\\", "C:\\"},
        {"\\\\?\\C:\\..\\..\\WINDOWS", "C:\\WINDOWS"},
        {"\\\\?\\C:\\WINDOWS.\\", "C:\\WINDOWS\\"},
        {"//?/C:/WINDOWS/", "C:\\WINDOWS\\"},
        {"\\\\?\\UNC\\server\\share\\dir\\..\\..", "\\\\server\\share\\"},
        {"C:\\WINDOWS\\ ", "C:\\WINDOWS\\"},
        {"C:/windows/fonts/", "C:\\WINDOWS\\Fonts\\"},
        {shortName, "C:\\Program Files\\Acme Long Name"},
        // Below what exists, names stay as the full path has them.
        {std::string(shortName) + "\\Gone\\..\\Missing\\x.txt", "C:\\Program Files\\Acme Long Name\\Missing\\x.txt"},
        {"C:\\No Such\\Folder.", "C:\\No Such\\Folder"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderGuard::LongFullPath(c.path), c.longFull);
    }
    EXPECT_EQ(FolderGuard::ComparableForm("C:\\PROGRA~1\\"), "c:\\program files");
}

TEST_F(FolderGuardTest, ReasonsForEverySpelling) {
    const FolderGuard guard;
    struct Case {
        std::string path, reason;
    } cases[] = {
        {"C:\\Vendor\\..", "a drive or share root"},
        {"C:\\", "a drive or share root"},
        {"\\\\?\\C:\\", "a drive or share root"},
        {"\\\\?\\C:\\WINDOWS\\..\\", "a drive or share root"},
        {"\\\\?\\UNC\\server\\share\\dir\\..\\", "a drive or share root"},
        {"//?/C:/WINDOWS/", "a folder of Windows"},
        {"\\\\server\\share\\dir\\..", "a drive or share root"},
        {"C:\\Temp2\\..\\WINDOWS\\Fonts", "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\.", "a folder of Windows"},
        {"C:\\WINDOWS.", "a folder of Windows"},
        {"C:\\WINDOWS\\\\Fonts", "a folder of Windows"},
        {"\\\\?\\C:\\WINDOWS\\Fonts", "a folder of Windows"},
        {"C:\\PROGRA~1", "a folder of Windows"},
        {"C:\\Documents and Settings", "a folder of Windows"},
        {SystemPath(SystemPathProgramsMenu, true).GetDir() + "\\..", "a folder of Windows"},
        {"Acme", "not a full path"},
        {"C:", "not a full path"},
        {"C:\\WINDOWS\\Fonts\\acme.ttf", ""},
        {"C:\\PROGRA~1\\Acme", ""},
        {SystemPath(SystemPathProgramsMenu, true).GetDir() + "\\Acme", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guard.Reason(c.path), c.reason);
    }
}

TEST_F(FolderGuardTest, LinkBases) {
    const FolderGuard guard;
    const CStdString programs = SystemPath(SystemPathProgramsMenu, false).GetDir();
    const CStdString startMenu = SystemPath(SystemPathProgramsMenu, false).GetParentDir().GetDir();
    const CStdString commonDesktop = SystemPath(SystemPathDesktop, true).GetDir();
    const CStdString sendTo = SystemPath(SystemPathSendTo, false).GetDir();
    // Another profile's SendTo bears the name of this user's.
    const CStdString otherSendTo =
        PathObject(sendTo + "\\").GetParentDir().GetParentDir().GetDir() + "\\Second\\SendTo";
    struct Case {
        CStdString path;
        bool base;
    } cases[] = {
        {programs, true},
        {startMenu, true},
        {startMenu + "\\.", true},
        {commonDesktop, true},
        {sendTo, true},
        {otherSendTo, true},
        {programs + "\\Acme", false},
        {sendTo + "\\Acme", false},
        {"C:\\WINDOWS\\Fonts", false},
        {"C:\\Program Files\\Acme", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guard.IsLinkBase(c.path), c.base);
    }
}

// A folder tree named by a command or an action: relative paths count from
// the current folder, and the removal gets the long full form judged.
TEST_F(FolderGuardTest, TreeReasonResolvesFromTheCurrentFolder) {
    MakeFolder("C:\\Program Files\\Acme Long Name");
    char shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameA("C:\\Program Files\\Acme Long Name", shortName, MAX_PATH), 0u);
    const imagefiles::CurrentFolder inSystem32("C:\\WINDOWS\\system32");
    ASSERT_TRUE(inSystem32.Entered());
    const FolderGuard guard;
    struct Case {
        std::string path, reason, full;
    } cases[] = {
        {"..\\..\\..\\..\\", "a drive or share root", "C:\\"},
        {"\\", "a drive or share root", "C:\\"},
        {".\\", "a folder of Windows", "C:\\WINDOWS\\system32\\"},
        {"..\\..\\PROGRA~1\\", "a folder of Windows", "C:\\Program Files\\"},
        {"Acme\\", "", "C:\\WINDOWS\\system32\\Acme\\"},
        {std::string(shortName) + "\\", "", "C:\\Program Files\\Acme Long Name\\"},
        {"\\\\?\\C:\\Program Files\\..\\Program Files\\Acme Long Name\\", "",
         "C:\\Program Files\\Acme Long Name\\"},
        {"", "not a full path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CStdString full;
        EXPECT_EQ(guard.TreeReason(c.path, full), c.reason);
        EXPECT_EQ(full, c.full);
    }
}

// A path is judged where it leads: a link on the way counts as the folder it
// leads to, while a link named itself may go, since only the link goes.
TEST_F(FolderGuardTest, ReasonsThroughLinks) {
    MakeFolder("C:\\Data\\sub");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\win", "C:\\WINDOWS", true));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\drive", "C:\\"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\data", "C:\\Data"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Data\\back", "C:\\WINDOWS"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\gone", "C:\\Nothing"));
    const FolderGuard guard;
    struct Case {
        std::string path, reason, final;
    } cases[] = {
        {"C:\\Program Files\\Acme\\sys", "", "C:\\Program Files\\Acme\\sys"},
        {"C:\\Program Files\\Acme\\sys\\", "", "C:\\Program Files\\Acme\\sys\\"},
        {"C:\\Program Files\\Acme\\drive\\", "", "C:\\Program Files\\Acme\\drive\\"},
        {"C:\\Program Files\\Acme", "", "C:\\Program Files\\Acme"},
        {"C:\\Program Files\\Acme\\win\\system32", "a folder of Windows", "C:\\WINDOWS\\system32"},
        {"C:\\PROGRA~1\\acme\\WIN\\fonts\\", "a folder of Windows", "C:\\WINDOWS\\Fonts\\"},
        {"C:\\Program Files\\Acme\\drive\\WINDOWS", "a folder of Windows", "C:\\WINDOWS"},
        {"C:\\Program Files\\Acme\\drive\\Program Files", "a folder of Windows", "C:\\Program Files"},
        {"C:\\Program Files\\Acme\\data\\back\\Fonts", "a folder of Windows", "C:\\WINDOWS\\Fonts"},
        {"C:\\Program Files\\Acme\\data\\back\\system32\\Acme", "", "C:\\WINDOWS\\system32\\Acme"},
        {"C:\\Program Files\\Acme\\sys\\acme.dll", "", "C:\\WINDOWS\\system32\\acme.dll"},
        {"C:\\Program Files\\Acme\\data\\sub\\new\\deeper", "", "C:\\Data\\sub\\new\\deeper"},
        {"C:\\Program Files\\Acme\\gone\\x", "", "C:\\Program Files\\Acme\\gone\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guard.Reason(c.path), c.reason);
        EXPECT_EQ(FolderGuard::FinalPath(c.path), c.final);
    }
    // A tree command removes the path as written: the walk then goes no
    // further than the link.
    CStdString full;
    EXPECT_EQ(guard.TreeReason("C:\\PROGRA~1\\Acme\\sys\\", full), "");
    EXPECT_EQ(full, "C:\\Program Files\\Acme\\sys\\");
}

}  // namespace
