#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Environment.h"
#include "FailingRegistry.h"
#include "FileOp.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "ItemPlace.h"
#include "MachineImage.h"
#include "RestartList.h"
#include "RegistryTestUtil.h"
#include "RestartList.h"
#include "TempDir.h"
#include "WindowsOwned.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

using imagefiles::Exists;
using imagefiles::MakeFolder;
using imagefiles::Put;
using Strings = std::vector<std::string>;

// Every file and folder below a host folder, as paths relative to it.
std::set<std::string> HostTree(const std::string& root) {
    std::set<std::string> paths;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        paths.insert(std::filesystem::relative(it->path(), root, ec).string());
    return paths;
}

class GuardedRemovalTest : public ::testing::Test {
protected:
    void SetUp() override { RebootRequired = false; }
    testsupport::MachineImage image_;
};

// Whatever a share says, the guard maps a path where the file system takes
// it, and a removal through a share takes nothing that the share does not
// reach: a share naming another share leads nowhere, one whose folder climbs
// above its drive stays on it.
TEST_F(GuardedRemovalTest, SharesThatLeadElsewhere) {
    HKEY shares = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &shares, nullptr),
              ERROR_SUCCESS);
    const char unc[] = "Path=\\\\PRINTHOST\\C$\\WINDOWS\0Type=0\0";
    const char climb[] = "Path=C:\\..\\..\\x\0Type=0\0";
    const char above[] = "Path=C:\\..\0Type=0\0";
    ASSERT_EQ(RegSetValueExA(shares, "WIN", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(unc), sizeof unc),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(shares, "UP", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(climb), sizeof climb),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(shares, "ABOVE", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(above), sizeof above),
              ERROR_SUCCESS);
    RegCloseKey(shares);
    Put("C:\\x\\acme.txt", "a");
    Put("C:\\WINDOWS\\keep.txt", "k");
    // What lies in the image's folder beside its drives is no Windows path's.
    const std::string beside = image_.root() + "/machine.ini";
    ASSERT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(FolderGuard::LocalPath("\\\\PRINTHOST\\WIN\\system32"), "\\\\PRINTHOST\\WIN\\system32");
    EXPECT_EQ(FolderGuard::LocalPath("\\\\PRINTHOST\\UP\\acme.txt"), "C:\\x\\acme.txt");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const char* path : {"\\\\PRINTHOST\\WIN\\", "\\\\PRINTHOST\\WIN\\system32\\", "\\\\localhost\\WIN"}) {
        SCOPED_TRACE(path);
        GuardedRemoval removal;
        removal.RemoveTree(path);
        removal.RemoveFolder(path);
        removal.RemoveEmptyFolders(path, true);
        removal.RemoveMatches(std::string(path) + "*");
    }
    for (const char* path : {"\\\\PRINTHOST\\ABOVE\\machine.ini", "\\\\PRINTHOST\\UP\\..\\machine.ini",
                             "\\\\localhost\\ABOVE\\..\\machine.ini"}) {
        GuardedRemoval().RemoveFile(path);
        GuardedRemoval().RemoveMatches(std::string(path).substr(0, std::string(path).size() - 6) + "*");
    }
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Strings{});
    EXPECT_TRUE(std::filesystem::exists(beside));
    // The share's own folder goes where it leads.
    EXPECT_TRUE(GuardedRemoval().RemoveFile("\\\\PRINTHOST\\UP\\acme.txt"));
    EXPECT_FALSE(Exists("C:\\x\\acme.txt"));
    EXPECT_FALSE(RebootRequired);
}

// Links that loop or lead out of the image are removed as links: removing
// one needs nothing of what it leads to, and the folder that held them goes
// without waiting for a restart.
TEST_F(GuardedRemovalTest, LinksThatLeadNowhereGoLikeAnyOther) {
    testsupport::TempDir outside;
    Put("C:\\Program Files\\Acme\\acme.exe", "a");
    const std::string host = image_.drive('c') + "/Program Files/Acme";
    struct Shape {
        const char* name;
        std::string target;
    } shapes[] = {{"self", "self"},       {"a", "b"},
                  {"b", "a"},             {"out", outside.path()},
                  {"out file", outside.path() + "/file.txt"},
                  {"deep", "deep/x"}};
    for (const Shape& s : shapes) std::filesystem::create_symlink(s.target, host + "/" + s.name);
    std::filesystem::create_directories(host + "/sub");
    std::filesystem::create_symlink("../sub", host + "/sub/up");
    for (const char* remove : {"tree", "record"}) {
        SCOPED_TRACE(remove);
        if (std::string(remove) == "tree")
            EXPECT_TRUE(GuardedRemoval().RemoveTree("C:\\Program Files\\Acme\\"));
        else
            EXPECT_TRUE(WipeOutDirectory(PathObject("C:\\Program Files\\Acme\\")));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(host)));
        EXPECT_FALSE(RebootRequired);
        EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
        Put("C:\\Program Files\\Acme\\acme.exe", "a");
        for (const Shape& s : shapes) std::filesystem::create_symlink(s.target, host + "/" + s.name);
    }
    // Each named itself, too.
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(GuardedRemoval().RemoveFile(std::string("C:\\Program Files\\Acme\\") + s.name));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(host + "/" + s.name)));
    }
    EXPECT_FALSE(RebootRequired);
}

// A folder named as a file, empty or not, with or without its separator,
// is no file: the removal takes nothing and leaves nothing to the restart,
// which would take the folder then.
TEST_F(GuardedRemovalTest, AFolderNamedAsAFileStays) {
    MakeFolder("C:\\Acme\\Empty");
    Put("C:\\Acme\\Full\\acme.txt", "a");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const char* path : {"C:\\Acme\\Empty", "C:\\Acme\\Empty\\", "C:\\Acme\\Full", "C:\\Acme\\", "c:\\acme"}) {
        SCOPED_TRACE(path);
        GuardedRemoval removal;
        EXPECT_FALSE(removal.RemoveFile(path));
        EXPECT_EQ(removal.Refusal(), "");
    }
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Strings{});
    EXPECT_FALSE(RebootRequired);
}

// A file named as a folder, with or without its separator, is the file it
// is: one of Windows' is refused as such, another is no folder; neither is
// taken now nor left to the restart, which would take it then.
TEST_F(GuardedRemovalTest, AFileNamedAsAFolderStays) {
    Put("C:\\Acme\\readme.txt", "a");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const struct {
        const char* path;
        std::string refusal;
    } cases[] = {
        {"C:\\WINDOWS\\system32\\expand.exe\\", WindowsOwned::kFileReason},
        {"C:\\WINDOWS\\system32\\EXPAND.EXE", WindowsOwned::kFileReason},
        {"C:\\WINDOWS\\Fonts\\tahoma.ttf\\", WindowsOwned::kFileReason},
        {"C:\\WINDOWS\\inf\\ntprint.inf\\", WindowsOwned::kFileReason},
        {"C:\\Acme\\readme.txt\\", GuardedRemoval::kFileNotFolder},
        {"c:\\acme\\README.TXT", GuardedRemoval::kFileNotFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        GuardedRemoval removal;
        EXPECT_FALSE(removal.RemoveFolder(c.path));
        EXPECT_EQ(removal.Refusal(), c.refusal);
        EXPECT_FALSE(removal.RemoveTree(c.path));
        EXPECT_EQ(removal.Refusal(), c.refusal);
        EXPECT_FALSE(removal.RemoveEmptyFolders(c.path, true));
        EXPECT_EQ(removal.Refusal(), c.refusal);
    }
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Strings{});
    EXPECT_FALSE(RebootRequired);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    EXPECT_NE(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A file that may not be written goes all the same: read-only, hidden or
// of the system, it is the package's.
TEST_F(GuardedRemovalTest, FilesThatMayNotBeWrittenGoAllTheSame) {
    const DWORD kinds[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL};
    for (DWORD attributes : kinds) {
        SCOPED_TRACE(attributes);
        Put("C:\\Acme\\kept.dll", "a");
        ASSERT_TRUE(SetFileAttributesA("C:\\Acme\\kept.dll", attributes));
        GuardedRemoval removal;
        EXPECT_TRUE(removal.RemoveFile("C:\\Acme\\kept.dll"));
        EXPECT_FALSE(Exists("C:\\Acme\\kept.dll"));
    }
    EXPECT_FALSE(RebootRequired);
}

// A file item of a record is a full path, judged also as the folder it may
// name; a file is removed however the item spells it.
TEST_F(GuardedRemovalTest, FileItemsAreFullPathsJudgedAsWhatTheyName) {
    Put("C:\\Acme\\own.dll", "a");
    Put("C:\\Acme\\trailing.dll", "a");
    Put("C:\\Acme\\Long Name.dll", "a");
    Put("C:\\WINDOWS\\system32\\keep.dll", "k");
    struct Case {
        const char* item;
        bool removed;
        const char* reason;
    } cases[] = {
        {"own.dll", false, "not a full path"},
        {"Acme\\own.dll", false, "not a full path"},
        {"C:\\", false, "a drive or share root"},
        {"C:\\WINDOWS\\system32", false, "a folder of Windows"},
        {"C:\\Program Files", false, "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\keep.dll\\..", false, "a folder of Windows"},
        {"C:\\Acme", false, ""},
        {"c:/acme/OWN.DLL", true, ""},
        {"C:\\Acme\\trailing.dll\\", true, ""},
        {"C:\\ACME\\LONGNA~1.DLL", true, ""},
        {"C:\\Acme\\missing.dll", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        GuardedRemoval removal;
        EXPECT_EQ(removal.RemoveFileItem(c.item), c.removed);
        EXPECT_EQ(removal.Refusal(), c.reason);
    }
    EXPECT_TRUE(Exists("C:\\WINDOWS\\system32\\keep.dll"));
    EXPECT_TRUE(Exists("C:\\Acme"));
    EXPECT_FALSE(Exists("C:\\Acme\\own.dll"));
    EXPECT_FALSE(Exists("C:\\Acme\\trailing.dll"));
    EXPECT_FALSE(Exists("C:\\Acme\\Long Name.dll"));
    EXPECT_FALSE(RebootRequired);
}

// A file or link item's removal takes the item alone: what lies beside it
// under a name of a temporary's form ("<name>.~<n>.tmp", "<name>.~new") may
// be the user's, and stays. A temporary that a stopped write of a run
// announced goes by its own name (RemoveTemporary), noted taken for the
// folders' climb; one that is gone already, a folder of such a name, and
// one that its writer still holds stay, and a file of Windows is refused
// whatever names it.
TEST_F(GuardedRemovalTest, AnItemTakesNothingBesideItAndAnAnnouncedTemporaryGoesByItsName) {
    const Strings lookAlikes = {"own.dll.~1.tmp", "OWN.DLL.~2.TMP", "own.dll.~new", "own.dll.~x.tmp",
                                "gone.dll.~1.tmp", "gone.dll.~NEW", "Tool.lnk.~new", "own.dll.~1.tmp.bak"};
    Put("C:\\Acme\\own.dll", "own");
    Put("C:\\Acme\\Tool.lnk", "link");
    for (const std::string& name : lookAlikes) Put("C:\\Acme\\" + name, "mine");
    std::vector<GuardedRemoval::Taken> taken;
    GuardedRemoval removal;
    removal.NoteTaken(&taken);
    EXPECT_TRUE(removal.RemoveFileItem("C:\\Acme\\own.dll"));
    EXPECT_FALSE(removal.RemoveFileItem("C:\\Acme\\gone.dll")) << "the file itself was not there";
    EXPECT_EQ(removal.Refusal(), "");
    EXPECT_TRUE(removal.RemoveLinkItem("C:\\Acme\\Tool.lnk", false));
    EXPECT_EQ(removal.LeftBehind(), 0u);
    EXPECT_FALSE(Exists("C:\\Acme\\own.dll"));
    EXPECT_FALSE(Exists("C:\\Acme\\Tool.lnk"));
    for (const std::string& name : lookAlikes) EXPECT_EQ(imagefiles::Get("C:\\Acme\\" + name), "mine") << name;
    std::set<std::string> noted;
    for (const GuardedRemoval::Taken& file : taken) noted.insert(ItemPlace::OfFull(file.final));
    EXPECT_EQ(noted, (std::set<std::string>{"C:\\ACME\\OWN.DLL", "C:\\ACME\\TOOL.LNK"}));

    // What a stopped run announced, by name.
    const Strings announced = {"C:\\Acme\\Bin\\a.dll.~3.tmp", "C:\\Acme\\Bin\\b.dll.~new"};
    for (const std::string& path : announced) Put(path, "part");
    MakeFolder("C:\\Acme\\Bin\\folder.dll.~1.tmp");
    Put("C:\\Acme\\Bin\\held.dll.~1.tmp", "part");
    // A program holds it open sharing everything, as its writer or an
    // indexer holds a file: it goes at the restart.
    HANDLE held = CreateFileA("C:\\Acme\\Bin\\held.dll.~1.tmp", GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    taken.clear();
    for (const std::string& path : announced) EXPECT_TRUE(removal.RemoveTemporary(path)) << path;
    EXPECT_TRUE(removal.RemoveTemporary("C:\\Acme\\Bin\\gone.dll.~1.tmp"));
    EXPECT_TRUE(removal.RemoveTemporary("C:\\Acme\\Bin\\folder.dll.~1.tmp"));
    EXPECT_TRUE(removal.RemoveTemporary("C:\\Acme\\Bin\\held.dll.~1.tmp"));
    EXPECT_FALSE(removal.RemoveTemporary("C:\\WINDOWS\\system32\\expand.exe"));
    EXPECT_EQ(removal.Refusal(), WindowsOwned::kFileReason);
    EXPECT_FALSE(removal.RemoveTemporary("a.dll.~1.tmp"));
    EXPECT_EQ(removal.Refusal(), "not a full path on a drive of this computer");
    CloseHandle(held);
    EXPECT_EQ(removal.LeftBehind(), 0u);
    for (const std::string& path : announced) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_TRUE(Exists("C:\\Acme\\Bin\\folder.dll.~1.tmp"));
    EXPECT_TRUE(Exists("C:\\Acme\\Bin\\held.dll.~1.tmp"));
    EXPECT_TRUE(Exists("C:\\WINDOWS\\system32\\expand.exe"));
    noted.clear();
    for (const GuardedRemoval::Taken& file : taken) noted.insert(ItemPlace::OfFull(file.final));
    std::set<std::string> expected;
    for (const std::string& path : announced) expected.insert(ItemPlace::OfFull(path));
    expected.insert(ItemPlace::OfFull("C:\\Acme\\Bin\\held.dll.~1.tmp"));
    EXPECT_EQ(noted, expected);
    EXPECT_EQ(RestartList::Deletions().count(FolderGuard::ComparableForm("C:\\Acme\\Bin\\held.dll.~1.tmp")), 1u);
    EXPECT_TRUE(RebootRequired);
}

// An announced temporary that cannot go (its deletion fails) is counted
// left behind and its removal fails: the caller keeps the journal that
// names it for the next run, which takes it then.
TEST_F(GuardedRemovalTest, ATemporaryThatCannotGoIsLeftBehind) {
    Put("C:\\Acme\\own.dll.~1.tmp", "part");
    GuardedRemoval removal;
    {
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:1");
        EXPECT_FALSE(removal.RemoveTemporary("C:\\Acme\\own.dll.~1.tmp"));
    }
    EXPECT_EQ(removal.Refusal(), "");
    EXPECT_EQ(removal.LeftBehind(), 1u);
    EXPECT_TRUE(Exists("C:\\Acme\\own.dll.~1.tmp"));
    // Run again: it goes now.
    EXPECT_TRUE(removal.RemoveTemporary("C:\\Acme\\own.dll.~1.tmp"));
    EXPECT_EQ(removal.LeftBehind(), 1u);
    EXPECT_FALSE(Exists("C:\\Acme\\own.dll.~1.tmp"));
    EXPECT_FALSE(RebootRequired);
}

// A temporary that a stopped writer left and another program now reads (a
// scanner, an indexer: open, sharing reading only, or reading and writing)
// is in use: its removal by its announced name leaves it to the restart, as any file
// in use, and notes it taken, so that its folder waits for the restart too;
// the restart takes it. One that a program holds sharing its deletion as
// well goes now.
TEST_F(GuardedRemovalTest, ATemporaryThatAnotherProgramReadsWaitsForTheRestart) {
    struct Case {
        const char* name;
        DWORD share;
        bool now;  // it goes now, else at the restart
    } cases[] = {
        {"read, sharing reading", FILE_SHARE_READ, false},
        {"read, sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"read, sharing its deletion", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RebootRequired = false;
        Put("C:\\Acme\\Read\\own.dll.~1.tmp", "part");
        HANDLE reader = CreateFileA("C:\\Acme\\Read\\own.dll.~1.tmp", GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        std::vector<GuardedRemoval::Taken> taken;
        GuardedRemoval removal;
        removal.NoteTaken(&taken);
        EXPECT_TRUE(removal.RemoveTemporary("C:\\Acme\\Read\\own.dll.~1.tmp"));
        EXPECT_EQ(removal.Refusal(), "");
        EXPECT_EQ(removal.LeftBehind(), 0u);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(ItemPlace::OfFull(taken[0].final), ItemPlace::OfFull("C:\\Acme\\Read\\own.dll.~1.tmp"));
        EXPECT_EQ(Exists("C:\\Acme\\Read\\own.dll.~1.tmp"), !c.now);
        EXPECT_EQ(RebootRequired, !c.now);
        // Its folder, emptied but for it, waits for it.
        EXPECT_TRUE(removal.RemoveEmptyFolders("C:\\Acme\\Read", false));
        CloseHandle(reader);
        std::string report;
        EXPECT_TRUE(winshim::Reboot(report)) << report;
        EXPECT_FALSE(Exists("C:\\Acme\\Read")) << "after the restart";
    }
}

// A file or folder that an earlier step of the run left to the restart (its
// deletion failed then) is taken as taken and left to it, when the caller
// asks so: deleted now, the restart would meet its entry with nothing to
// take. Otherwise, and when it must go now, it is deleted now; so is one
// that another program entered (its entry is that program's to keep).
TEST_F(GuardedRemovalTest, WhatWaitsForTheRestartIsLeftToItWhenAsked) {
    struct Case {
        const char* name;
        bool leaveWaiting;
        bool folder;
        bool now;  // RemoveFileNow
        bool byThisRun;  // else another program entered it
        bool stays;
    } cases[] = {
        {"a file, left to the restart", true, false, false, true, true},
        {"a folder, left to the restart", true, true, false, true, true},
        {"a file, deleted now as made", false, false, false, true, false},
        {"a folder, deleted now as made", false, true, false, true, false},
        {"a file that must go now", true, false, true, true, false},
        {"a file that another program entered", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.folder ? "C:\\Acme\\Waits" : "C:\\Acme\\waits") + std::to_string(&c - cases);
        if (c.folder)
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        else
            Put(path, "x");
        const std::string entry = path + (c.folder ? "\\" : "");
        ASSERT_TRUE(c.byThisRun ? FileOp::replaceOnReboot(entry.c_str(), nullptr)
                                : MoveFileExA(entry.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        std::vector<GuardedRemoval::Taken> taken;
        GuardedRemoval removal;
        removal.NoteTaken(&taken);
        removal.LeaveWaitingToRestart(c.leaveWaiting);
        EXPECT_TRUE(c.folder ? removal.RemoveFolder(path) : c.now ? removal.RemoveFileNow(path) : removal.RemoveFile(path));
        EXPECT_EQ(Exists(path), c.stays);
        std::string report;
        EXPECT_EQ(winshim::Reboot(report), c.stays) << report;
        EXPECT_FALSE(Exists(path)) << "after the restart";
    }
}

// A record's link item names one link: a pattern deletes nothing, a folder
// named as a link stays, and a link folder is judged as a folder.
TEST_F(GuardedRemovalTest, LinkItemsNameOneLinkNeverAPattern) {
    Put("C:\\Program Files\\Acme\\readme.txt", "r");
    Put("C:\\WINDOWS\\system32\\keep.dll", "k");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    struct Case {
        const char* item;
        bool folder;
        const char* reason;
    } cases[] = {
        {"C:\\*", false, "a pattern, not one link"},
        {"C:\\*", true, "a pattern, not one link"},
        {"\\\\PRINTHOST\\C$\\*", true, "a pattern, not one link"},
        {"C:\\WINDOWS\\*", false, "a pattern, not one link"},
        {"C:\\WINDOWS\\system32\\?*", true, "a pattern, not one link"},
        {"C:\\Program Files\\Acme\\*.txt", false, "a pattern, not one link"},
        {"C:\\Program Files\\Acme", false, "a folder, not a link"},
        {"C:\\WINDOWS\\system32", false, "a folder, not a link"},
        {"C:\\WINDOWS\\system32", true, "a folder of Windows"},
        {"\\\\PRINTHOST\\ADMIN$\\system32\\", true, "a folder of Windows"},
        {"C:\\", true, "a drive or share root"},
        // The "?" of a literal prefix names no pattern; one past it does.
        {"\\\\?\\C:\\WINDOWS\\*", true, "a pattern, not one link"},
        {"\\\\?\\C:\\Program Files\\Acme\\?eadme.txt", false, "a pattern, not one link"},
        {"\\\\?\\C:\\WINDOWS\\system32", true, "a folder of Windows"},
        {"\\\\?\\C:\\Program Files\\Acme", false, "a folder, not a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        GuardedRemoval removal;
        EXPECT_FALSE(removal.RemoveLinkItem(c.item, c.folder));
        EXPECT_EQ(removal.Refusal(), c.reason);
    }
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Strings{});
}

// A link or a folder of links named with the literal prefix goes as named
// plainly.
TEST_F(GuardedRemovalTest, LinkItemsWithTheLiteralPrefixGo) {
    Put("C:\\Menu\\One.lnk", "1");
    Put("C:\\Menu\\Sub\\Two.lnk", "2");
    for (const auto& item : {std::make_pair("\\\\?\\C:\\Menu\\One.lnk", false),
                             std::make_pair("\\\\?\\UNC\\localhost\\C$\\Menu\\Sub", true)}) {
        SCOPED_TRACE(item.first);
        GuardedRemoval removal;
        EXPECT_TRUE(removal.RemoveLinkItem(item.first, item.second));
        EXPECT_EQ(removal.Refusal(), "");
    }
    EXPECT_FALSE(imagefiles::Exists("C:\\Menu\\One.lnk"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Menu\\Sub"));
    EXPECT_TRUE(GuardedRemoval::IsPattern("\\\\?\\C:\\Menu\\*.lnk"));
    EXPECT_TRUE(GuardedRemoval::IsPattern("C:\\Menu\\?ne.lnk"));
    EXPECT_FALSE(GuardedRemoval::IsPattern("//?/C:/Menu/One.lnk"));
}

// A pattern is judged in the folder where it leads, every link resolved, and
// in a folder of Windows it must name files by three characters of their
// own; its matches are removed where they lie.
TEST_F(GuardedRemovalTest, PatternsByWhereTheyLeadAndWhatTheyName) {
    const Strings system32 = {"ACME1.DLL", "ACMERES.DLL", "advapi32.dll", "kernel32.dll", "gdi32.dll", "cmd.exe"};
    for (const std::string& name : system32) Put("C:\\WINDOWS\\system32\\" + name, "x");
    for (const char* inf : {"C:\\WINDOWS\\inf\\ntprint.inf", "C:\\WINDOWS\\inf\\acme.inf"}) Put(inf, "x");
    Put("C:\\Program Files\\Acme\\own.txt", "o");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\lnk", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\rel", "C:\\WINDOWS\\system32", true));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const char* refused[] = {
        "C:\\Program Files\\Acme\\lnk\\*", "C:\\Program Files\\Acme\\lnk\\*.*", "C:\\Program Files\\Acme\\rel\\*.dll",
        "C:\\WINDOWS\\system32\\*l",       "C:\\WINDOWS\\system32\\*e",         "C:\\WINDOWS\\inf\\*f",
        "C:\\WINDOWS\\system32\\a*",       "C:\\WINDOWS\\system32\\*32*",       "C:\\WINDOWS\\system32\\AC*",
        "C:\\WINDOWS\\system32\\AC?*",     "C:\\WINDOWS\\system32\\...*",       "C:\\WINDOWS\\system32\\?CME*",
        "\\\\PRINTHOST\\ADMIN$\\system32\\*l", "C:\\Program Files\\Acme\\lnk\\a*", "C:\\*e",
    };
    for (const char* pattern : refused) {
        SCOPED_TRACE(pattern);
        GuardedRemoval removal;
        int matched = -1;
        EXPECT_FALSE(removal.RemoveMatches(pattern, &matched));
        EXPECT_EQ(matched, 0);
        EXPECT_FALSE(removal.Refusal().empty());
    }
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Strings{});
    int matched = 0;
    EXPECT_TRUE(GuardedRemoval().RemoveMatches("C:\\Program Files\\Acme\\lnk\\ACM*.DLL", &matched));
    EXPECT_EQ(matched, 2);
    EXPECT_TRUE(GuardedRemoval().RemoveMatches("C:\\Program Files\\Acme\\*"));
    for (const std::string& name : system32)
        EXPECT_EQ(Exists("C:\\WINDOWS\\system32\\" + name), name.compare(0, 4, "ACME") != 0) << name;
    EXPECT_FALSE(Exists("C:\\Program Files\\Acme\\own.txt"));
    EXPECT_TRUE(imagefiles::LinkExists("C:\\Program Files\\Acme\\lnk"));
}

// Another computer's Windows is no package's: its Windows folder to the last
// file, its program and profile folders and its shares' roots stay, through
// every kind of removal and every share that reaches them; a package's
// folder there goes.
TEST_F(GuardedRemovalTest, AnotherComputersWindowsStays) {
    for (const char* os : {"XP", "98", "VISTA64"}) {
        SCOPED_TRACE(os);
        const std::string name = std::string("PEER") + os;
        const std::string peer = testsupport::AddNetworkComputer(image_.root(), name, os);
        ASSERT_FALSE(peer.empty());
        std::filesystem::create_directories(peer + "/drive_c/Acme/sub");
        std::filesystem::create_directories(peer + "/drive_c/WINDOWS/Acme/Empty");
        const std::set<std::string> before = HostTree(peer);
        const std::string unc = "\\\\" + name;
        const Strings paths = {unc + "\\ADMIN$\\system32\\", unc + "\\ADMIN$\\", unc + "\\C$\\WINDOWS\\",
                               unc + "\\C$\\Program Files\\", unc + "\\c$\\", unc + "\\C$\\WINDOWS\\Acme\\",
                               unc + "\\ADMIN$\\Acme\\Empty\\", unc + "\\C$\\PROGRA~1\\"};
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            GuardedRemoval removal;
            EXPECT_FALSE(removal.RemoveTree(path));
            EXPECT_FALSE(removal.Refusal().empty());
            removal.RemoveFolder(path);
            removal.RemoveEmptyFolders(path, true);
            removal.RemoveMatches(path + "*");
            removal.RemoveMatches(path + "*.*");
            removal.RemoveLinkItem(path, true);
            EXPECT_TRUE(WipeOutDirectory(PathObject(path)) == false);
        }
        EXPECT_EQ(HostTree(peer), before);
        EXPECT_TRUE(GuardedRemoval().RemoveTree(unc + "\\C$\\Acme\\"));
        EXPECT_FALSE(std::filesystem::exists(peer + "/drive_c/Acme"));
    }
    EXPECT_FALSE(RebootRequired);
}

// A file in use waits for the restart, and so do the folders that hold
// nothing else: each goes then, after what it holds. A folder that holds
// something that stays is not touched.
TEST_F(GuardedRemovalTest, FoldersOfFilesInUseGoAtTheRestartAfterThem) {
    Put("C:\\Acme\\Bin\\tool.exe", "tool");
    Put("C:\\Acme\\Bin\\readme.txt", "readme");
    MakeFolder("C:\\Acme\\Docs");
    Put("C:\\Other\\keep.txt", "keep");
    Put("C:\\Other\\busy.dll", "busy");
    HANDLE tool = CreateFileA("C:\\Acme\\Bin\\tool.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    HANDLE busy = CreateFileA("C:\\Other\\busy.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    GuardedRemoval removal;
    EXPECT_TRUE(removal.RemoveFile("C:\\Acme\\Bin\\tool.exe"));
    EXPECT_TRUE(removal.RemoveFile("C:\\Acme\\Bin\\readme.txt"));
    EXPECT_TRUE(removal.RemoveFile("C:\\Other\\busy.dll"));
    EXPECT_TRUE(Exists("C:\\Acme\\Bin\\tool.exe"));

    EXPECT_TRUE(removal.RemoveEmptyFolders("C:\\Acme", true));
    EXPECT_FALSE(Exists("C:\\Acme\\Docs"));
    EXPECT_TRUE(Exists("C:\\Acme\\Bin"));
    EXPECT_FALSE(removal.RemoveEmptyFolders("C:\\Other", true));
    EXPECT_TRUE(RebootRequired);
    CloseHandle(tool);
    CloseHandle(busy);

    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(Exists("C:\\Acme")) << report;
    EXPECT_FALSE(Exists("C:\\Other\\busy.dll")) << report;
    EXPECT_TRUE(Exists("C:\\Other\\keep.txt"));
}

// What a removal was to take and left behind, neither removed nor entered
// for the restart (the list of renames at restart cannot be written), is
// counted, whichever removal met it; what is not there, what the guard
// refuses, and what goes now or waits for the restart are not.
TEST_F(GuardedRemovalTest, WhatCouldNeitherGoNorWaitIsCountedLeftBehind) {
    Put("C:\\Acme\\Bin\\tool.exe", "tool");
    Put("C:\\Acme\\Data\\data.dat", "data");
    Put("C:\\Acme\\readme.txt", "readme");
    Put("C:\\Busy\\busy.dll", "busy");
    std::vector<HANDLE> held;
    for (const char* file : {"C:\\Acme\\Bin\\tool.exe", "C:\\Acme\\Data\\data.dat", "C:\\Busy\\busy.dll"}) {
        held.push_back(CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << file;
    }
    GuardedRemoval removal;
    // With the store working a file in use waits for the restart.
    EXPECT_TRUE(removal.RemoveFile("C:\\Busy\\busy.dll"));
    EXPECT_EQ(removal.LeftBehind(), 0u);
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        const struct Step {
            const char* what;
            std::function<bool()> remove;
            bool result;
            size_t leftBehind;  // added by the step
        } steps[] = {
            {"a file that is not there", [&] { return removal.RemoveFile("C:\\Acme\\none.txt"); }, false, 0},
            {"a file of Windows", [&] { return removal.RemoveFile("C:\\WINDOWS\\system32\\kernel32.dll"); }, false, 0},
            {"a file that goes now", [&] { return removal.RemoveFile("C:\\Acme\\readme.txt"); }, true, 0},
            {"a file that waits already", [&] { return removal.RemoveFile("C:\\Busy\\busy.dll"); }, true, 0},
            {"a file in use", [&] { return removal.RemoveFileItem("C:\\Acme\\Bin\\tool.exe"); }, false, 1},
            {"a folder holding a file in use", [&] { return removal.RemoveFolder("C:\\Acme\\Bin"); }, false, 1},
            {"a tree holding a file in use", [&] { return removal.RemoveTree("C:\\Acme\\Data"); }, true, 2},
            // What stays in them keeps them: they were not to go.
            {"folders holding files that stay", [&] { return removal.RemoveEmptyFolders("C:\\Acme", true); }, false,
             0},
            {"a folder holding what waits for the restart",
             [&] { return removal.RemoveEmptyFolders("C:\\Busy", false); }, false, 1},
            {"a folder that is not there", [&] { return removal.RemoveFolder("C:\\Acme\\None"); }, true, 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const size_t before = removal.LeftBehind();
            EXPECT_EQ(step.remove(), step.result);
            EXPECT_EQ(removal.LeftBehind() - before, step.leftBehind);
        }
    }
    for (HANDLE handle : held) CloseHandle(handle);
    EXPECT_TRUE(Exists("C:\\Acme\\Bin\\tool.exe"));
    EXPECT_TRUE(Exists("C:\\Acme\\Data\\data.dat"));
}

// A folder that waits for the restart already is not put into the list
// again, whoever asks for it: the restart takes it once, and fails on
// nothing.
TEST_F(GuardedRemovalTest, AFolderWaitingForTheRestartIsListedOnce) {
    Put("C:\\Acme\\Bin\\tool.exe", "tool");
    HANDLE tool = CreateFileA("C:\\Acme\\Bin\\tool.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    GuardedRemoval removal;
    EXPECT_TRUE(removal.RemoveFile("C:\\Acme\\Bin\\tool.exe"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(removal.RemoveEmptyFolders("C:\\Acme\\Bin", false));
        EXPECT_TRUE(removal.RemoveEmptyFolders("C:\\Acme", true));
    }
    CloseHandle(tool);
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                    "PendingFileRenameOperations")
                  .bytes,
              testutil::MultiString({"\\??\\C:\\Acme\\Bin\\tool.exe", "", "\\??\\C:\\Acme\\Bin\\", "",
                                     "\\??\\C:\\Acme\\", ""}));
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(Exists("C:\\Acme"));
}

// The caller learns which files the removals took, now or at the restart,
// inside a tree too: never what the tree kept, nor what the guard refused.
TEST_F(GuardedRemovalTest, TheRemovalsNoteTheFilesTheyTook) {
    Put("C:\\Acme\\a.dll", "a");
    Put("C:\\Acme\\Sub\\b.dll", "b");
    Put("C:\\Acme\\Kept\\c.dll", "c");
    Put("C:\\Acme\\busy.dll", "busy");
    Put("C:\\Acme\\one.dll", "one");
    HANDLE busy = CreateFileA("C:\\Acme\\busy.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    std::vector<GuardedRemoval::Taken> taken;
    GuardedRemoval removal;
    removal.NoteTaken(&taken);
    EXPECT_TRUE(removal.RemoveFile("c:\\acme\\ONE.DLL"));
    EXPECT_FALSE(removal.RemoveFile("C:\\WINDOWS\\system32\\expand.exe"));
    EXPECT_FALSE(removal.RemoveFile("C:\\Acme\\none.dll"));
    ItemPlace places;
    KeptItems kept(places);
    kept.Add(ItemPlace::OfPath("C:\\Acme\\Kept"));
    EXPECT_TRUE(removal.RemoveTree("C:\\Acme", &kept));
    CloseHandle(busy);
    // Where each lay, as Windows compares names.
    std::set<std::string> files;
    for (const GuardedRemoval::Taken& file : taken) {
        EXPECT_EQ(ItemPlace::OfFull(file.full), ItemPlace::OfFull(file.final));
        files.insert(ItemPlace::OfFull(file.full));
    }
    EXPECT_EQ(files, (std::set<std::string>{"C:\\ACME\\ONE.DLL", "C:\\ACME\\A.DLL", "C:\\ACME\\SUB\\B.DLL",
                                            "C:\\ACME\\BUSY.DLL"}));
    EXPECT_EQ(taken.size(), files.size());
    EXPECT_TRUE(Exists("C:\\Acme\\Kept\\c.dll"));
}

// A copy that waits for the restart to come under a file's name (a
// DELAYEDCOPY, a file in use replaced then) would bring the file back after
// its removal: the removal enters the file's deletion after that rename,
// whether the file is there now or not, and the restart leaves neither the
// file nor the parked copy. A removal run again enters it once; one that
// collects for one write of the list collects it; a rename into another
// name, or one that a deletion already follows, asks nothing of it.
TEST_F(GuardedRemovalTest, AFileThatARenameBringsAtTheRestartIsDeletedAfterIt) {
    const std::string file = "C:\\Acme\\Bin\\lib.dll";
    const std::string parked = "C:\\Acme\\Bin\\tmp1.tmp";
    enum Collect { Entered, Collected };
    const struct {
        const char* name;
        bool there;        // the old file is there now
        bool followed;     // the list deletes the file after the rename already
        const char* into;  // the rename's target
        int runs;
        Collect collect;
        bool taken;        // what the removal answers
    } cases[] = {
        {"not there yet", false, false, "C:\\Acme\\Bin\\lib.dll", 1, Entered, true},
        {"an old file there", true, false, "C:\\Acme\\Bin\\lib.dll", 1, Entered, true},
        {"in any spelling", false, false, "c:\\ACME\\bin\\LIB.DLL", 1, Entered, true},
        {"removed twice", false, false, "C:\\Acme\\Bin\\lib.dll", 2, Entered, true},
        {"collected", false, false, "C:\\Acme\\Bin\\lib.dll", 1, Collected, true},
        {"a deletion follows already", false, true, "C:\\Acme\\Bin\\lib.dll", 1, Entered, false},
        {"into another name", false, false, "C:\\Acme\\Bin\\other.dll", 1, Entered, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                                KEY_SET_VALUE, &key),
                  ERROR_SUCCESS);
        RegDeleteValueA(key, "PendingFileRenameOperations");
        RegCloseKey(key);
        Put(parked, "new");
        if (c.there) Put(file, "old");
        std::vector<RestartList::Pair> waiting{{parked, c.into}};
        if (c.followed) waiting.emplace_back(file, "");
        ASSERT_TRUE(RestartList::Add(waiting));
        const std::vector<RestartList::Pair> before = RestartList::ThisComputers();
        for (int run = 0; run < c.runs; ++run) {
            GuardedRemoval removal;
            std::vector<RestartList::Pair> collected;
            if (c.collect == Collected) removal.CollectForRestart(&collected);
            // Run again, nothing is there nor comes: nothing to take.
            EXPECT_EQ(removal.RemoveFileItem(file), c.taken && run == 0);
            EXPECT_TRUE(removal.Refusal().empty());
            EXPECT_EQ(removal.LeftBehind(), 0u);
            EXPECT_FALSE(Exists(file));
            if (c.collect == Collected) {
                EXPECT_EQ(collected.size(), 1u);
                ASSERT_TRUE(RestartList::Add(collected));
            }
        }
        std::vector<RestartList::Pair> after = RestartList::ThisComputers();
        ASSERT_EQ(after.size(), before.size() + (c.taken ? 1 : 0));
        if (c.taken) {
            EXPECT_EQ(FolderGuard::ComparableForm(RestartList::PathOf(after.back().first)),
                      FolderGuard::ComparableForm(file));
        }
        // The folders wait for the restart with the copy parked in them,
        // which leaves no file there; a copy that stays somewhere in them
        // keeps them.
        const bool another = std::string(c.into).find("other") != std::string::npos;
        EXPECT_TRUE(GuardedRemoval().RemoveEmptyFolders("C:\\Acme", true) != another);
        std::string report;
        EXPECT_TRUE(winshim::Reboot(report)) << report;
        EXPECT_FALSE(Exists(parked)) << report;
        EXPECT_FALSE(Exists(file)) << report;
        EXPECT_EQ(Exists("C:\\Acme"), another) << report;
        imagefiles::RemoveBehindWindows("C:\\Acme");
    }
}

// A file item left to the restart stays until then although nothing holds
// it; removed again before the restart (by a run done again), it and a file
// in use are entered once each, and so is a folder that waits for them.
TEST_F(GuardedRemovalTest, WhatWaitsForTheRestartIsEnteredOnce) {
    Put("C:\\Acme\\Config\\product.ini", "p");
    Put("C:\\Acme\\Bin\\tool.exe", "tool");
    HANDLE tool = CreateFileA("C:\\Acme\\Bin\\tool.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    auto pending = [] {
        const testutil::RawValue value = testutil::GetRawValue(
            HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations");
        return value.found ? value.bytes : std::string();
    };
    std::string once;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        GuardedRemoval removal;
        EXPECT_TRUE(removal.RemoveFileItemAtRestart("C:\\Acme\\Config\\product.ini"));
        EXPECT_TRUE(removal.RemoveFileItem("C:\\Acme\\Bin\\tool.exe"));
        EXPECT_TRUE(removal.RemoveEmptyFolders("C:\\Acme", true));
        EXPECT_TRUE(Exists("C:\\Acme\\Config\\product.ini"));
        EXPECT_TRUE(Exists("C:\\Acme\\Bin\\tool.exe"));
        if (run == 0) once = pending();
        EXPECT_EQ(pending(), once);
    }
    EXPECT_NE(once.find("product.ini"), std::string::npos);
    // What is not there is not left to the restart; a refused item neither.
    GuardedRemoval removal;
    EXPECT_FALSE(removal.RemoveFileItemAtRestart("C:\\Acme\\Config\\gone.ini"));
    EXPECT_TRUE(removal.Refusal().empty());
    EXPECT_FALSE(removal.RemoveFileItemAtRestart("Config\\product.ini"));
    EXPECT_EQ(removal.Refusal(), "not a full path");
    EXPECT_EQ(pending(), once);
    CloseHandle(tool);

    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(Exists("C:\\Acme")) << report;
}

}  // namespace
