/*
 * Tests the shortcut action's ADD and DELETE of .LNK links in the image. Links go in special
 * folders named by a leading word (STARTMENU, DESKTOP, SENDTO) for all users or the current user,
 * in plain folders, and with ForceAllUsers in every profile's SendTo folder. Each link made is
 * read back through COM and checked against the uninstall record. Deletions are checked to remove
 * the folders they leave empty, and a link held open is followed through the restart list and a
 * reboot of the image. A 98 fixture shows ForceAllUsers making a single link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FailingRegistry.h"
#include "SetupActionFixture.h"
#include "ShellLinkFile.h"
#include "ShortcutAction.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/programs/reboot.h"

using imagefiles::Exists;
using imagefiles::MakeFolder;
using imagefiles::Put;
using setupactions::FolderNames;
using setupactions::SetupActionTest;
using Strings = std::vector<std::string>;

namespace {

// Expected link paths are built from the image's special folders for the chosen scope, so the
// tests follow the fixture's profile layout.
std::string Folder(int code, bool allUsers) { return SystemPath(code, allUsers).GetDir(); }

// COM for reading links back.
class ComScope {
public:
    // ReadShellLink reads links through COM, so a test that reads links holds a ComScope for as
    // long as it reads.
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

class ShortcutActionTest : public SetupActionTest {
protected:
    // Every test has a target program at the path most cases link to.
    ShortcutActionTest() { Put("C:\\Program Files\\Vendor\\Tool\\tool.exe", "program"); }
};

TEST_F(ShortcutActionTest, AddInEachKindOfFolder) {
    struct Case {
        const char* name;
        std::vector<CStdString> args;
        // The arguments are operation, location, scope word, target, link name, icon, arguments
        // and description. With a plain folder and no scope word, the later arguments start one
        // place earlier. The expected link is the name plus .LNK in the resolved folder.
        std::string link;
    } cases[] = {
        {"Programs menu of all users",
         {"ADD", "STARTMENU\\Vendor\\Tool", "AllUsers", "C:\\Program Files\\Vendor\\Tool\\tool.exe", "Tool",
          "C:\\Program Files\\Vendor\\Tool\\tool.exe", "-x", "The tool"},
         Folder(SystemPathProgramsMenu, true) + "\\Vendor\\Tool\\Tool.LNK"},
        {"desktop of the user",
         {"add", "desktop", "currentuser", "C:\\Program Files\\Vendor\\Tool\\tool.exe", "Tool", "", "", ""},
         Folder(SystemPathDesktop, false) + "\\Tool.LNK"},
        {"a sub-folder of the same name as the word",
         {"ADD", "SENDTO\\SendTo Tools", "CurrentUser", "C:\\Program Files\\Vendor\\Tool\\tool.exe", "Tool"},
         Folder(SystemPathSendTo, false) + "\\SendTo Tools\\Tool.LNK"},
        {"a plain folder",
         {"ADD", "C:\\Links\\Here", "C:\\Program Files\\Vendor\\Tool\\tool.exe", "Tool", "", "-y", "plain"},
         "C:\\Links\\Here\\Tool.LNK"},
    };
    ComScope com;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is cleared on each pass so Recorded shows only the link this case made.
        GlobalUninstallLog().Clear();
        ShortcutAction action(c.args);
        EXPECT_EQ(action.weight, 1);
        EXPECT_TRUE(action.Perform());
        const testsupport::LinkFields fields = testsupport::ReadShellLink(c.link);
        EXPECT_EQ(fields.loaded, S_OK) << c.link;
        EXPECT_EQ(fields.path, "C:\\Program Files\\Vendor\\Tool\\tool.exe");
        // The working directory is the target's folder in every case, even where no icon or
        // arguments were given.
        EXPECT_EQ(fields.directory, "C:\\Program Files\\Vendor\\Tool");
        EXPECT_EQ(Recorded(UninstallLog::ItemLink), Strings{c.link});
    }
    // Only the first case gave an icon, arguments and a description, so those are checked on its
    // link alone.
    const testsupport::LinkFields first =
        testsupport::ReadShellLink(Folder(SystemPathProgramsMenu, true) + "\\Vendor\\Tool\\Tool.LNK");
    EXPECT_EQ(first.arguments, "-x");
    EXPECT_EQ(first.description, "The tool");
    EXPECT_EQ(first.icon, "C:\\Program Files\\Vendor\\Tool\\tool.exe");
}

TEST_F(ShortcutActionTest, DeleteRemovesTheLinkAndTheFoldersItLeftEmpty) {
    const std::string programs = Folder(SystemPathProgramsMenu, true);
    const char* target = "C:\\Program Files\\Vendor\\Tool\\tool.exe";
    ASSERT_TRUE(ShortcutAction({"ADD", "STARTMENU\\Vendor\\Tool", "AllUsers", target, "Tool"}).Perform());
    // A file in Vendor keeps that folder from being empty, so the removal of empty folders must
    // stop at Vendor.
    Put(programs + "\\Vendor\\readme.txt", "keeps Vendor");
    // DELETE names the special-folder link by its location plus the link name, without .LNK.
    EXPECT_TRUE(ShortcutAction({"DELETE", "STARTMENU\\Vendor\\Tool\\Tool", "AllUsers", target}).Perform());
    EXPECT_FALSE(Exists(programs + "\\Vendor\\Tool"));
    EXPECT_TRUE(Exists(programs + "\\Vendor\\readme.txt"));

    ASSERT_TRUE(ShortcutAction({"ADD", "C:\\Links\\Here", target, "Tool"}).Perform());
    EXPECT_TRUE(ShortcutAction({"DELETE", "C:\\Links\\Here", target, "Tool"}).Perform());
    // Here and its parent Links held only the link, so both go.
    EXPECT_FALSE(Exists("C:\\Links"));
    // A link that is not there is gone already.
    EXPECT_TRUE(ShortcutAction({"DELETE", "STARTMENU\\Vendor\\Tool\\Tool", "AllUsers", target}).Perform());
}

TEST_F(ShortcutActionTest, UnknownWordsAndEquality) {
    const char* target = "C:\\Program Files\\Vendor\\Tool\\tool.exe";
    EXPECT_FALSE(ShortcutAction({"MOVE", "DESKTOP", "AllUsers", target, "Tool"}).Perform());
    // A scope not listed is taken without a word; the location's remainder
    // alone is then the folder, here one without a drive.
    const size_t lines = log.Lines().size();
    ShortcutAction noScope({"ADD", "DESKTOP\\Elsewhere", "Everybody", target, "Tool"});
    // The constructor logs nothing for the unknown scope.
    EXPECT_EQ(log.Lines().size(), lines);
    EXPECT_FALSE(noScope.Perform());
    EXPECT_TRUE(Logged("ShortcutAction::addShortcut: Could not create shortcut for the file tool.exe."));
    EXPECT_TRUE(Recorded(UninstallLog::ItemLink).empty());

    // a and same differ in operation case, location, scope, path and name case, arguments and
    // description, yet compare equal. Changing ADD to DELETE does not, so the operation counts for
    // equality and letter case does not.
    ShortcutAction a({"ADD", "DESKTOP", "AllUsers", target, "Tool", "", "-x", "one"});
    ShortcutAction same({"add", "STARTMENU", "CurrentUser", "c:\\program files\\vendor\\tool\\TOOL.EXE", "tool", "",
                         "-X", "other"});
    ShortcutAction deletion({"DELETE", "DESKTOP", "AllUsers", target, "Tool", "", "-x", "one"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&deletion));
}

TEST_F(ShortcutActionTest, ForceAllUsersReachesEveryProfileWithSendTo) {
    const std::string sendTo = Folder(SystemPathSendTo, true);
    // Drops the last two parts of the all-users SendTo path to reach the folder holding the
    // profiles; for example, C:\Docs\All Users\SendTo gives C:\Docs.
    const std::string profiles = sendTo.substr(0, sendTo.rfind('\\', sendTo.rfind('\\') - 1));
    MakeFolder(profiles + "\\Second\\SendTo");
    // A profile with only a Desktop folder must get no link and no SendTo folder.
    MakeFolder(profiles + "\\NoSendTo\\Desktop");
    const char* target = "C:\\Program Files\\Vendor\\Tool\\tool.exe";
    ShortcutAction add({"ADD", "SENDTO\\Tools", "ForceAllUsers", target, "Tool"});
    EXPECT_TRUE(add.Perform());
    Strings expected;
    // Every profile that has SendTo is expected, sorted to match the order the record lists them
    // in.
    for (const std::string& profile : FolderNames(profiles))
        if (Exists(profiles + "\\" + profile + "\\SendTo"))
            expected.push_back(profiles + "\\" + profile + "\\SendTo\\Tools\\Tool.LNK");
    // At least the all-users profile and Second.
    ASSERT_GE(expected.size(), 2u);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Recorded(UninstallLog::ItemLink), expected);
    EXPECT_FALSE(Exists(profiles + "\\NoSendTo\\SendTo"));

    EXPECT_TRUE(ShortcutAction({"DELETE", "SENDTO\\Tools\\Tool", "ForceAllUsers", target}).Perform());
    // Each Tools folder held only its link, so the deletion removes the folder as well.
    for (const std::string& link : expected) EXPECT_FALSE(Exists(link.substr(0, link.rfind('\\')))) << link;
}

// With "ForceAllUsers" the link of every profile counts: one that can go
// neither now nor at the restart fails the deletion, whichever profile it is
// in, while the others go; one in use that waits for the restart counts as
// taken; a run again takes what stayed.
TEST_F(ShortcutActionTest, ADeletionFailsWhenAnyProfilesLinkStays) {
    const std::string sendTo = Folder(SystemPathSendTo, true);
    const std::string profiles = sendTo.substr(0, sendTo.rfind('\\', sendTo.rfind('\\') - 1));
    MakeFolder(profiles + "\\Second\\SendTo");
    const char* target = "C:\\Program Files\\Vendor\\Tool\\tool.exe";
    Strings links;
    for (const std::string& profile : FolderNames(profiles))
        if (Exists(profiles + "\\" + profile + "\\SendTo"))
            links.push_back(profiles + "\\" + profile + "\\SendTo\\Tools\\Tool.LNK");
    ASSERT_GE(links.size(), 2u);
    for (const bool restartListWorks : {true, false}) {
        for (const std::string& held : links) {
            SCOPED_TRACE(held + (restartListWorks ? ", the restart takes it" : ", it stays"));
            ASSERT_TRUE(ShortcutAction({"ADD", "SENDTO\\Tools", "ForceAllUsers", target, "Tool"}).Perform());
            // The handle shares only reading, so the link cannot be deleted now and the action has
            // to list it for the restart.
            HANDLE link = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(link, INVALID_HANDLE_VALUE);
            ShortcutAction deletion({"DELETE", "SENDTO\\Tools\\Tool", "ForceAllUsers", target});
            {
                // While registry writes fail the restart list cannot be written, so the held link
                // can go neither now nor at the restart, and Perform answers false.
                std::unique_ptr<testsupport::FailingRegistryWrites> failing;
                if (!restartListWorks) failing.reset(new testsupport::FailingRegistryWrites);
                EXPECT_EQ(deletion.Perform(), restartListWorks);
            }
            CloseHandle(link);
            // The links of the other profiles go in both cases.
            for (const std::string& other : links) {
                if (other != held) {
                    EXPECT_FALSE(Exists(other)) << other;
                }
            }
            EXPECT_TRUE(Exists(held));
            if (!restartListWorks) {
                // Run again with the handle closed, the deletion takes the link that stayed and
                // succeeds.
                EXPECT_TRUE(deletion.Perform());
            }
            std::string report;
            // The image's reboot carries out the restart list; by then either the restart or the
            // second run has removed the held link.
            EXPECT_TRUE(winshim::Reboot(report)) << report;
            EXPECT_FALSE(Exists(held)) << report;
        }
    }
}

class ShortcutActionOn98 : public SetupActionTest {
protected:
    ShortcutActionOn98() : SetupActionTest("98") {}
};

TEST_F(ShortcutActionOn98, ForceAllUsersMakesTheOneLink) {
    Put("C:\\Tools\\tool.exe", "program");
    // On 98, ForceAllUsers gives only the link in the all-users SendTo folder.
    EXPECT_TRUE(ShortcutAction({"ADD", "SENDTO", "ForceAllUsers", "C:\\Tools\\tool.exe", "Tool"}).Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemLink), Strings{Folder(SystemPathSendTo, true) + "\\Tool.LNK"});
}

}  // namespace
