#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "ConfigFixture.h"
#include "Environment.h"
#include "FailingRegistry.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "TempDir.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "Killer.h"
#include "LinesFile.h"
#include "Registry.h"
#include "RegistryTestUtil.h"
#include "StopSpooler.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using Texts = std::vector<std::string>;

class ProgressCount : public GuiTransfer {
public:
    void SetProgressTotal(int) override {}
    void AdvanceProgress(int units) override { steps += units; }
    void SetStatusText(const CStdString&, int) override {}
    void DisplayMessage(const CStdString&, const CStdString&) override {}
    void SendCommand(int, const CStdString&, int) override {}
    int steps = 0;
};

class KillerTest : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        record.SetProductKey("ACME");
        for (const char* component : {"DRIVER", "TOOL"}) ASSERT_TRUE(record.AddComponent(component, "Install", false));
    }
    void Add(int type, const char* component, const std::string& item) {
        ASSERT_TRUE(record.AddItem(type, component, item));
    }
    UninstallLog record{2};
    ProgressCount progress;
};

TEST_F(KillerTest, SharedFileStaysUntilItsLastComponentGoes) {
    imagefiles::Put("C:\\Acme\\shared.dll", "x");
    imagefiles::Put("C:\\Acme\\own.dll", "x");
    Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\shared.dll");
    Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\own.dll");
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\shared.dll");
    {
        imagefiles::LogCapture log;
        Killer(&record, "DRIVER", &progress).RemoveAll();
        EXPECT_EQ(log.Lines(), (Texts{"Killer::removeLoggedFiles: not yet removing shared file C:\\Acme\\shared.dll"}));
    }
    EXPECT_EQ(progress.steps, 2);
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\shared.dll"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\own.dll"));
    EXPECT_FALSE(record.HasItem(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\shared.dll"));
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\shared.dll"));
}

TEST_F(KillerTest, CountAndOrder) {
    Killer killer(&record, "DRIVER", &progress);
    EXPECT_EQ(killer.CountLoggedItems(), 0);
    killer.RemoveAll();
    EXPECT_EQ(progress.steps, 0);
    // Files and folders share one section: a path entered as both keeps the
    // later type.
    Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\Data");
    Add(UninstallLog::ItemFolder, "DRIVER", "c:\\acme\\data");
    Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\b.txt");
    Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\Driver,Path");
    Add(UninstallLog::ItemLink, "DRIVER", "C:\\Acme\\Data");
    EXPECT_EQ(killer.CountLoggedItems(), 3);
    killer.RemoveAll();
    EXPECT_EQ(progress.steps, 4);
}

TEST_F(KillerTest, BaseFolderClimbStopsAtTheFirstFolderInUse) {
    imagefiles::MakeFolder("C:\\Vendor\\Suite\\Tool\\Empty");
    imagefiles::MakeFolder("C:\\Program Files\\Acme\\Tool");
    imagefiles::Put("C:\\Keep\\Tool\\file.txt", "x");
    imagefiles::MakeFolder("C:\\Other\\Suite\\Tool\\Empty");
    imagefiles::MakeFolder("C:\\WINDOWS\\Empty\\Inner");
    struct Case {
        std::string base;
        Texts gone, kept;
    } cases[] = {
        // Windows' folders, through this computer's shares or no server,
        // keep even their empty folders.
        {"\\\\PRINTHOST\\C$\\WINDOWS\\", {}, {"C:\\WINDOWS\\Empty\\Inner"}},
        {"\\\\localhost\\ADMIN$", {}, {"C:\\WINDOWS\\Empty\\Inner"}},
        {"\\\\\\C$\\WINDOWS\\", {}, {"C:\\WINDOWS\\Empty\\Inner"}},
        // A package's folder on such a share goes, and the climb stops below
        // the drive's root as it does locally.
        {"\\\\127.0.0.1\\C$\\Other\\Suite\\Tool", {"C:\\Other"}, {"C:\\WINDOWS\\Empty\\Inner"}},
        {"C:\\Vendor\\Suite\\Tool", {"C:\\Vendor"}, {}},
        {"C:\\Program Files\\Acme\\Tool", {"C:\\Program Files\\Acme"}, {"C:\\Program Files"}},
        {"C:\\Keep\\Tool", {}, {"C:\\Keep\\Tool\\file.txt"}},
        {"C:\\Program Files", {}, {"C:\\Program Files"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", c.base));
        Killer(&record, "TOOL", nullptr).removeLoggedFiles();
        for (const std::string& path : c.gone) EXPECT_FALSE(imagefiles::Exists(path)) << path;
        for (const std::string& path : c.kept) EXPECT_TRUE(imagefiles::Exists(path)) << path;
    }
}

// Items that would take a drive, a share or a folder of Windows with them
// stay; they leave the record and count for progress all the same.
TEST_F(KillerTest, GuardTable) {
    imagefiles::Put("C:\\WINDOWS\\Fonts\\acme.ttf", "x");
    imagefiles::Put("C:\\Acme\\Fonts\\own.ttf", "x");
    struct Case {
        int type;
        std::string item;
        bool removed;
    } cases[] = {
        {UninstallLog::ItemFolder, "C:\\", false},
        {UninstallLog::ItemFolder, "C:", false},
        {UninstallLog::ItemFolder, "\\\\server\\share", false},
        {UninstallLog::ItemFolder, "Acme", false},
        {UninstallLog::ItemFolder, "C:\\WINDOWS", false},
        {UninstallLog::ItemFolder, "c:\\windows\\fonts\\", false},
        {UninstallLog::ItemFile, "relative.txt", false},
        {UninstallLog::ItemFile, "C:\\WINDOWS\\Fonts\\acme.ttf", true},
        {UninstallLog::ItemFolder, "C:\\Acme\\Fonts", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        progress.steps = 0;
        Add(c.type, "TOOL", c.item);
        imagefiles::LogCapture log;
        Killer(&record, "TOOL", &progress).removeLoggedFiles();
        EXPECT_EQ(progress.steps, 1);
        EXPECT_FALSE(record.HasItem(c.type, "TOOL", c.item));
        EXPECT_EQ(log.Lines().empty(), c.removed);
    }
    EXPECT_TRUE(imagefiles::Exists("C:\\WINDOWS\\Fonts"));
    EXPECT_FALSE(imagefiles::Exists("C:\\WINDOWS\\Fonts\\acme.ttf"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\Fonts"));
}

// Other spellings of a drive root or a folder of Windows are refused for
// every kind of item, and what those folders hold stays.
TEST_F(KillerTest, GuardHoldsForEverySpellingAndKind) {
    const std::string sentinels[] = {"C:\\WINDOWS\\Fonts\\keep.ttf", "C:\\WINDOWS\\system32\\keep.dll",
                                     "C:\\Program Files\\Other\\keep.txt", "C:\\keep.txt"};
    for (const std::string& file : sentinels) imagefiles::Put(file, "x");
    RebootRequired = false;
    const std::string spellings[] = {
        "C:\\Vendor\\..",          "C:\\Temp2\\..\\WINDOWS\\Fonts", "C:\\WINDOWS\\system32\\.",
        "C:\\WINDOWS.",            "C:\\WINDOWS\\\\Fonts",          "\\\\?\\C:\\WINDOWS\\Fonts",
        "C:\\PROGRA~1",            "c:/program files/",             "C:\\Program Files",
        "\\\\?\\C:\\",
        // This computer's shares, by any of its names, and no server at all
        "\\\\PRINTHOST\\C$\\WINDOWS\\", "\\\\PRINTHOST\\ADMIN$\\system32\\", "\\\\?\\UNC\\PRINTHOST\\C$\\WINDOWS\\",
        "//PRINTHOST/C$/WINDOWS/", "\\\\PRINTHOST\\C$\\WINDOWS.\\", "\\\\\\C$\\WINDOWS\\",
        "\\\\localhost\\C$\\Program Files", "\\\\127.0.0.1\\C$\\", "\\\\printhost\\admin$\\fonts",
    };
    const int kinds[] = {UninstallLog::ItemFile, UninstallLog::ItemFolder, UninstallLog::ItemLink,
                         UninstallLog::ItemLinkFolder};
    for (const std::string& spelling : spellings) {
        for (int kind : kinds) {
            SCOPED_TRACE(spelling + " of kind " + std::to_string(kind));
            Add(kind, "TOOL", spelling);
            imagefiles::LogCapture log;
            Killer(&record, "TOOL", nullptr).RemoveAll();
            ASSERT_EQ(log.Lines().size(), 2u);
            EXPECT_EQ(log.Lines()[0], "Killer: not removing " + spelling + " of TOOL:");
            for (const std::string& file : sentinels) EXPECT_TRUE(imagefiles::Exists(file)) << file;
            record.RemoveItem(kind, "TOOL", spelling);
        }
    }
    // Nothing waits for the restart either.
    EXPECT_FALSE(RebootRequired);
}

// A folder item takes the links it holds, or the link it is, without what
// they lead to; one that leads through a link into a folder of Windows stays.
TEST_F(KillerTest, FolderItemsRemoveDirectoryLinksAlone) {
    imagefiles::Put("C:\\WINDOWS\\system32\\keep.dll", "k");
    imagefiles::Put("C:\\WINDOWS\\Fonts\\keep.ttf", "k");
    imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Tool\\sys", "C:\\WINDOWS\\system32", true));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Tool\\win", "C:\\WINDOWS"));
    Add(UninstallLog::ItemFolder, "DRIVER", "C:\\Program Files\\Acme");
    Add(UninstallLog::ItemFolder, "TOOL", "C:\\Program Files\\Tool\\sys");
    Add(UninstallLog::ItemFolder, "TOOL", "C:\\Program Files\\Tool\\win\\Fonts");
    RebootRequired = false;
    imagefiles::LogCapture log;
    Killer(&record, "DRIVER", nullptr).removeLoggedFiles();
    Killer(&record, "TOOL", nullptr).removeLoggedFiles();
    EXPECT_EQ(log.Lines(), (Texts{"Killer: not removing C:\\Program Files\\Tool\\win\\Fonts of TOOL:",
                                  "\ta folder of Windows"}));
    EXPECT_FALSE(imagefiles::Exists("C:\\Program Files\\Acme"));
    EXPECT_FALSE(imagefiles::LinkExists("C:\\Program Files\\Tool\\sys"));
    EXPECT_TRUE(imagefiles::LinkExists("C:\\Program Files\\Tool\\win"));
    EXPECT_EQ(imagefiles::Get("C:\\WINDOWS\\system32\\keep.dll"), "k");
    EXPECT_EQ(imagefiles::Get("C:\\WINDOWS\\Fonts\\keep.ttf"), "k");
    EXPECT_FALSE(RebootRequired);
}

// A base folder reached through a link: its empty folder goes, the climb
// stops at the link and never empties what the link leads to.
TEST_F(KillerTest, TheBaseFolderClimbStopsAtALink) {
    imagefiles::MakeFolder("C:\\WINDOWS\\system32\\Acme\\Empty");
    imagefiles::MakeFolder("C:\\WINDOWS\\system32\\Unrelated");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", "C:\\Program Files\\Acme\\sys\\Acme"));
    Killer(&record, "TOOL", nullptr).removeLoggedFiles();
    EXPECT_FALSE(imagefiles::Exists("C:\\WINDOWS\\system32\\Acme"));
    EXPECT_TRUE(imagefiles::Exists("C:\\WINDOWS\\system32\\Unrelated"));
    EXPECT_TRUE(imagefiles::LinkExists("C:\\Program Files\\Acme\\sys"));
}

// A link item names a link file: a folder of that name stays with what it
// holds. A link folder item takes its folder.
TEST_F(KillerTest, LinkItemsRemoveLinkFilesOnly) {
    const CStdString programs = SystemPath(SystemPathProgramsMenu, true).GetDir();
    imagefiles::Put("C:\\Acme\\Data\\file.txt", "x");
    imagefiles::Put(programs + "\\Acme\\Tool.lnk", "link");
    imagefiles::Put(programs + "\\Acme Tools\\Help.lnk", "link");
    Add(UninstallLog::ItemLink, "TOOL", "C:\\Acme\\Data");
    Add(UninstallLog::ItemLink, "TOOL", programs + "\\Acme\\Tool.lnk");
    Add(UninstallLog::ItemLinkFolder, "TOOL", programs + "\\Acme Tools");
    imagefiles::LogCapture log;
    Killer(&record, "TOOL", nullptr).removeLoggedShortcuts();
    EXPECT_EQ(log.Lines(), (Texts{"Killer: not removing C:\\Acme\\Data of TOOL:", "\ta folder, not a link"}));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\Data\\file.txt"));
    EXPECT_FALSE(imagefiles::Exists(programs + "\\Acme"));
    EXPECT_FALSE(imagefiles::Exists(programs + "\\Acme Tools"));
    EXPECT_TRUE(imagefiles::Exists(programs));
}

// After a link goes, the empty folders above it go up to the folder that
// links live in, never further, and never a root or a folder of Windows.
TEST_F(KillerTest, TheClimbAfterALinkStopsAtItsBase) {
    const CStdString programs = SystemPath(SystemPathProgramsMenu, false).GetDir();
    const CStdString sendTo = SystemPath(SystemPathSendTo, false).GetDir();
    struct Case {
        CStdString link;
        Texts gone, kept;
    } cases[] = {
        {"C:\\WINDOWS\\Fonts\\Acme.lnk", {"C:\\WINDOWS\\Fonts\\Acme.lnk"}, {"C:\\WINDOWS\\Fonts"}},
        {sendTo + "\\Acme\\Acme.lnk", {sendTo + "\\Acme"}, {sendTo}},
        {programs + "\\Acme\\Sub\\Acme.lnk", {programs + "\\Acme"}, {programs}},
        {"C:\\Acme\\Links\\Acme.lnk", {"C:\\Acme"}, {"C:\\WINDOWS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        imagefiles::Put(c.link, "link");
        Add(UninstallLog::ItemLink, "TOOL", c.link);
        Killer(&record, "TOOL", nullptr).removeLoggedShortcuts();
        record.RemoveItem(UninstallLog::ItemLink, "TOOL", c.link);
        for (const std::string& path : c.gone) EXPECT_FALSE(imagefiles::Exists(path)) << path;
        for (const std::string& path : c.kept) EXPECT_TRUE(imagefiles::Exists(path)) << path;
    }
}

// A folder that held several of the links is looked at once, after the last
// of them went, not after each: a listing that fails then keeps it (and says
// so once), where a look after each link would have found it empty at the
// end. Folders emptied below one another go from the deepest up.
TEST_F(KillerTest, AFolderOfLinksIsLookedAtOnceAfterItsLastLink) {
    const CStdString programs = SystemPath(SystemPathProgramsMenu, true).GetDir();
    const CStdString acme = programs + "\\Acme";
    for (const char* name : {"\\One.lnk", "\\Two.lnk", "\\Three.lnk", "\\Sub\\Deep.lnk", "\\Sub\\Deeper.lnk"}) {
        imagefiles::Put(acme + name, "link");
        Add(UninstallLog::ItemLink, "TOOL", acme + name);
    }
    ASSERT_TRUE(winshim::testing::FailNextListing(acme.c_str(), ERROR_NOT_ENOUGH_MEMORY));
    {
        imagefiles::LogCapture log;
        Killer(&record, "TOOL", nullptr).removeLoggedShortcuts();
        EXPECT_EQ(log.Lines(), Texts{"RemoveEmptyLinkFolders: cannot list folder " + acme + ", error 8"});
    }
    EXPECT_FALSE(imagefiles::Exists(acme + "\\Sub"));
    EXPECT_TRUE(imagefiles::Exists(acme));
    for (const char* name : {"\\One.lnk", "\\Two.lnk", "\\Three.lnk", "\\Sub\\Deep.lnk", "\\Sub\\Deeper.lnk"})
        record.RemoveItem(UninstallLog::ItemLink, "TOOL", acme + name);

    imagefiles::Put(acme + "\\Sub\\Again.lnk", "link");
    imagefiles::Put(acme + "\\Last.lnk", "link");
    Add(UninstallLog::ItemLink, "TOOL", acme + "\\Last.lnk");
    Add(UninstallLog::ItemLink, "TOOL", acme + "\\Sub\\Again.lnk");
    Killer(&record, "TOOL", nullptr).removeLoggedShortcuts();
    EXPECT_FALSE(imagefiles::Exists(acme));
    EXPECT_TRUE(imagefiles::Exists(programs));
}

// A link item or a link-folder item names one link or one folder of links,
// never a pattern: one that holds "*" or "?" deletes nothing, on every
// version of Windows, in every spelling of the drive.
TEST_F(KillerTest, LinkItemsWithWildcardsDeleteNothing) {
    for (const char* os : {"XP", "98"}) {
        SCOPED_TRACE(os);
        UseImage(os);
        UninstallLog own{2};
        own.SetProductKey("ACME");
        ASSERT_TRUE(own.AddComponent("TOOL", "Install", false));
        imagefiles::Put("C:\\WINDOWS\\system32\\kernel32.dll", "k");
        imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        const std::string items[] = {"C:\\*", "\\\\PRINTHOST\\C$\\*", "C:\\WINDOWS\\*", "C:\\WINDOWS\\system32\\?*",
                                     "c:\\windows\\*", "C:\\Program Files\\Acme\\*", "C:\\WINDOWS\\system32\\kernel?2.dll"};
        for (int type : {int(UninstallLog::ItemLink), int(UninstallLog::ItemLinkFolder)})
            for (const std::string& item : items) ASSERT_TRUE(own.AddItem(type, "TOOL", item));
        imagefiles::LogCapture log;
        Killer(&own, "TOOL", nullptr).removeLoggedShortcuts();
        EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Texts{});
        const Texts lines = log.Lines();
        // Each item (the record keeps one of texts that differ in case only).
        ASSERT_GE(lines.size(), 2 * (sizeof items / sizeof items[0] - 1));
        ASSERT_EQ(lines.size() % 2, 0u);
        for (size_t i = 0; i < lines.size(); i += 2) {
            EXPECT_EQ(lines[i].rfind("Killer: not removing ", 0), 0u) << lines[i];
            EXPECT_EQ(lines[i + 1], "\ta pattern, not one link");
        }
        EXPECT_FALSE(RebootRequired);
    }
}

// Another computer's Windows, its program and profile folders and its
// shares' roots stay through every kind of item, the base folder's climb
// too; a package's folder there goes.
TEST_F(KillerTest, AnotherComputersWindowsStays) {
    const std::string peer = testsupport::AddNetworkComputer(image_->root(), "PEER", "XP");
    ASSERT_FALSE(peer.empty());
    std::filesystem::create_directories(peer + "/drive_c/WINDOWS/system32/Acme/Empty");
    std::filesystem::create_directories(peer + "/drive_c/WINDOWS/Empty");
    std::filesystem::create_directories(peer + "/drive_c/Acme/Tool");
    const auto tree = [&peer] {
        Texts paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(peer + "/drive_c"))
            paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const Texts before = tree();
    const std::string paths[] = {"\\\\PEER\\ADMIN$\\system32\\", "\\\\PEER\\C$\\WINDOWS\\", "\\\\PEER\\C$\\Program Files\\",
                                 "\\\\PEER\\C$\\", "\\\\PEER\\ADMIN$\\system32\\Acme", "\\\\peer\\admin$\\Empty"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        for (int type : {int(UninstallLog::ItemFile), int(UninstallLog::ItemFolder), int(UninstallLog::ItemLink),
                         int(UninstallLog::ItemLinkFolder)})
            Add(type, "TOOL", path);
        ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", path));
        Killer(&record, "TOOL", nullptr).RemoveAll();
        for (int type : {int(UninstallLog::ItemLink), int(UninstallLog::ItemLinkFolder)})
            record.RemoveItem(type, "TOOL", path);
    }
    EXPECT_EQ(tree(), before);
    ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", "\\\\PEER\\C$\\Acme\\Tool"));
    Killer(&record, "TOOL", nullptr).removeLoggedFiles();
    EXPECT_FALSE(std::filesystem::exists(peer + "/drive_c/Acme"));
    EXPECT_TRUE(std::filesystem::exists(peer + "/drive_c/WINDOWS/Empty"));
    EXPECT_FALSE(RebootRequired);
}

// A share of this computer whose folder is itself a share path reaches
// nothing, for the record as for every other removal: the Windows folder
// stays.
TEST_F(KillerTest, AShareNamingAShareReachesNothing) {
    HKEY shares = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &shares, nullptr),
              ERROR_SUCCESS);
    const char unc[] = "Path=\\\\PRINTHOST\\C$\\WINDOWS\0Type=0\0";
    ASSERT_EQ(RegSetValueExA(shares, "WIN", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(unc), sizeof unc),
              ERROR_SUCCESS);
    RegCloseKey(shares);
    imagefiles::Put("C:\\WINDOWS\\system32\\kernel32.dll", "k");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const char* item : {"\\\\PRINTHOST\\WIN\\", "\\\\PRINTHOST\\WIN", "\\\\localhost\\WIN\\system32"}) {
        for (int type : {int(UninstallLog::ItemFile), int(UninstallLog::ItemFolder), int(UninstallLog::ItemLink),
                         int(UninstallLog::ItemLinkFolder)})
            Add(type, "TOOL", item);
        ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", item));
    }
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Texts{});
    EXPECT_FALSE(RebootRequired);
}

// Links that loop or lead out of the image, inside a package's folder, go
// as links: the folder goes with them and no restart is asked for.
TEST_F(KillerTest, LinksThatLeadNowhereGoWithTheirFolder) {
    testsupport::TempDir outside;
    imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
    imagefiles::Put("C:\\Program Files\\Tool\\tool.exe", "t");
    const std::string acme = image_->drive('c') + "/Program Files/Acme";
    const std::string tool = image_->drive('c') + "/Program Files/Tool";
    std::filesystem::create_symlink("self", acme + "/self");
    std::filesystem::create_symlink("b", acme + "/a");
    std::filesystem::create_symlink("a", acme + "/b");
    std::filesystem::create_symlink(outside.path(), acme + "/out");
    std::filesystem::create_symlink("loop", tool + "/loop");
    std::filesystem::create_symlink(outside.path(), tool + "/out");
    Add(UninstallLog::ItemFolder, "TOOL", "C:\\Program Files\\Acme");
    ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", "C:\\Program Files\\Tool"));
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Program Files\\Tool\\tool.exe");
    Add(UninstallLog::ItemLink, "TOOL", "C:\\Program Files\\Tool\\loop");
    Add(UninstallLog::ItemLink, "TOOL", "C:\\Program Files\\Tool\\out");
    RebootRequired = false;
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(acme)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tool + "/loop")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tool + "/out")));
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    EXPECT_FALSE(RebootRequired);
}

TEST_F(KillerTest, RegistryItems) {
    Registry registry;
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Driver", "Path", "C:\\Acme"));
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Tool\\Sub", "Name", "x"));
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Other", "Name", "x"));
    Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\Driver,Path");
    Add(UninstallLog::ItemRegKey, "DRIVER", "HKLM,Software\\Acme\\Tool");
    Add(UninstallLog::ItemRegKey, "DRIVER", "HKLM,Software");
    Add(UninstallLog::ItemRegKey, "DRIVER", "HKLM,");
    imagefiles::LogCapture log;
    Killer(&record, "DRIVER", &progress).RemoveAll();
    EXPECT_EQ(progress.steps, 4);
    EXPECT_FALSE(registry.KeyExists("HKLM", "Software\\Acme"));
    EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\Other"));
    EXPECT_EQ(log.Lines(), (Texts{"Killer: not removing HKLM,Software of DRIVER:", "\ta key of fewer than two levels"}));
}

// With the registry store failing (a full disk), the values and keys that
// could not be deleted stay in the record for the next run; the file, which
// went, leaves it.
TEST_F(KillerTest, WhatCouldNotBeRemovedStaysListed) {
    Registry registry;
    imagefiles::Put("C:\\Acme\\driver.dll", "d");
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Driver", "Path", "C:\\Acme"));
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Tool\\Sub", "Name", "x"));
    Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\driver.dll");
    Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\Driver,Path");
    Add(UninstallLog::ItemRegKey, "DRIVER", "HKLM,Software\\Acme\\Tool");
    Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\Gone,Name");  // not there: nothing stays
    std::vector<CStdString> stayed;
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        Killer killer(&record, "DRIVER", &progress);
        killer.RemoveAll();
        stayed = killer.Stayed();
    }
    EXPECT_EQ(stayed, (std::vector<CStdString>{"HKLM,Software\\Acme\\Driver,Path", "HKLM,Software\\Acme\\Tool"}));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\driver.dll"));
    EXPECT_FALSE(record.HasItem(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\driver.dll"));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\Driver,Path"));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegKey, "DRIVER", "HKLM,Software\\Acme\\Tool"));
    EXPECT_FALSE(record.HasItem(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\Gone,Name"));
    EXPECT_TRUE(registry.ValueExists("HKLM", "Software\\Acme\\Driver", "Path"));

    // With the store working again the next run takes the rest.
    Killer again(&record, "DRIVER", &progress);
    again.RemoveAll();
    EXPECT_TRUE(again.Stayed().empty());
    EXPECT_FALSE(registry.KeyExists("HKLM", "Software\\Acme"));
    CStdStringList left;
    record.GetItems(UninstallLog::ItemRegValue, "DRIVER", left);
    record.GetItems(UninstallLog::ItemRegKey, "DRIVER", left);
    EXPECT_TRUE(left.empty());
}

// A listed key, a key below it, or the key of a listed value, that cannot be
// read (its access list refuses the removal) may hold what was to go: it is
// not taken for gone. The item stays listed and the run names it; once the key reads
// again, a run takes it.
TEST_F(KillerTest, WhatCannotBeReadStaysListedUntilARunCanTell) {
    struct Case {
        int type;
        const char* item;
        const char* unreadable;
    };
    const Case cases[] = {
        {UninstallLog::ItemRegKey, "HKLM,Software\\Acme\\Tool", "HKLM\\Software\\Acme\\Tool"},
        // A key below it that cannot be read keeps it whole.
        {UninstallLog::ItemRegKey, "HKLM,Software\\Acme\\Tool", "HKLM\\Software\\Acme\\Tool\\Sub"},
        {UninstallLog::ItemRegValue, "HKLM,Software\\Acme\\Driver,Path", "HKLM\\Software\\Acme\\Driver"},
    };
    Registry registry;
    const auto there = [&registry](int type) {
        return type == UninstallLog::ItemRegKey ? registry.KeyExists("HKLM", "Software\\Acme\\Tool\\Sub")
                                                : registry.ValueExists("HKLM", "Software\\Acme\\Driver", "Path");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unreadable);
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Driver", "Path", "C:\\Acme"));
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Tool\\Sub", "Name", "x"));
        Add(c.type, "DRIVER", c.item);
        std::vector<CStdString> stayed;
        Texts lines;
        {
            winshim::testing::ScopedFailingRegistryReads failing(c.unreadable, 0, false);
            ASSERT_TRUE(failing.armed());
            imagefiles::LogCapture log;
            Killer killer(&record, "DRIVER", &progress);
            killer.RemoveAll();
            stayed = killer.Stayed();
            lines = log.Lines();
        }
        EXPECT_EQ(stayed, std::vector<CStdString>{c.item});
        EXPECT_TRUE(record.HasItem(c.type, "DRIVER", c.item));
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            std::string("Killer: ") + c.item + " of DRIVER could not be removed; it stays listed."),
                  lines.end());
        EXPECT_TRUE(there(c.type));

        Killer again(&record, "DRIVER", &progress);
        again.RemoveAll();
        EXPECT_TRUE(again.Stayed().empty());
        EXPECT_FALSE(record.HasItem(c.type, "DRIVER", c.item));
        EXPECT_FALSE(there(c.type));
        registry.DeleteKeyTree("HKLM", "Software\\Acme");
    }
}

// What the removal emptied and meant to take but could not, the registry
// store full from one of its writes on: a key whose value or sub-key went, a
// folder whose files went or wait for the restart, a folder item, the base
// folder. Each counts as an item that stays: the component keeps it listed
// (a key by the item whose removal emptied it, so that the next removal
// prunes the key again only while it is empty; a folder as a folder item),
// the log names it, and the next run, with the store working, takes it.
TEST_F(KillerTest, WhatItEmptiedButCouldNotTakeStaysListed) {
    Registry registry;
    std::vector<HANDLE> held;
    // Puts a file that stays in use until the case ends.
    const auto putInUse = [&](const std::string& path) {
        imagefiles::Put(path, "x");
        held.push_back(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> put;  // the items of DRIVER, named after name
        size_t failingWrite;                               // the registry write from which the store is full
        std::function<bool(const std::string& name)> left;  // what was left behind is there
        std::function<std::string(const std::string& name)> stayed;
        std::function<std::string(const std::string& name)> logged;
        int keptType;  // the type of the item kept listed, -1: none
    } cases[] = {
        {"a value's emptied key",
         [&](const std::string& n) {
             ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, ("Software\\" + n + "\\Driver").c_str(), "Path", "x"));
             Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\" + n + "\\Driver,Path");
         },
         2, [&](const std::string& n) { return registry.KeyExists("HKLM", ("Software\\" + n + "\\Driver").c_str()); },
         [](const std::string& n) { return "HKLM,Software\\" + n + "\\Driver,Path"; },
         [](const std::string& n) {
             return "Killer: the emptied key HKLM\\Software\\" + n + "\\Driver of DRIVER could not be deleted; HKLM,Software\\" +
                    n + "\\Driver,Path stays listed for it.";
         },
         UninstallLog::ItemRegValue},
        {"the key a key item emptied",
         [&](const std::string& n) {
             ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, ("Software\\" + n + "\\Tool").c_str(), "Name", "x"));
             Add(UninstallLog::ItemRegKey, "DRIVER", "HKLM,Software\\" + n + "\\Tool");
         },
         2,
         [&](const std::string& n) {
             return registry.KeyExists("HKLM", ("Software\\" + n).c_str()) &&
                    !registry.KeyExists("HKLM", ("Software\\" + n + "\\Tool").c_str());
         },
         [](const std::string& n) { return "HKLM,Software\\" + n + "\\Tool"; },
         [](const std::string& n) {
             return "Killer: the emptied key HKLM\\Software\\" + n + " of DRIVER could not be deleted; HKLM,Software\\" + n +
                    "\\Tool stays listed for it.";
         },
         UninstallLog::ItemRegKey},
        {"the folder a file in use emptied",
         [&](const std::string& n) {
             putInUse("C:\\" + n + "\\Tool\\a.dll");
             Add(UninstallLog::ItemFile, "DRIVER", "C:\\" + n + "\\Tool\\a.dll");
         },
         2, [](const std::string& n) { return imagefiles::Exists("C:\\" + n + "\\Tool"); },
         [](const std::string& n) { return "C:\\" + n + "\\Tool"; },
         [](const std::string& n) {
             return "Killer: C:\\" + n + "\\Tool of DRIVER could not be removed; it stays listed.";
         },
         UninstallLog::ItemFolder},
        {"a folder item holding a file in use",
         [&](const std::string& n) {
             putInUse("C:\\" + n + "\\Data\\b.dat");
             Add(UninstallLog::ItemFolder, "DRIVER", "C:\\" + n + "\\Data");
         },
         2, [](const std::string& n) { return imagefiles::Exists("C:\\" + n + "\\Data"); },
         [](const std::string& n) { return "C:\\" + n + "\\Data"; },
         [](const std::string& n) {
             return "Killer: C:\\" + n + "\\Data of DRIVER could not be removed; it stays listed.";
         },
         UninstallLog::ItemFolder},
        {"a folder of links holding a link in use",
         [&](const std::string& n) {
             putInUse("C:\\" + n + "\\Menu\\tool.lnk");
             Add(UninstallLog::ItemLinkFolder, "DRIVER", "C:\\" + n + "\\Menu");
         },
         2, [](const std::string& n) { return imagefiles::Exists("C:\\" + n + "\\Menu"); },
         [](const std::string& n) { return "C:\\" + n + "\\Menu"; },
         [](const std::string& n) {
             return "Killer: C:\\" + n + "\\Menu of DRIVER could not be removed; it stays listed.";
         },
         UninstallLog::ItemLinkFolder},
        {"the base folder holding what waits for the restart",
         [&](const std::string& n) {
             imagefiles::Put("C:\\" + n + "\\Base\\old.dll", "x");
             ASSERT_TRUE(MoveFileExA(("C:\\" + n + "\\Base\\old.dll").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
             ASSERT_TRUE(record.SetSpecial("DRIVER", "BaseDir", "C:\\" + n + "\\Base"));
         },
         1, [](const std::string& n) { return imagefiles::Exists("C:\\" + n + "\\Base"); },
         [](const std::string& n) { return "C:\\" + n + "\\Base"; },
         [](const std::string& n) {
             return "Killer: the base folder C:\\" + n + "\\Base of DRIVER could not be removed; it stays listed.";
         },
         -1},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string counted = "Counted" + std::to_string(number), name = "Acme" + std::to_string(number++);
        const std::string root = image_->root();
        // The same removal under other names, counted: the number of the
        // registry write from which the store is full.
        c.put(counted);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            Killer killer(&record, "DRIVER", nullptr);
            killer.RemoveAll();
            ASSERT_TRUE(killer.Stayed().empty());
        }
        std::vector<unsigned long long> writes;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(root))
            if (change.kind == "registry") writes.push_back(change.number);
        ASSERT_GE(writes.size(), c.failingWrite);

        c.put(name);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        std::vector<CStdString> stayed;
        imagefiles::LogCapture log;
        {
            const std::string fault = "regfull:" + std::to_string(writes[c.failingWrite - 1]);
            testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", fault.c_str());
            Killer killer(&record, "DRIVER", nullptr);
            killer.RemoveAll();
            stayed = killer.Stayed();
        }
        EXPECT_TRUE(c.left(name));
        EXPECT_EQ(stayed, std::vector<CStdString>{c.stayed(name)});
        const Texts lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged(name)), lines.end()) << testing::PrintToString(lines);
        if (c.keptType >= 0) {
            EXPECT_TRUE(record.HasItem(c.keptType, "DRIVER", c.stayed(name)));
        }

        // With the store working and the files let go, the next run takes it.
        for (HANDLE handle : held) CloseHandle(handle);
        held.clear();
        Killer again(&record, "DRIVER", nullptr);
        again.RemoveAll();
        EXPECT_TRUE(again.Stayed().empty());
        if (c.keptType >= 0) {
            EXPECT_FALSE(record.HasItem(c.keptType, "DRIVER", c.stayed(name)));
        }
        record.RemoveComponent("DRIVER", false);
        ASSERT_TRUE(record.AddComponent("DRIVER", "Install", false));
    }
}

// The items kept for last stay, listed, through the first pass and go in
// the second; the base folder empties only then.
TEST_F(KillerTest, ItemsKeptForLastGoInTheSecondPass) {
    imagefiles::Put("C:\\Acme\\Tool\\tool.exe", "t");
    imagefiles::Put("C:\\Acme\\Config\\product.ini", "p");
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Arp", "Name", "x"));
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\Tool\\tool.exe");
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\Config\\product.ini");
    Add(UninstallLog::ItemRegValue, "TOOL", "HKLM,Software\\Acme\\Arp,Name");
    ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", "C:\\Acme"));
    Killer killer(&record, "TOOL", &progress);
    killer.SetLast([](int, const CStdString& item) { return item.Find("Config") >= 0 || item.Find("Arp") >= 0; });
    killer.RemoveAll();
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\Tool\\tool.exe"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\Config\\product.ini"));
    EXPECT_TRUE(Registry().ValueExists("HKLM", "Software\\Acme\\Arp", "Name"));
    EXPECT_FALSE(record.HasItem(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\Tool\\tool.exe"));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\Config\\product.ini"));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegValue, "TOOL", "HKLM,Software\\Acme\\Arp,Name"));
    EXPECT_EQ(progress.steps, 1);

    killer.RemoveLast();
    EXPECT_TRUE(killer.Stayed().empty());
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\Config\\product.ini"));
    EXPECT_FALSE(Registry().KeyExists("HKLM", "Software\\Acme"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme"));
    EXPECT_EQ(progress.steps, 3);
}

// A run stopped after deleting a key of the record left the keys above it
// that it had emptied: the next run prunes them from the first that is
// still there, for a value's key and for a key alike.
TEST_F(KillerTest, KeysAStoppedRunDeletedLeaveTheirEmptyParentsToTheNextRun) {
    Registry registry;
    for (const char* key : {"Software\\Acme\\LP\\Monitor", "Software\\Acme\\LP\\Driver\\Sub", "Software\\Zeta\\Keep"})
        ASSERT_TRUE(testutil::MakeKey(HKEY_LOCAL_MACHINE, key));
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Zeta", "Name", "x"));
    // Gone already: the value's key and the key of the key item, with the
    // keys below Software\Zeta\Gone.
    Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Acme\\LP\\Monitor\\Gone\\Deeper,Path");
    Add(UninstallLog::ItemRegKey, "DRIVER", "HKLM,Software\\Acme\\LP\\Driver\\Sub\\Gone");
    Add(UninstallLog::ItemRegValue, "DRIVER", "HKLM,Software\\Zeta\\Gone\\Deeper,Path");
    Killer(&record, "DRIVER", &progress).RemoveAll();
    EXPECT_FALSE(registry.KeyExists("HKLM", "Software\\Acme"));
    // A key that holds something stops the pruning, as in a run not stopped.
    EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\Zeta\\Keep"));
    EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\Zeta"));
}

// A folder item of the first pass keeps the component's own items kept for
// last inside it; the second pass takes them, and the folder with them.
TEST_F(KillerTest, AFolderKeepsItsOwnItemsKeptForLastUntilTheSecondPass) {
    imagefiles::Put("C:\\Acme\\a.dll", "a");
    imagefiles::Put("C:\\Acme\\Uninstall\\Uninstall.exe", "u");
    Add(UninstallLog::ItemFolder, "TOOL", "C:\\Acme");
    Add(UninstallLog::ItemFolder, "TOOL", "C:\\Acme\\Uninstall\\");
    Killer killer(&record, "TOOL", nullptr);
    killer.SetLast([](int, const CStdString& item) { return item.Find("Uninstall") >= 0; });
    killer.RemoveAll();
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\a.dll"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\Uninstall\\Uninstall.exe"));
    killer.RemoveLast();
    EXPECT_TRUE(killer.Stayed().empty());
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme"));
}

// The folders that the component's files emptied go, each climb up to the
// first folder that stays, with the base folder's stop rules; a folder that
// was empty before, or that its files did not empty, stays.
TEST_F(KillerTest, TheFoldersThatFilesEmptiedGoUpToTheFirstThatStays) {
    imagefiles::MakeFolder("C:\\Was\\Empty");
    imagefiles::MakeFolder("C:\\Two\\Empty");
    imagefiles::Put("C:\\Keep\\other.txt", "x");
    imagefiles::MakeFolder("C:\\Listed\\Dir");
    const struct Case {
        std::string file;  // the component's file item, put there unless empty
        bool there;
        Texts gone, kept;
    } cases[] = {
        {"C:\\Vendor\\Suite\\Tool\\a.dll", true, {"C:\\Vendor"}, {}},
        {"\\\\127.0.0.1\\C$\\Share\\Suite\\b.dll", true, {"C:\\Share"}, {}},
        {"C:\\Program Files\\Acme\\Tool\\a.dll", true, {"C:\\Program Files\\Acme"}, {"C:\\Program Files"}},
        {"C:\\Keep\\Tool\\a.dll", true, {"C:\\Keep\\Tool"}, {"C:\\Keep\\other.txt"}},
        {"C:\\WINDOWS\\system32\\acme.dll", true, {"C:\\WINDOWS\\system32\\acme.dll"}, {"C:\\WINDOWS\\system32"}},
        {"C:\\WINDOWS\\AcmeData\\acme.dat", true, {"C:\\WINDOWS\\AcmeData"}, {"C:\\WINDOWS"}},
        {"C:\\root.dll", true, {"C:\\root.dll"}, {}},
        // Not there: the folder was empty before this removal.
        {"C:\\Was\\Empty\\gone.dll", false, {}, {"C:\\Was\\Empty"}},
        // The file's folder holds an empty folder that was there before.
        {"C:\\Two\\c.dll", true, {"C:\\Two\\c.dll"}, {"C:\\Two\\Empty"}},
        // Another component lists the folder above.
        {"C:\\Listed\\Dir\\Sub\\d.dll", true, {"C:\\Listed\\Dir\\Sub"}, {"C:\\Listed\\Dir"}},
    };
    Add(UninstallLog::ItemFolder, "DRIVER", "C:\\Listed\\Dir");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Through this computer's share the file lies on drive C.
        if (c.there) imagefiles::Put(c.file[0] == '\\' ? "C:" + c.file.substr(c.file.find('$') + 1) : c.file, "x");
        Add(UninstallLog::ItemFile, "TOOL", c.file);
        Killer(&record, "TOOL", nullptr).RemoveAll();
        for (const std::string& path : c.gone) EXPECT_FALSE(imagefiles::Exists(path)) << path;
        for (const std::string& path : c.kept) EXPECT_TRUE(imagefiles::Exists(path)) << path;
    }
}

// Files of the user whose names look like temporaries of a listed file
// ("x.~new", "x.~1.tmp", "x.~2.tmp"), beside a file of the component alone
// and beside one that another component lists too, are the user's: the
// removal takes the files (the shared one with its last component) and
// leaves them, with the folders that hold them. What a stopped write of the
// product left there goes by the name its run announced (the fold of the
// record's journal), never by its form.
TEST_F(KillerTest, AUsersFilesThatLookLikeTemporariesStayBesideWhatGoes) {
    const std::vector<std::string> files = {"C:\\Vendor\\Suite\\a.dll", "C:\\Shared\\s.dll"};
    const std::vector<std::string> suffixes = {".~new", ".~1.tmp", ".~2.tmp", ".~NEW", ".~3.TMP"};
    for (const std::string& file : files) {
        imagefiles::Put(file, "product");
        for (const std::string& suffix : suffixes) imagefiles::Put(file + suffix, "mine");
    }
    Add(UninstallLog::ItemFile, "TOOL", files[0]);
    Add(UninstallLog::ItemFile, "TOOL", files[1]);
    Add(UninstallLog::ItemFile, "DRIVER", files[1]);
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_FALSE(imagefiles::Exists(files[0]));
    EXPECT_TRUE(imagefiles::Exists(files[1]));
    Killer(&record, "DRIVER", nullptr).RemoveAll();
    EXPECT_FALSE(imagefiles::Exists(files[1]));
    for (const std::string& file : files)
        for (const std::string& suffix : suffixes) EXPECT_EQ(imagefiles::Get(file + suffix), "mine") << file + suffix;
}

// A file in use that this removal leaves to the restart keeps the deletion
// it scheduled in the list of renames at restart, and the folder that waits
// for it too; the pairs that named the file before this removal go.
TEST_F(KillerTest, TheRestartListKeepsWhatThisRemovalScheduled) {
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const auto list = testutil::MultiString;
    imagefiles::Put("C:\\Acme\\Bin\\Uninstall.exe", "u");
    imagefiles::Put("C:\\Other\\a.tmp", "a");
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
                                      list({"\\??\\C:\\Acme\\Bin\\Uninstall.new", "!\\??\\C:\\Acme\\Bin\\Uninstall.exe",
                                            "\\??\\C:\\Other\\a.tmp", "!\\??\\C:\\Other\\a.dll"})));
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\Bin\\Uninstall.exe");
    Add(UninstallLog::ItemRegValue, "TOOL", std::string("HKLM,") + kSession + ",PendingFileRenameOperations");
    HANDLE running = CreateFileA("C:\\Acme\\Bin\\Uninstall.exe", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    Killer killer(&record, "TOOL", nullptr);
    killer.RemoveAll();
    CloseHandle(running);
    EXPECT_TRUE(killer.Stayed().empty());
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").bytes,
              list({"\\??\\C:\\Other\\a.tmp", "!\\??\\C:\\Other\\a.dll", "\\??\\C:\\Acme\\Bin\\Uninstall.exe", "",
                    "\\??\\C:\\Acme\\Bin\\", "", "\\??\\C:\\Acme\\", ""}));
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme"));
}

// The last pass of an uninstaller: what goes now goes first; then what
// cannot go before the restart (the running program, its product file, the
// folders that hold them, and the record that lists them) is entered for
// the restart in one write, the last change of the pass, so that a run
// stopped anywhere leaves either none of it or all of it to the restart.
// When that write fails, what is still there stays listed and nothing waits.
class KillerLastPass : public KillerTest {
protected:
    void SetUp() override {
        KillerTest::SetUp();
        imagefiles::Put("C:\\Acme\\Bin\\Uninstall.exe", "u");
        imagefiles::Put("C:\\Acme\\Bin\\Gui.dll", "g");
        imagefiles::Put("C:\\Acme\\Config\\product.ini", "p");
        imagefiles::Put("C:\\Acme\\Config\\texts.nls", "t");
        imagefiles::Put(kRecord, "r");
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme\\Arp", "Name", "x"));
        for (const char* file : {"C:\\Acme\\Bin\\Uninstall.exe", "C:\\Acme\\Config\\product.ini",
                                 "C:\\Acme\\Bin\\Gui.dll", "C:\\Acme\\Config\\texts.nls"})
            Add(UninstallLog::ItemFile, "TOOL", file);
        Add(UninstallLog::ItemFolder, "TOOL", "C:\\Acme\\Bin\\");
        Add(UninstallLog::ItemFolder, "TOOL", "C:\\Acme\\Config\\");
        Add(UninstallLog::ItemRegValue, "TOOL", "HKLM,Software\\Acme\\Arp,Name");
        ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", "C:\\Acme"));
        // The running program: its deletion is refused until it ends.
        running = CreateFileA("C:\\Acme\\Bin\\Uninstall.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
        ASSERT_NE(running, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (running != INVALID_HANDLE_VALUE) CloseHandle(running);
        KillerTest::TearDown();
    }
    void Prepare(Killer& killer) {
        killer.SetLast([](int, const CStdString&) { return true; });
        killer.SetAtRestart([](int, const CStdString& item) { return item.Find("product.ini") >= 0; });
        killer.RemoveAll();
    }
    static constexpr const char* kRecord = "C:\\WINDOWS\\system32\\Record.ulf";
    HANDLE running = INVALID_HANDLE_VALUE;
};

TEST_F(KillerLastPass, WhatWaitsForTheRestartIsEnteredInOneWriteAtTheEnd) {
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    Killer killer(&record, "TOOL", nullptr);
    Prepare(killer);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_->root()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        killer.RemoveLast({kRecord});
    }
    EXPECT_TRUE(killer.Stayed().empty());
    const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(image_->root());
    ASSERT_FALSE(changes.empty());
    size_t listWrites = 0;
    for (const winshim::testing::ImageChange& change : changes)
        if (change.what.find("PendingFileRenameOperations") != std::string::npos) ++listWrites;
    EXPECT_EQ(listWrites, 1u);
    EXPECT_NE(changes.back().what.find("PendingFileRenameOperations"), std::string::npos) << changes.back().what;
    // The Add/Remove Programs entry went first.
    EXPECT_EQ(changes.front().kind, "registry");
    EXPECT_NE(changes.front().what.find("Arp"), std::string::npos) << changes.front().what;
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\Bin\\Gui.dll"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\Config\\texts.nls"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\Config\\product.ini"));
    const auto entered = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").bytes;
    EXPECT_EQ(entered,
              testutil::MultiString({"\\??\\C:\\Acme\\Bin\\Uninstall.exe", "", "\\??\\C:\\Acme\\Config\\product.ini", "",
                                     "\\??\\C:\\Acme\\Bin\\", "", "\\??\\C:\\Acme\\Config\\", "", "\\??\\C:\\Acme\\", "",
                                     "\\??\\C:\\WINDOWS\\system32\\Record.ulf", ""}));

    // Done again before the restart, the pass enters nothing a second time.
    Killer again(&record, "TOOL", nullptr);
    Prepare(again);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_->root()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        again.RemoveLast({kRecord});
    }
    EXPECT_TRUE(again.Stayed().empty());
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(image_->root()))
        EXPECT_EQ(change.what.find("PendingFileRenameOperations"), std::string::npos);
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").bytes, entered);

    CloseHandle(running);
    running = INVALID_HANDLE_VALUE;
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme"));
    EXPECT_FALSE(imagefiles::Exists(kRecord));
}

TEST_F(KillerLastPass, WhenTheOneWriteFailsWhatIsThereStaysListed) {
    Killer killer(&record, "TOOL", nullptr);
    Prepare(killer);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_->root()));
    {
        // The entry's value and its emptied keys (changes 1 to 3) go; the
        // next registry write, the list of renames, fails.
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "regfailonce:4");
        killer.RemoveLast({kRecord});
    }
    const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(image_->root());
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().outcome, "fail");
    EXPECT_NE(changes.back().what.find("PendingFileRenameOperations"), std::string::npos) << changes.back().what;
    EXPECT_EQ(killer.Stayed(), (std::vector<CStdString>{"C:\\Acme\\Bin\\Uninstall.exe", "C:\\Acme\\Config\\product.ini",
                                                        "C:\\Acme\\Bin\\", "C:\\Acme\\Config\\"}));
    for (const char* file : {"C:\\Acme\\Bin\\Uninstall.exe", "C:\\Acme\\Config\\product.ini"})
        EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "TOOL", file)) << file;
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFolder, "TOOL", "C:\\Acme\\Bin\\"));
    EXPECT_FALSE(record.HasItem(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\Bin\\Gui.dll"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\Bin\\Gui.dll"));
    EXPECT_TRUE(imagefiles::Exists(kRecord));
    EXPECT_TRUE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                      "PendingFileRenameOperations")
                    .bytes.empty());
}

// An Add/Remove Programs entry that stays (one write of it failed) still
// starts the program, with its windows too: nothing of the pass goes, all
// stays listed for a run again, and nothing waits for the restart.
TEST_F(KillerLastPass, AnEntryThatStaysKeepsTheProgramWhole) {
    Killer killer(&record, "TOOL", nullptr);
    Prepare(killer);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_->root()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:1");
        killer.RemoveLast({kRecord});
    }
    EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{"HKLM,Software\\Acme\\Arp,Name"});
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegValue, "TOOL", "HKLM,Software\\Acme\\Arp,Name"));
    for (const char* file : {"C:\\Acme\\Bin\\Uninstall.exe", "C:\\Acme\\Config\\product.ini", "C:\\Acme\\Bin\\Gui.dll",
                             "C:\\Acme\\Config\\texts.nls"}) {
        EXPECT_TRUE(imagefiles::Exists(file)) << file;
        EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "TOOL", file)) << file;
    }
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFolder, "TOOL", "C:\\Acme\\Bin\\"));
    EXPECT_TRUE(imagefiles::Exists(kRecord));
    EXPECT_TRUE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                      "PendingFileRenameOperations")
                    .bytes.empty());
}

// Record items that name what is Windows' own leave it in place, in any
// spelling; the package's own keys, values and files beside it go.
TEST_F(KillerTest, WindowsOwnKeysStayAndThePackagesGo) {
    Registry registry;
    struct Case {
        const char* item;
        const char* root;  // where to look, and the key
        const char* key;
        bool windows;
    } cases[] = {
        {"HKLM,SOFTWARE\\Microsoft", "HKLM", "SOFTWARE\\Microsoft", true},
        {"HKLM,software\\microsoft\\windows", "HKLM", "SOFTWARE\\Microsoft\\Windows", true},
        {"HKLM,SYSTEM\\CurrentControlSet", "HKLM", "SYSTEM\\CurrentControlSet", true},
        {"HKLM,SYSTEM\\CurrentControlSet\\Services\\Spooler", "HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler",
         true},
        {"HKLM,SYSTEM\\CurrentControlSet\\Control\\Print\\", "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print", true},
        {"HKCU,Software\\Microsoft", "HKCU", "Software\\Microsoft", true},
        {"HKCR,txtfile\\shell", "HKCR", "txtfile\\shell", true},
        {"HKLM,SOFTWARE\\Classes\\txtfile", "HKCR", "txtfile", true},
        {"HKLM,SOFTWARE\\Acme\\Tool", "HKLM", "SOFTWARE\\Acme\\Tool", false},
        {"HKLM,SYSTEM\\CurrentControlSet\\Services\\AcmeSvc", "HKLM", "SYSTEM\\CurrentControlSet\\Services\\AcmeSvc",
         false},
        {"HKCU,Software\\Acme", "HKCU", "Software\\Acme", false},
        {"HKCR,Acme.Document\\shell", "HKLM", "SOFTWARE\\Classes\\Acme.Document\\shell", false},
    };
    for (const Case& c : cases) {
        if (!c.windows) {
            ASSERT_TRUE(registry.CreateKey(c.root, (std::string(c.key) + "\\Sub").c_str(), true));
        }
        Add(UninstallLog::ItemRegKey, "DRIVER", c.item);
    }
    Killer(&record, "DRIVER", &progress).RemoveAll();
    for (const Case& c : cases) EXPECT_EQ(registry.KeyExists(c.root, c.key), c.windows) << c.item;
    // What the package's keys emptied goes up to Windows' own, which stays.
    EXPECT_FALSE(registry.KeyExists("HKLM", "SOFTWARE\\Acme"));
    EXPECT_FALSE(registry.KeyExists("HKCR", "Acme.Document"));
    EXPECT_TRUE(registry.KeyExists("HKCU", "Software"));
    EXPECT_TRUE(registry.KeyExists("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\LPT1:"));
}

TEST_F(KillerTest, WindowsOwnValuesStayAndThePackagesGo) {
    const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    Registry registry;
    RegistryValue text;
    text.kind = RegistryValue::Text;
    text.text = "C:\\Acme\\tray.exe";
    ASSERT_TRUE(registry.WriteValue("HKLM", kRun, "AcmeTray", text));
    ASSERT_TRUE(registry.WriteValue("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                                    "ACME_HOME", text));
    struct Case {
        const char* item;
        const char* key;
        const char* value;
        bool windows;
    } cases[] = {
        {"HKLM,SYSTEM\\CurrentControlSet\\Services\\Spooler,ImagePath", "SYSTEM\\CurrentControlSet\\Services\\Spooler",
         "ImagePath", true},
        {"HKLM,SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment,Path",
         "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path", true},
        {"HKLM,SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts,Tahoma (TrueType)",
         "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Tahoma (TrueType)", true},
        {"HKLM,SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run,AcmeTray", kRun, "AcmeTray", false},
        {"HKLM,SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment,ACME_HOME",
         "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "ACME_HOME", false},
    };
    for (const Case& c : cases) Add(UninstallLog::ItemRegValue, "DRIVER", c.item);
    Killer(&record, "DRIVER", &progress).RemoveAll();
    for (const Case& c : cases) {
        RegistryValue read;
        EXPECT_EQ(registry.ReadValue("HKLM", c.key, c.value, read), c.windows) << c.item;
    }
    // The package's value emptied Run, which is Windows' and stays.
    EXPECT_TRUE(registry.KeyExists("HKLM", kRun));
    EXPECT_TRUE(registry.isKeyEmpty("HKLM", kRun));
}

// The renames at restart are a list that every program adds to: a record
// item naming it takes the component's own entries and leaves the others.
TEST_F(KillerTest, PendingRenamesLoseOnlyTheComponentsEntries) {
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    imagefiles::Put("C:\\Acme\\new.dll", "x");
    // Source and target pairs; an empty target deletes the source.
    const auto list = testutil::MultiString;
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
                                      list({"\\??\\C:\\Other\\a.tmp", "!\\??\\C:\\Other\\a.dll",
                                            "\\??\\C:\\Acme\\new.dll", "", "\\??\\C:\\Acme\\x.tmp",
                                            "!\\??\\c:\\acme\\NEW.DLL", "\\??\\C:\\Other\\gone.tmp", ""})));
    Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\new.dll");
    Add(UninstallLog::ItemRegValue, "DRIVER", std::string("HKLM,") + kSession + ",PendingFileRenameOperations");
    Killer(&record, "DRIVER", &progress).RemoveAll();
    const testutil::RawValue left = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations");
    ASSERT_TRUE(left.found);
    EXPECT_EQ(left.type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(left.bytes, list({"\\??\\C:\\Other\\a.tmp", "!\\??\\C:\\Other\\a.dll",
                                "\\??\\C:\\Other\\gone.tmp", ""}));
    EXPECT_TRUE(Registry().KeyExists("HKLM", kSession));
    // When only the component's entries were there, the list goes with them.
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
                                      list({"\\??\\C:\\Acme\\new.dll", ""})));
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\new.dll");
    Add(UninstallLog::ItemRegValue, "TOOL", std::string("HKLM,") + kSession + ",PendingFileRenameOperations");
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").found);

    // A list that cannot be written keeps the component's entries, and its
    // item stays listed for the next run.
    const std::string entries = list({"\\??\\C:\\Acme\\new.dll", ""});
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
                                      entries));
    const std::string item = std::string("HKLM,") + kSession + ",PendingFileRenameOperations";
    Add(UninstallLog::ItemFile, "TOOL", "C:\\Acme\\new.dll");
    Add(UninstallLog::ItemRegValue, "TOOL", item);
    std::vector<CStdString> stayed;
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        stayed = killer.Stayed();
    }
    EXPECT_EQ(stayed, std::vector<CStdString>{item});
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegValue, "TOOL", item));
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").bytes, entries);
}

// A list of renames at restart whose key cannot be read, when the removal
// begins or all along, may hold the component's entries: none of them is
// taken for certain, so its item stays listed, the run names it and the list
// is left as it is; a run again, the key read, ends with it.
TEST_F(KillerTest, PendingRenamesThatCannotBeReadStayListed) {
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const std::string item = std::string("HKLM,") + kSession + ",PendingFileRenameOperations";
    const std::string entries =
        testutil::MultiString({"\\??\\C:\\Other\\a.tmp", "", "\\??\\C:\\Acme\\new.dll", ""});
    for (const bool once : {true, false}) {
        SCOPED_TRACE(once ? "once" : "always");
        imagefiles::Put("C:\\Acme\\new.dll", "x");
        ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
                                          entries));
        Add(UninstallLog::ItemFile, "DRIVER", "C:\\Acme\\new.dll");
        Add(UninstallLog::ItemRegValue, "DRIVER", item);
        std::vector<CStdString> stayed;
        {
            winshim::testing::ScopedFailingRegistryReads failing((std::string("HKLM\\") + kSession).c_str(), 0,
                                                                 once);
            ASSERT_TRUE(failing.armed());
            Killer killer(&record, "DRIVER", &progress);
            killer.RemoveAll();
            stayed = killer.Stayed();
        }
        EXPECT_EQ(stayed, std::vector<CStdString>{item});
        EXPECT_TRUE(record.HasItem(UninstallLog::ItemRegValue, "DRIVER", item));
        EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").bytes, entries);

        Killer again(&record, "DRIVER", &progress);
        again.RemoveAll();
        EXPECT_TRUE(again.Stayed().empty());
        EXPECT_FALSE(record.HasItem(UninstallLog::ItemRegValue, "DRIVER", item));
    }
}

TEST_F(KillerTest, WindowsOwnFilesStayAndThePackagesGo) {
    imagefiles::Put("C:\\WINDOWS\\system32\\acme.dll", "x");
    imagefiles::Put("C:\\WINDOWS\\Fonts\\acmesans.ttf", "x");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    const struct {
        const char* item;
        const char* path;
        bool windows;
    } cases[] = {
        {"C:\\WINDOWS\\system32\\expand.exe", "C:\\WINDOWS\\system32\\expand.exe", true},
        {"c:\\windows\\inf\\NTPRINT.INF", "C:\\WINDOWS\\inf\\ntprint.inf", true},
        {"C:\\WINDOWS\\inf\\..\\inf\\drvindex.inf", "C:\\WINDOWS\\inf\\drvindex.inf", true},
        {"\\\\PRINTHOST\\ADMIN$\\Fonts\\tahoma.ttf", "C:\\WINDOWS\\Fonts\\tahoma.ttf", true},
        {"C:\\WINDOWS\\Fonts\\marlett.ttf", "C:\\WINDOWS\\Fonts\\marlett.ttf", true},
        {"C:\\Program Files\\Acme\\sys\\msiexec.exe", "C:\\WINDOWS\\system32\\msiexec.exe", true},
        {"C:\\WINDOWS\\system32\\acme.dll", "C:\\WINDOWS\\system32\\acme.dll", false},
        {"C:\\WINDOWS\\Fonts\\acmesans.ttf", "C:\\WINDOWS\\Fonts\\acmesans.ttf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Add(UninstallLog::ItemFile, "TOOL", c.item);
        imagefiles::LogCapture log;
        Killer(&record, "TOOL", nullptr).removeLoggedFiles();
        EXPECT_EQ(imagefiles::Exists(c.path), c.windows);
        if (c.windows) {
            EXPECT_EQ(log.Lines(), (Texts{"Killer: not removing " + std::string(c.item) + " of TOOL:",
                                          "\ta file of Windows"}));
        }
    }
}

// A record folder item that names a file of Windows is refused as the file
// it is: it stays, no restart is asked and nothing waits for one.
TEST_F(KillerTest, AFileOfWindowsNamedAsAFolderItemStays) {
    RebootRequired = false;
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const char* item : {"C:\\WINDOWS\\system32\\expand.exe\\", "c:\\windows\\fonts\\TAHOMA.TTF\\",
                             "\\\\PRINTHOST\\ADMIN$\\inf\\ntprint.inf\\"}) {
        SCOPED_TRACE(item);
        Add(UninstallLog::ItemFolder, "TOOL", item);
        imagefiles::LogCapture log;
        Killer(&record, "TOOL", nullptr).removeLoggedFiles();
        EXPECT_EQ(log.Lines(), (Texts{"Killer: not removing " + std::string(item) + " of TOOL:", "\ta file of Windows"}));
    }
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Texts{});
    EXPECT_FALSE(RebootRequired);
}

// A settings file and a text file that the lines of two components made in
// folders of their own (LinesFile.h): each removal takes out its own lines
// and keeps the other's, whichever goes first; the last takes the files
// and the folders made for them, up to the folder that was there.
TEST_F(KillerTest, ALinesFileKeepsTheOtherComponentsLinesAndGoesWithTheLast) {
    const std::string ini = "C:\\Common\\Kappa\\Settings\\kappa.ini";
    const std::string text = "C:\\Common\\Kappa\\Settings\\products.txt";
    const struct {
        const char* component;
        const char* key;
    } owners[] = {{"DRIVER", "Print"}, {"TOOL", "Scan"}};
    for (bool driverFirst : {true, false}) {
        SCOPED_TRACE(driverFirst ? "DRIVER first" : "TOOL first");
        imagefiles::Put("C:\\Common\\other.txt", "x");
        imagefiles::Put(ini, "[Products]\r\nPrint=1\r\nScan=1\r\n\r\n");
        // The text lines went with each component's own DELETE, one by one.
        imagefiles::Put(text, "\r\nPrint\r\nScan");
        for (const auto& owner : owners) {
            Add(UninstallLog::ItemIniLinesFile, owner.component, ini);
            Add(UninstallLog::ItemLinesFile, owner.component, text);
            Add(UninstallLog::ItemMadeFolder, owner.component, "C:\\Common\\Kappa");
            Add(UninstallLog::ItemMadeFolder, owner.component, "C:\\Common\\Kappa\\Settings");
            Add(UninstallLog::ItemIniKey, owner.component, ini + "|Products|" + owner.key);
        }
        const auto& first = owners[driverFirst ? 0 : 1];
        const auto& second = owners[driverFirst ? 1 : 0];
        imagefiles::Put(text, std::string("\r\n") + second.key + "\r\n");
        Killer killer(&record, first.component, nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        EXPECT_EQ(imagefiles::Get(ini), std::string("[Products]\r\n") + second.key + "=1\r\n\r\n");
        EXPECT_EQ(imagefiles::Get(text), std::string("\r\n") + second.key + "\r\n");

        imagefiles::Put(text, "\r\n");
        Killer last(&record, second.component, nullptr);
        last.RemoveAll();
        EXPECT_TRUE(last.Stayed().empty());
        EXPECT_FALSE(imagefiles::Exists("C:\\Common\\Kappa"));
        EXPECT_TRUE(imagefiles::Exists("C:\\Common"));
        for (int type : {UninstallLog::ItemLinesFile, UninstallLog::ItemIniLinesFile, UninstallLog::ItemMadeFolder,
                         UninstallLog::ItemIniKey, UninstallLog::ItemIniValue})
            for (const auto& owner : owners) {
                CStdStringList left;
                record.GetItems(type, owner.component, left);
                EXPECT_TRUE(left.empty()) << owner.component << " " << type;
            }
    }
}

// A lines file goes only when nothing but blank lines (in an INI file, also
// empty sections) is left once the component's lines are out: what the
// user or a component that does not list it as a lines file wrote keeps it
// whole, but for the component's lines. A line that another component
// lists too stays in it.
TEST_F(KillerTest, ALinesFileThatHoldsAnythingElseStays) {
    const std::string file = "C:\\Vendor\\settings.ini";
    const struct {
        const char* name;
        int type;
        std::string before;
        std::vector<std::string> keys;       // TOOL's, after the file's name
        std::vector<std::string> values;     // TOOL's values of lists
        std::vector<std::string> otherKeys;  // DRIVER's, which does not list the file
        std::string after;                   // empty: gone
    } cases[] = {
        {"its key alone", UninstallLog::ItemIniLinesFile, "[P]\r\nA=1\r\n", {"|P|A"}, {}, {}, ""},
        {"its keys, two sections", UninstallLog::ItemIniLinesFile, "[P]\r\nA=1\r\n\r\n[Q]\r\nB=2\r\n",
         {"|P|A", "|Q|B"}, {}, {}, ""},
        {"its value of a list", UninstallLog::ItemIniLinesFile, "[P]\r\nL=Tool\r\n", {}, {"|P|L|,tool"}, {}, ""},
        {"a user's key", UninstallLog::ItemIniLinesFile, "[P]\r\nA=1\r\nMine=2\r\n", {"|P|A"}, {}, {},
         "[P]\r\nMine=2\r\n"},
        {"a user's value in the list", UninstallLog::ItemIniLinesFile, "[P]\r\nL=mine,Tool\r\n", {}, {"|P|L|,Tool"},
         {}, "[P]\r\nL=mine\r\n"},
        {"a user's comment", UninstallLog::ItemIniLinesFile, "; mine\r\n[P]\r\nA=1\r\n", {"|P|A"}, {}, {},
         "; mine\r\n[P]\r\n"},
        {"a key that another component lists too", UninstallLog::ItemIniLinesFile, "[P]\r\nA=1\r\n", {"|P|A"}, {},
         {"|P|A"}, "[P]\r\nA=1\r\n"},
        {"a text file of blank lines", UninstallLog::ItemLinesFile, "\r\n \r\n", {}, {}, {}, ""},
        {"a text file with a user's line", UninstallLog::ItemLinesFile, "\r\nmine\r\n", {}, {}, {}, "\r\nmine\r\n"},
        {"a text file with a bracketed line", UninstallLog::ItemLinesFile, "\r\n[P]\r\n", {}, {}, {},
         "\r\n[P]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::Put(file, c.before);
        Add(c.type, "TOOL", file);
        Add(UninstallLog::ItemMadeFolder, "TOOL", "C:\\Vendor");
        for (const std::string& key : c.keys) Add(UninstallLog::ItemIniKey, "TOOL", file + key);
        for (const std::string& value : c.values) Add(UninstallLog::ItemIniValue, "TOOL", file + value);
        for (const std::string& key : c.otherKeys) Add(UninstallLog::ItemIniKey, "DRIVER", file + key);
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        EXPECT_EQ(imagefiles::Exists(file), !c.after.empty());
        EXPECT_EQ(imagefiles::Get(file), c.after);
        EXPECT_EQ(imagefiles::Exists("C:\\Vendor"), !c.after.empty());
        imagefiles::RemoveBehindWindows("C:\\Vendor");
        for (const std::string& key : c.otherKeys) record.RemoveItem(UninstallLog::ItemIniKey, "DRIVER", file + key);
    }
}

// A lines file that nothing but its header (or blank lines) is left in
// stays while another component lists it, however empty, and goes with the
// last.
TEST_F(KillerTest, AnEmptiedLinesFileStaysWhileAnotherComponentListsIt) {
    const struct {
        const char* name;
        int type;
        std::string file, before, after;
        int lineType;
        std::string line;
    } cases[] = {
        {"INI", UninstallLog::ItemIniLinesFile, "C:\\Vendor\\v.ini", "[Products]\r\nPrint=1\r\n", "[Products]\r\n",
         UninstallLog::ItemIniKey, "|Products|Print"},
        {"text", UninstallLog::ItemLinesFile, "C:\\Vendor\\v.txt", "\r\nKappa Print", "\r\n", UninstallLog::ItemTextLine,
         "|Kappa Print"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::Put(c.file, c.before);
        for (const char* component : {"TOOL", "DRIVER"}) {
            Add(c.type, component, c.file);
            Add(UninstallLog::ItemMadeFolder, component, "C:\\Vendor");
        }
        Add(c.lineType, "TOOL", c.file + c.line);
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        EXPECT_EQ(imagefiles::Get(c.file), c.after);
        Killer last(&record, "DRIVER", nullptr);
        last.RemoveAll();
        EXPECT_TRUE(last.Stayed().empty());
        EXPECT_FALSE(imagefiles::Exists("C:\\Vendor"));
    }
}

// Each text line that a component's APPEND added, listed in the record,
// leaves the file at its removal: one line of exactly its text, the last,
// whether the file is one that lines made (it goes when nothing else is
// left) or one that was there (the user's: it stays, whatever is left);
// one line for each component that lists the text, as each APPEND added
// one. A line that is not there (the package's DELETE took it) or a file
// that is gone is done; Windows' own file is never changed.
TEST_F(KillerTest, EachListedTextLineLeavesItsFileOnce) {
    const std::string file = "C:\\Data\\products.txt";
    const std::string windows = "C:\\WINDOWS\\inf\\ntprint.inf";
    const struct {
        const char* name;
        const char* before;  // null: no file
        bool linesFile;      // TOOL lists it as a lines file
        std::vector<std::string> tool, driver;  // the text lines each lists
        const char* afterTool;  // null: gone
        const char* afterDriver;
    } cases[] = {
        {"the user's file", "mine\r\n\r\nKappa Print", false, {"Kappa Print"}, {}, "mine\r\n\r\n", "mine\r\n\r\n"},
        // The line break before it is its APPEND's too: the file as before.
        {"the user's file, the line's break too", "mine\r\nKappa Print", false, {"%0AKappa Print"}, {}, "mine",
         "mine"},
        {"the user's identical line stays", "Kappa Print\r\nmine\r\nKappa Print", false, {"Kappa Print"}, {},
         "Kappa Print\r\nmine\r\n", "Kappa Print\r\nmine\r\n"},
        {"two lines of one append", "mine\r\na\r\nb", false, {"a", "b"}, {}, "mine\r\n", "mine\r\n"},
        {"taken by the package's own line", "mine\r\n\r\n", false, {"Kappa Print"}, {}, "mine\r\n\r\n",
         "mine\r\n\r\n"},
        {"the file gone", nullptr, false, {"Kappa Print"}, {}, nullptr, nullptr},
        {"another component's same line", "mine\r\nKappa\r\nKappa", false, {"Kappa"}, {"Kappa"}, "mine\r\nKappa\r\n",
         "mine\r\n"},
        {"a lines file", "\r\nKappa Print", true, {"Kappa Print"}, {}, nullptr, nullptr},
        {"a lines file with the user's line", "\r\nKappa Print\r\nmine", true, {"Kappa Print"}, {}, "\r\nmine",
         "\r\nmine"},
        {"a lines file, another component's line", "\r\nKappa Print\r\nKappa Scan", true, {"Kappa Print"},
         {"Kappa Scan"}, "\r\nKappa Scan", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::MakeFolder("C:\\Data");
        if (c.before) imagefiles::Put(file, c.before);
        // A component whose line went into a lines file lists the file too.
        if (c.linesFile) Add(UninstallLog::ItemLinesFile, "TOOL", file);
        if (c.linesFile && !c.driver.empty()) Add(UninstallLog::ItemLinesFile, "DRIVER", file);
        for (const std::string& line : c.tool) Add(UninstallLog::ItemTextLine, "TOOL", file + "|" + line);
        for (const std::string& line : c.driver) Add(UninstallLog::ItemTextLine, "DRIVER", file + "|" + line);
        for (const char* component : {"TOOL", "DRIVER"}) {
            Killer killer(&record, component, nullptr);
            killer.RemoveAll();
            EXPECT_TRUE(killer.Stayed().empty());
            const char* after = component == std::string("TOOL") ? c.afterTool : c.afterDriver;
            EXPECT_EQ(imagefiles::Exists(file), after != nullptr) << component;
            if (after) {
                EXPECT_EQ(imagefiles::Get(file), after) << component;
            }
            CStdStringList left;
            record.GetItems(UninstallLog::ItemTextLine, component, left);
            EXPECT_TRUE(left.empty());
        }
        // The folder that was there stays, but for a lines file that went.
        EXPECT_TRUE(imagefiles::Exists("C:\\Data") || (c.linesFile && !imagefiles::Exists(file)));
        imagefiles::RemoveBehindWindows("C:\\Data");
    }
    const std::string before = imagefiles::Get(windows);
    ASSERT_FALSE(before.empty());
    const std::string last = before.substr(before.rfind('\n', before.size() - 2) + 1);
    Add(UninstallLog::ItemTextLine, "TOOL",
        LinesFile::ItemOf(LinesFile::TextLine{windows, last.substr(0, last.find_first_of("\r\n"))}));
    imagefiles::LogCapture log;
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_EQ(imagefiles::Get(windows), before);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0], "Killer: not removing " + windows + " of TOOL:");
}

// A text line that cannot be taken out of its file (a read-only file, a
// write that fails at any of the rewrite's writes) stays listed, and so
// does its component, the file as it was; the next run takes it.
TEST_F(KillerTest, ATextLineNotTakenOutStaysListedForTheNextRun) {
    const std::string file = "C:\\Data\\products.txt";
    const std::string item = file + "|Kappa Print";
    const std::string before = "mine\r\n\r\nKappa Print";
    imagefiles::Put(file, before);
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    Add(UninstallLog::ItemTextLine, "TOOL", item);
    {
        imagefiles::LogCapture log;
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{item});
        const Texts lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "LinesFile::Write: could not write " + file + " (it is read-only); it is left as it was."),
                  lines.end());
    }
    EXPECT_EQ(imagefiles::Get(file), before);
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemTextLine, "TOOL", item));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));

    // Each write of the rewrite failing once: the journal's ahead of it (the
    // name of its temporary among them), up to the rename that puts the
    // file in place.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        Killer(&record, "TOOL", nullptr).RemoveAll();
    }
    size_t writes = 0;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        if (change.kind == "rename") writes = static_cast<size_t>(change.number);
    ASSERT_GE(writes, 2u);
    for (size_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE(k);
        imagefiles::Put(file, before);
        Add(UninstallLog::ItemTextLine, "TOOL", item);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("failonce:" + std::to_string(k)).c_str());
            Killer killer(&record, "TOOL", nullptr);
            killer.RemoveAll();
            EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{item});
        }
        EXPECT_EQ(imagefiles::Get(file), before);
        EXPECT_TRUE(record.HasItem(UninstallLog::ItemTextLine, "TOOL", item));
        Killer again(&record, "TOOL", nullptr);
        again.RemoveAll();
        EXPECT_TRUE(again.Stayed().empty());
        EXPECT_EQ(imagefiles::Get(file), "mine\r\n\r\n");
        EXPECT_EQ(imagefiles::FolderNames("C:\\Data"), Texts{"products.txt"});
    }
}

// A removal stopped at each of its changes (killed), then run again from the
// record and journal it left, takes the product's line out once and leaves
// the user's line of the same text: stopped after the rewrite but before the
// record let go of the line, the run again finds the file changed since what
// the removal wrote through to the journal ahead of the rewrite, and takes
// nothing more out of it. So in the user's file and in a file that the
// product's line made, which the user wrote into since.
TEST_F(KillerTest, ATextLineTakenOutBeforeAStopIsNotTakenAgain) {
    const std::string file = "C:\\Data\\products.txt";
    const std::string recordFile = UninstallLog::GetRecordPath().GetFullPath();
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const struct {
        const char* name;
        bool linesFile;  // TOOL lists the file as made by its line
        const char* before;
        const char* after;
    } cases[] = {
        {"the user's file", false, "Kappa Print\r\nmine\r\nKappa Print", "Kappa Print\r\nmine\r\n"},
        {"a lines file", true, "\r\nKappa Print\r\nmine\r\nKappa Print", "\r\nKappa Print\r\nmine\r\n"},
    };
    // The removal as a run makes it: the record opened (its journal folded),
    // the component's items taken, the record saved.
    const auto removal = [] {
        UninstallLog log(2);
        log.SetProductKey("ACME");
        log.Open(false, false);
        Killer killer(&log, "TOOL", nullptr);
        killer.RemoveAll();
        return log.Save() && killer.Stayed().empty();
    };
    const auto listed = [] {
        UninstallLog log(2);
        log.SetProductKey("ACME");
        log.Open(false, false);
        size_t items = 0;
        for (int type : {UninstallLog::ItemTextLine, UninstallLog::ItemLinesFile}) {
            CStdStringList some;
            log.GetItems(type, "TOOL", some);
            items += some.size();
        }
        return items;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallLog installed(2);
        installed.SetProductKey("ACME");
        ASSERT_TRUE(installed.AddComponent("TOOL", "Install", false));
        if (c.linesFile) {
            ASSERT_TRUE(installed.AddItem(UninstallLog::ItemLinesFile, "TOOL", file));
        }
        ASSERT_TRUE(installed.AddItem(UninstallLog::ItemTextLine, "TOOL", file + "|Kappa Print"));
        ASSERT_TRUE(installed.SaveTo(UninstallLog::GetRecordPath()));
        const std::string installedRecord = imagefiles::Get(recordFile);
        size_t stops = 0;
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE("stopped at change " + std::to_string(k));
            imagefiles::Put(file, c.before);
            imagefiles::Put(recordFile, installedRecord);
            DeleteFileA(journal.c_str());
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
                _exit(removal() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool stopped = WIFSIGNALED(status);
            if (stopped) {
                ++stops;
                EXPECT_TRUE(removal());
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            EXPECT_EQ(imagefiles::Get(file), c.after);
            EXPECT_EQ(listed(), 0u);
            EXPECT_EQ(imagefiles::FolderNames("C:\\Data"), Texts{"products.txt"});
            if (!stopped) break;
        }
        // The journal's write ahead of the rewrite, the rewrite, the record's.
        EXPECT_GE(stops, 3u);
    }
}

// A section header that the component's line made goes with its last key
// when nothing else is under it and no component lists a line there or the
// header too; a record that lists no header (an earlier release's) leaves
// it, empty, as before.
TEST_F(KillerTest, AHeaderThatALineMadeGoesWithItsLastKey) {
    const std::string file = "C:\\Vendor\\settings.ini";
    const std::string user = "; the user's\r\n[U]\r\nMine=1\r\n";
    const struct {
        const char* name;
        std::string before;
        bool listsHeader;           // TOOL lists the header of [P]
        const char* otherLists;     // DRIVER lists: "key", "header" or nothing
        std::string after;
    } cases[] = {
        {"its key alone under it", user + "[P]\r\nA=1\r\n", true, "", user},
        {"a user's key under it", user + "[P]\r\nA=1\r\nB=2\r\n", true, "", user + "[P]\r\nB=2\r\n"},
        {"another's line listed in it", user + "[P]\r\nA=1\r\n", true, "key", user + "[P]\r\n"},
        {"another lists the header", user + "[P]\r\nA=1\r\n", true, "header", user + "[P]\r\n"},
        {"an earlier record", user + "[P]\r\nA=1\r\n", false, "", user + "[P]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::Put(file, c.before);
        Add(UninstallLog::ItemIniLinesFile, "TOOL", file);
        Add(UninstallLog::ItemIniKey, "TOOL", file + "|P|A");
        if (c.listsHeader) Add(UninstallLog::ItemIniHeader, "TOOL", file + "|P");
        const std::string other = std::string(c.otherLists) == "key" ? file + "|P|Z" : file + "|P";
        const int otherType = std::string(c.otherLists) == "key" ? UninstallLog::ItemIniKey : UninstallLog::ItemIniHeader;
        if (*c.otherLists) Add(otherType, "DRIVER", other);
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        EXPECT_EQ(imagefiles::Get(file), c.after);
        CStdStringList left;
        record.GetItems(UninstallLog::ItemIniHeader, "TOOL", left);
        EXPECT_TRUE(left.empty());
        if (*c.otherLists) record.RemoveItem(otherType, "DRIVER", other);
    }
}

// The folders made for a lines file go with it also when a run took the
// file and stopped before them: the next run finds the file gone and its
// folders listed. A folder made so that holds something else, or that
// another component lists, stays.
TEST_F(KillerTest, TheFoldersMadeForALinesFileGoAfterARunThatTookTheFile) {
    const struct {
        const char* name;
        std::function<void()> put;
        std::vector<std::string> gone, kept;
    } cases[] = {
        {"both empty", [] {}, {"C:\\Vendor"}, {}},
        {"the inner one taken already", [] { imagefiles::RemoveBehindWindows("C:\\Vendor\\Settings"); }, {"C:\\Vendor"},
         {}},
        {"something else in the outer one", [] { imagefiles::Put("C:\\Vendor\\mine.txt", "x"); },
         {"C:\\Vendor\\Settings"}, {"C:\\Vendor\\mine.txt"}},
        {"the outer one listed by another", [this] { Add(UninstallLog::ItemMadeFolder, "DRIVER", "C:\\Vendor"); },
         {"C:\\Vendor\\Settings"}, {"C:\\Vendor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::MakeFolder("C:\\Vendor\\Settings");
        Add(UninstallLog::ItemIniLinesFile, "TOOL", "C:\\Vendor\\Settings\\v.ini");
        Add(UninstallLog::ItemIniKey, "TOOL", "C:\\Vendor\\Settings\\v.ini|P|A");
        Add(UninstallLog::ItemMadeFolder, "TOOL", "C:\\Vendor");
        Add(UninstallLog::ItemMadeFolder, "TOOL", "C:\\Vendor\\Settings");
        c.put();
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        for (const std::string& path : c.gone) EXPECT_FALSE(imagefiles::Exists(path)) << path;
        for (const std::string& path : c.kept) EXPECT_TRUE(imagefiles::Exists(path)) << path;
        imagefiles::RemoveBehindWindows("C:\\Vendor");
        record.RemoveItem(UninstallLog::ItemMadeFolder, "DRIVER", "C:\\Vendor");
    }
}

// A lines file whose rest could not be written back stays listed with the
// component's lines, so that the next run takes them out; Windows' own
// file is never changed, whatever a record lists.
TEST_F(KillerTest, ALinesFileNotWrittenStaysListedAndWindowsOwnIsNotChanged) {
    const std::string file = "C:\\Vendor\\v.ini";
    imagefiles::Put(file, "[P]\r\nA=1\r\nMine=1\r\n");
    Add(UninstallLog::ItemIniLinesFile, "TOOL", file);
    Add(UninstallLog::ItemIniKey, "TOOL", file + "|P|A");
    std::vector<CStdString> stayed;
    {
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "full:1");
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        stayed = killer.Stayed();
    }
    EXPECT_EQ(stayed, (std::vector<CStdString>{file, file + "|P|A"}));
    EXPECT_EQ(imagefiles::Get(file), "[P]\r\nA=1\r\nMine=1\r\n");
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemIniLinesFile, "TOOL", file));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemIniKey, "TOOL", file + "|P|A"));
    Killer again(&record, "TOOL", nullptr);
    again.RemoveAll();
    EXPECT_TRUE(again.Stayed().empty());
    EXPECT_EQ(imagefiles::Get(file), "[P]\r\nMine=1\r\n");

    const std::string windows = "C:\\WINDOWS\\inf\\ntprint.inf";
    const std::string before = imagefiles::Get(windows);
    ASSERT_FALSE(before.empty());
    Add(UninstallLog::ItemIniLinesFile, "TOOL", windows);
    Add(UninstallLog::ItemIniKey, "TOOL", windows + "|Version|Signature");
    imagefiles::LogCapture log;
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_EQ(imagefiles::Get(windows), before);
    EXPECT_EQ(log.Lines()[0], "Killer: not removing " + windows + " of TOOL:");
}

// A file beside a lines file under a name of its temporaries' form ("v.ini.~1.tmp")
// may be the user's: the removal of the file's lines, and of the file, leaves
// it (what a stopped write of the product left there goes by the name its
// run announced), and a writer at work keeps its temporary; the removal's own
// rewrite takes a name that is free.
TEST_F(KillerTest, WhatLooksLikeALinesFilesTemporaryStays) {
    const std::string file = "C:\\Vendor\\Settings\\v.ini";
    const std::string mine = file + ".~1.tmp";
    const auto list = [&](const char* component) {
        Add(UninstallLog::ItemIniLinesFile, component, file);
        Add(UninstallLog::ItemIniKey, component, file + "|P|A");
        Add(UninstallLog::ItemMadeFolder, component, "C:\\Vendor");
        Add(UninstallLog::ItemMadeFolder, component, "C:\\Vendor\\Settings");
    };
    const struct {
        const char* name;
        const char* before;  // null: no file
        bool held;           // a writer of the file at work meanwhile
        const char* after;   // null: gone
    } cases[] = {
        {"no file", nullptr, false, nullptr},
        {"only the component's line", "[P]\r\nA=1\r\n", false, nullptr},
        {"a user's key, the component's line never written", "[P]\r\nMine=1\r\n", false, "[P]\r\nMine=1\r\n"},
        {"a user's key and the component's line", "[P]\r\nA=1\r\nMine=1\r\n", false, "[P]\r\nMine=1\r\n"},
        {"a user's key, a writer at work", "[P]\r\nA=1\r\nMine=1\r\n", true, "[P]\r\nMine=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::MakeFolder("C:\\Vendor\\Settings");
        if (c.before) imagefiles::Put(file, c.before);
        imagefiles::Put(mine, "[Mine]\r\n");
        FileReplacement writer(file);
        if (c.held) {
            ASSERT_TRUE(writer.Begin());
            EXPECT_EQ(writer.Temporary(), file + ".~2.tmp");
        }
        list("TOOL");
        Killer killer(&record, "TOOL", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        EXPECT_EQ(imagefiles::Get(mine), "[Mine]\r\n");
        if (c.held) {
            EXPECT_TRUE(imagefiles::Exists(writer.Temporary()));
        }
        EXPECT_EQ(imagefiles::Exists(file), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(imagefiles::Get(file), c.after);
        }
        writer.Abandon();
        const Texts left = c.after ? Texts{"v.ini", "v.ini.~1.tmp"} : Texts{"v.ini.~1.tmp"};
        EXPECT_EQ(imagefiles::FolderNames("C:\\Vendor\\Settings"), left);
        imagefiles::RemoveBehindWindows("C:\\Vendor");
    }
}

// A copy of a driver INF in Windows' INF folder that the record lists with
// the INF it is made from goes only when SetupAPI says the copy there is
// made from that INF: under a number that a stopped install listed and
// another vendor's install then took, the other's copy and its companion
// stay, listed no more, with a log line. A copy that the record says
// nothing of (an earlier release's record) goes as before, and so do a
// companion whose copy went and a copy whose companion never came; one that
// SetupAPI cannot tell of stays listed.
TEST_F(KillerTest, AListedInfCopyGoesOnlyWhenItIsMadeFromTheProductsInf) {
    const std::string inf = "C:\\WINDOWS\\inf\\";
    imagefiles::Put("C:\\drv\\qx.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; qx\r\n");
    imagefiles::Put("C:\\vendor\\other.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; other\r\n");
    imagefiles::Put("C:\\vendor\\old.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; old\r\n");
    for (const char* from : {"C:\\vendor\\other.inf", "C:\\drv\\qx.inf", "C:\\vendor\\old.inf"}) {
        char copied[MAX_PATH] = {};
        ASSERT_TRUE(SetupCopyOEMInfA(from, nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, copied, sizeof copied, nullptr,
                                     nullptr));
    }
    imagefiles::Put(inf + "oem3.PNF", "a companion whose copy went");
    // A call stopped between the copy and its companion.
    imagefiles::Put(inf + "oem4.inf", imagefiles::Get("C:\\drv\\qx.inf"));
    for (int n : {0, 1, 2, 3, 4}) {
        Add(UninstallLog::ItemFile, "TOOL", inf + "oem" + std::to_string(n) + ".inf");
        Add(UninstallLog::ItemFile, "TOOL", "c:\\windows\\inf\\oem" + std::to_string(n) + ".pnf");
    }
    for (const char* key : {"oem0.inf", "oem1.inf", "oem3.inf", "oem4.inf"})
        ASSERT_TRUE(record.SetSpecial("TOOL", key, "QX.INF"));
    // A recorded name whose start names the copy's origin is not that name.
    imagefiles::Put("C:\\vendor\\acme.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; acme\r\n");
    char acme[MAX_PATH] = {};
    ASSERT_TRUE(SetupCopyOEMInfA("C:\\vendor\\acme.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, acme, sizeof acme,
                                 nullptr, nullptr));
    ASSERT_EQ(std::string(acme), inf + "oem5.inf");
    Add(UninstallLog::ItemFile, "TOOL", acme);
    ASSERT_TRUE(record.SetSpecial("TOOL", "oem5.inf", std::string("ACME.INF\0x", 10)));
    ASSERT_EQ(record.GetSpecial("TOOL", "oem5.inf").size(), 10u);
    imagefiles::LogCapture log;
    Killer killer(&record, "TOOL", nullptr);
    killer.RemoveAll();
    EXPECT_TRUE(killer.Stayed().empty());
    EXPECT_TRUE(imagefiles::Exists(inf + "oem0.inf"));
    EXPECT_TRUE(imagefiles::Exists(inf + "oem0.PNF"));
    for (const char* gone : {"oem1.inf", "oem1.PNF", "oem2.inf", "oem2.PNF", "oem3.PNF", "oem4.inf"})
        EXPECT_FALSE(imagefiles::Exists(inf + gone)) << gone;
    EXPECT_TRUE(imagefiles::Exists(inf + "oem5.inf"));
    CStdStringList listed;
    record.GetItems(UninstallLog::ItemFile, "TOOL", listed);
    EXPECT_TRUE(listed.empty());
    const std::vector<std::string> lines = log.Lines();
    const std::string refusal = "Killer: not removing " + inf + "oem0.inf of TOOL:";
    const auto at = std::find(lines.begin(), lines.end(), refusal);
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(at[1], "\tits INF copy is made from other.inf, not from QX.INF: another's copy under the name listed; "
                     "no longer listed");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Killer: not removing c:\\windows\\inf\\oem0.pnf of TOOL:"),
              lines.end());

    // Held by another program as no read may share it: not told, kept.
    imagefiles::Put("C:\\drv\\qx.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; qx 2\r\n");
    char copied[MAX_PATH] = {};
    ASSERT_TRUE(SetupCopyOEMInfA("C:\\drv\\qx.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, copied, sizeof copied,
                                 nullptr, nullptr));
    ASSERT_EQ(std::string(copied), inf + "oem1.inf");
    Add(UninstallLog::ItemFile, "TOOL", inf + "oem1.inf");
    ASSERT_TRUE(record.SetSpecial("TOOL", "oem1.inf", "qx.inf"));
    HANDLE held = CreateFileA(copied, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Killer locked(&record, "TOOL", nullptr);
    locked.RemoveAll();
    CloseHandle(held);
    EXPECT_EQ(locked.Stayed(), (std::vector<CStdString>{inf + "oem1.inf"}));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "TOOL", inf + "oem1.inf"));
    EXPECT_TRUE(imagefiles::Exists(copied));
    Killer again(&record, "TOOL", nullptr);
    again.RemoveAll();
    EXPECT_TRUE(again.Stayed().empty());
    EXPECT_FALSE(imagefiles::Exists(copied));
}

// A file item in the printer-driver folders that an installed printer driver
// lists by the time of the removal (one of any environment, the user's own
// too) stays for that driver and is listed no more; the same name in another
// driver's folder keeps nothing. One the spooler cannot tell about (it does
// not run) stays listed.
TEST_F(KillerTest, AFileThatAPrinterDriverListsStaysForIt) {
    const struct {
        const char* name;
        const char* os;
        const char* folder;       // below the printer-driver folders
        const char* environment;  // of the driver that lists folder's file; null: none
        const char* listedIn;     // where that driver keeps its files
        bool stays;
    } cases[] = {
        {"the system's own driver", "XP", "W32X86\\3", "", "W32X86\\3", true},
        {"a Windows 95 driver of a print server", "XP", "WIN40\\0", "Windows 4.0", "WIN40\\0", true},
        {"a 32-bit driver on 64-bit Windows", "VISTA64", "W32X86\\3", "Windows NT x86", "W32X86\\3", true},
        {"the same name in another folder", "XP", "W32X86\\3", "Windows 4.0", "WIN40\\0", false},
        {"no driver", "XP", "W32X86\\3", nullptr, "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseImage(c.os);
        const std::string drivers = SystemPath(SystemPathDriversDir, false).GetDir();
        const std::string name = "DROPPED" + std::to_string(++n) + ".DLL";
        const std::string file = drivers + "\\" + c.folder + "\\" + name;
        imagefiles::Put(file, "dropped");
        if (c.environment) {
            imagefiles::Put(drivers + "\\" + c.listedIn + "\\" + name, "the user's");
            winshim::DriverDescription user;
            user.name = "User Filter " + std::to_string(n);
            user.environment = c.environment;
            user.driverFile = "USERDRV.DLL";
            user.dataFile = "USER.GPD";
            user.configFile = "USERUI.DLL";
            user.dependentFiles = {name};
            std::string error;
            ASSERT_TRUE(winshim::AddPrinterDriver(user, error)) << error;
        }
        Add(UninstallLog::ItemFile, "DRIVER", file);
        imagefiles::LogCapture log;
        Killer killer(&record, "DRIVER", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty());
        EXPECT_EQ(imagefiles::Exists(file), c.stays);
        EXPECT_FALSE(record.HasItem(UninstallLog::ItemFile, "DRIVER", file));
        const std::string kept = "Killer::removeLoggedFiles: " + file + " of DRIVER is listed by the printer driver User "
                                 "Filter " + std::to_string(n) + "; it stays, no longer listed.";
        EXPECT_EQ(log.Lines(), c.stays ? Texts{kept} : Texts{});
    }

    // With the spooler stopped nothing tells whether a driver lists it.
    const std::string file = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir() + "\\UNTOLD.DLL";
    imagefiles::Put(file, "untold");
    Add(UninstallLog::ItemFile, "DRIVER", file);
    ASSERT_TRUE(testutil::StopSpooler()) << GetLastError();
    Killer killer(&record, "DRIVER", nullptr);
    killer.RemoveAll();
    EXPECT_EQ(killer.Stayed(), (std::vector<CStdString>{file}));
    EXPECT_TRUE(imagefiles::Exists(file));
    EXPECT_TRUE(record.HasItem(UninstallLog::ItemFile, "DRIVER", file));
}

TEST(KillerParse, LogEntries) {
    CStdString root, key, value;
    Killer::ParseLogEntry("HKLM, Software\\Acme, \"a,b\"", root, key, value);
    EXPECT_EQ(root, "HKLM");
    EXPECT_EQ(key, "Software\\Acme");
    EXPECT_EQ(value, "a,b");
    Killer::ParseLogEntry("HKCU", root, key, value);
    EXPECT_EQ(root, "HKCU");
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "");
}

}  // namespace
