// The cabinet action over the image's expand.exe, its drvindex.inf and
// driver cabinets, and Vista's driver store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "CabFileAction.h"
#include "FileOp.h"
#include "ImageFiles.h"
#include "PathObject.h"
#include "SetupActionFixture.h"
#include "UninstallLog.h"
#include "test_decompress_support.h"
#include "test_files_support.h"
#include "win32.h"

namespace {

using Strings = std::vector<std::string>;
using setupactions::FolderNames;

const char kCab[] = "C:\\cabs\\drv.cab";

// Writes a file through the layer, so that existing folders are found in
// whatever case the image has them. What was there goes first behind
// Windows' back: the fixture stands for a Windows whose own file differs,
// which its resource protection would otherwise put back.
void PutFile(const std::string& windowsPath, const std::string& bytes) {
    imagefiles::RemoveBehindWindows(windowsPath);
    ASSERT_TRUE(FileOp::MakePath(PathObject(windowsPath))) << windowsPath;
    ASSERT_TRUE(files_support::WriteWhole(windowsPath, bytes)) << windowsPath;
}

std::string GetFile(const std::string& windowsPath) {
    std::string text;
    return files_support::ReadWhole(windowsPath, text) ? text : "(missing)";
}

std::string DriverCabinet() {
    return decompress_support::Cabinet(
        {{"old.sy_", "old driver"}, {"qxui.dll", "user interface"}, {"qxmon.dll", "monitor"}});
}

class CabFileTest : public setupactions::SetupActionTest {
protected:
    explicit CabFileTest(const std::string& os = "XP") : SetupActionTest(os) { PutFile(kCab, DriverCabinet()); }
};

TEST_F(CabFileTest, ATargetNameGetsTheExtractedFileUnderIt) {
    struct Case {
        const char* what;
        bool extractedBefore;  // old.sy_ was in the folder already
        Strings left;          // the folder afterwards
    } cases[] = {
        {"new extraction", false, {"new.sys"}},
        {"old.sy_ was there", true, {"new.sys", "old.sy_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetProductKey("P1");
        GlobalUninstallLog().SetCurrentComponent("Comp");
        RemoveDirectoryA("C:\\dest");
        DeleteFileA("C:\\dest\\new.sys");
        DeleteFileA("C:\\dest\\old.sy_");
        if (c.extractedBefore) PutFile("C:\\dest\\old.sy_", "stale");
        CabFileAction cab({"Expand", kCab, "old.sy_", "C:\\dest\\new.sys"});
        EXPECT_TRUE(cab.Perform());
        EXPECT_EQ(GetFile("C:\\dest\\new.sys"), "old driver");
        EXPECT_EQ(FolderNames("C:\\dest"), c.left);
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dest\\new.sys"});
    }
}

TEST_F(CabFileTest, AFolderDestinationRecordsOnlyWhatWasNotThere) {
    CabFileAction cab({"expand", kCab, "qxui.dll", "C:\\dest\\deeper\\"});
    EXPECT_TRUE(cab.Perform());
    EXPECT_EQ(GetFile("C:\\dest\\deeper\\qxui.dll"), "user interface");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dest\\deeper\\qxui.dll"});
    // The folders that the expansion made are listed with the file: the
    // removal takes them once empty, also after a run stopped past the file.
    EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), (Strings{"C:\\dest", "C:\\dest\\deeper"}));

    // Present before: extracted again, not recorded.
    GlobalUninstallLog().Clear();
    GlobalUninstallLog().SetProductKey("P1");
    GlobalUninstallLog().SetCurrentComponent("Comp");
    PutFile("C:\\dest\\deeper\\qxui.dll", "older");
    EXPECT_TRUE(cab.Perform());
    EXPECT_EQ(GetFile("C:\\dest\\deeper\\qxui.dll"), "user interface");
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

TEST_F(CabFileTest, KeepExistingAndNotLogIt) {
    PutFile("C:\\dest\\qxui.dll", "mine");
    EXPECT_FALSE(CabFileAction({"Expand", kCab, "qxui.dll", "C:\\dest\\", "keepexisting"}).Perform());
    EXPECT_EQ(GetFile("C:\\dest\\qxui.dll"), "mine");

    EXPECT_TRUE(CabFileAction({"Expand", kCab, "qxmon.dll", "C:\\dest\\", "", "NotLogIt"}).Perform());
    EXPECT_EQ(GetFile("C:\\dest\\qxmon.dll"), "monitor");
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

// What an expansion puts back (under its target name, by its name, the
// matches of a pattern, an existing file kept) no longer waits for the
// restart with its folders; others' deletions stay.
TEST_F(CabFileTest, WhatIsPutBackIsNotDeletedAtTheRestart) {
    struct Case {
        const char* what;
        std::vector<CStdString> line;
        const char* existing;  // a file there before
        Strings left;
    } cases[] = {
        {"a target name", {"Expand", kCab, "old.sy_", "C:\\dest\\qxui.dll"}, nullptr, {"C:\\dest\\qxmon.dll"}},
        {"by its name", {"Expand", kCab, "qxui.dll", "C:\\dest\\"}, nullptr, {"C:\\dest\\qxmon.dll"}},
        {"a pattern", {"Expand", kCab, "qx*.dll", "C:\\dest\\"}, nullptr, {}},
        {"kept as it is", {"Expand", kCab, "qxui.dll", "C:\\dest\\", "KeepExisting"}, "C:\\dest\\qxui.dll",
         {"C:\\dest\\qxmon.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA("C:\\dest\\qxui.dll");
        DeleteFileA("C:\\dest\\qxmon.dll");
        if (c.existing) PutFile(c.existing, "mine");
        setupactions::WriteDeletionsAtRestart({"C:\\dest\\qxui.dll", "C:\\dest\\qxmon.dll", "C:\\dest"});
        CabFileAction(c.line).Run();
        EXPECT_EQ(setupactions::DeletionsAtRestart(), c.left);
    }
}

TEST_F(CabFileTest, ExpandGetsQuotedArgumentsAndItsExitCodeDecides) {
    // A stand-in expand that writes a file and ends with 3.
    actiontest::InstallHostFile(TESTPROG_PROGRAM, "C:\\WINDOWS\\system32\\expand.exe");
    PutFile("C:\\WINDOWS\\system32\\expand.commands", "write-cmdline C:\\dest\\qxui.dll exit 3");
    CreateDirectoryA("C:\\dest", nullptr);
    CabFileAction cab({"Expand", kCab, "qxui.dll", "C:\\dest\\"});
    EXPECT_FALSE(cab.Perform());
    const Strings written = actiontest::Split(GetFile("C:\\dest\\qxui.dll"));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[0], "C:\\WINDOWS\\system32\\expand.exe \"C:\\cabs\\drv.cab\" -F:\"qxui.dll\" \"C:\\dest\"");
    // What it left is the action's, whatever the exit code.
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dest\\qxui.dll"});
}

TEST_F(CabFileTest, NamesWithADoubleQuoteAreRefused) {
    CreateDirectoryA("C:\\dest", nullptr);
    CabFileAction cab({"Expand", kCab, "x\" -F:* \"C:\\elsewhere", "C:\\dest\\"});
    EXPECT_FALSE(cab.Perform());
    EXPECT_TRUE(LoggedPart("CabFileAction::doExpand: File names hold a double quote; not expanded: x\""));
    EXPECT_TRUE(FolderNames("C:\\dest").empty());
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

TEST_F(CabFileTest, WhatIsMissingFailsTheExpansion) {
    EXPECT_FALSE(CabFileAction({"Expand", "C:\\cabs\\none.cab", "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("CabFileAction::doExpand: Cab file does not exist; C:\\cabs\\none.cab"));
    // A name the cabinet does not hold: expand fails, nothing is recorded
    // for a target name.
    EXPECT_FALSE(CabFileAction({"Expand", kCab, "none.sys", "C:\\dest\\new.sys"}).Perform());
    EXPECT_FALSE(imagefiles::Exists("C:\\dest\\new.sys"));
    // An unknown operation word does nothing at all.
    EXPECT_FALSE(CabFileAction({"Unpack", kCab, "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_FALSE(imagefiles::Exists("C:\\dest\\qxui.dll"));
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());

    ASSERT_TRUE(imagefiles::RemoveBehindWindows("C:\\WINDOWS\\system32\\expand.exe"));
    EXPECT_FALSE(CabFileAction({"Expand", kCab, "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged(
        "CabFileAction::doExpand: Expand program missing from system. Cannot continue. "
        "C:\\WINDOWS\\system32\\expand.exe"));
}

TEST_F(CabFileTest, EqualActions) {
    CabFileAction a({"Expand", kCab, "qxui.dll", "C:\\dest\\"});
    CabFileAction same({"EXPAND", "c:\\CABS\\drv.cab", "QXUI.DLL", "c:\\Dest\\", "", "NotLogIt"});
    CabFileAction keep({"Expand", kCab, "qxui.dll", "C:\\dest\\", "KeepExisting"});
    CabFileAction system({"Expand", "DriverCab", "qxui.dll", "C:\\dest\\"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&keep));
    EXPECT_FALSE(a.IsEqual(&system));
}

// --- the system's driver cabinet ---

const char kIndex[] =
    "[Version]\r\nsignature=\"$Windows NT$\"\r\nCabFiles=SP2, driver\r\n\r\n"
    "[SP2]\r\nother.sys\r\n\r\n[driver]\r\nqxui.dll\r\nqxmon.dll\r\n\r\n"
    "[Cabs]\r\nSP2=sp2.cab\r\ndriver=driver.cab\r\n";

TEST_F(CabFileTest, TheSystemCabinetIsFoundThroughTheIndex) {
    // Without the fresh image's own index.
    ASSERT_TRUE(imagefiles::RemoveBehindWindows("C:\\WINDOWS\\inf\\drvindex.inf"));
    PutFile("C:\\WINDOWS\\Driver Cache\\i386\\driver.cab", DriverCabinet());
    EXPECT_FALSE(CabFileAction({"Expand", "DriverCab", "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("CabFileAction::doSystemExpand: File does not exist: C:\\WINDOWS\\Inf\\drvindex.inf"));

    PutFile("C:\\WINDOWS\\inf\\drvindex.inf", "[Version]\r\nsignature=\"$Windows NT$\"\r\n");
    EXPECT_FALSE(CabFileAction({"Expand", "DriverCab", "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("CabFileAction::doSystemExpand: drvindex.inf does not contain needed Version section. "
                       "Failing to copy system driver: qxui.dll"));

    PutFile("C:\\WINDOWS\\inf\\drvindex.inf", kIndex);
    EXPECT_FALSE(CabFileAction({"Expand", "DriverCab", "unknown.sys", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("CabFileAction::doSystemExpand: System cabs do not contain driver file: unknown.sys"));

    // Any operation word: "DriverCab" decides.
    EXPECT_TRUE(CabFileAction({"Take", "drivercab", "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_EQ(GetFile("C:\\dest\\qxui.dll"), "user interface");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dest\\qxui.dll"});
}

class CabFileX64Test : public CabFileTest {
protected:
    CabFileX64Test() : CabFileTest("XP64") {}
};

TEST_F(CabFileX64Test, A64BitSystemTakesAmd64ElseX64) {
    // Without the fresh image's own amd64 cabinet.
    ASSERT_TRUE(imagefiles::RemoveBehindWindows("C:\\WINDOWS\\Driver Cache\\amd64\\driver.cab"));
    PutFile("C:\\WINDOWS\\inf\\drvindex.inf", kIndex);
    PutFile("C:\\WINDOWS\\Driver Cache\\i386\\driver.cab", decompress_support::Cabinet({{"qxui.dll", "i386"}}));
    PutFile("C:\\WINDOWS\\Driver Cache\\x64\\driver.cab", decompress_support::Cabinet({{"qxui.dll", "x64"}}));
    EXPECT_TRUE(CabFileAction({"Expand", "DriverCab", "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_EQ(GetFile("C:\\dest\\qxui.dll"), "x64");
    PutFile("C:\\WINDOWS\\Driver Cache\\amd64\\driver.cab", decompress_support::Cabinet({{"qxui.dll", "amd64"}}));
    EXPECT_TRUE(CabFileAction({"Expand", "DriverCab", "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_EQ(GetFile("C:\\dest\\qxui.dll"), "amd64");
}

// --- Vista's driver store ---

// The fresh image's printer package taken out of the store, so that the
// store holds only what a test puts there.
void EmptyDriverStore() {
    const std::string store = "C:\\Windows\\system32\\DriverStore\\FileRepository";
    for (const std::string& package : FolderNames(store)) imagefiles::RemoveBehindWindows(store + "\\" + package);
    ASSERT_TRUE(FolderNames(store).empty());
}

class CabFileVistaTest : public CabFileTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    CabFileVistaTest() : CabFileTest(GetParam().first) { EmptyDriverStore(); }
    std::string Package() const {
        return std::string("C:\\Windows\\system32\\DriverStore\\FileRepository\\ntprint.inf_3f2e1a\\") +
               GetParam().second;
    }
};

TEST_P(CabFileVistaTest, EveryLineCopiesFromTheDriverStoreOfTheProcessor) {
    PutFile(Package() + "\\qxui.dll", "from the store");
    CreateDirectoryA("C:\\dest", nullptr);
    for (const std::vector<CStdString>& line :
         {std::vector<CStdString>{"Expand", kCab, "qxui.dll", "C:\\dest\\"},
          std::vector<CStdString>{"Whatever", "DriverCab", "qxui.dll", "C:\\dest\\"}}) {
        DeleteFileA("C:\\dest\\qxui.dll");
        EXPECT_TRUE(CabFileAction(line).Perform());
        EXPECT_EQ(GetFile("C:\\dest\\qxui.dll"), "from the store");
    }
    // Listed as an expansion lists it, with the folders made for it; a file
    // that was there stays unlisted.
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dest\\qxui.dll"});
    GlobalUninstallLog().Clear();
    EXPECT_TRUE(CabFileAction({"Expand", kCab, "qxui.dll", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(CabFileAction({"Expand", kCab, "qxui.dll", "C:\\new\\deeper\\"}).Perform());
    EXPECT_EQ(GetFile("C:\\new\\deeper\\qxui.dll"), "from the store");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\new\\deeper\\qxui.dll"});
    EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), (Strings{"C:\\new", "C:\\new\\deeper"}));

    EXPECT_FALSE(CabFileAction({"Expand", kCab, "qxmon.dll", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("Can't locate system driver Include : qxmon.dll"));
    EXPECT_FALSE(imagefiles::Exists("C:\\dest\\qxmon.dll"));
}

INSTANTIATE_TEST_SUITE_P(Processors, CabFileVistaTest,
                         ::testing::Values(std::make_pair("VISTA", "I386"), std::make_pair("VISTA64", "Amd64")));

class CabFileVistaStoreTest : public CabFileTest {
protected:
    CabFileVistaStoreTest() : CabFileTest("VISTA") { EmptyDriverStore(); }
};

TEST_F(CabFileVistaStoreTest, AStoreWithoutThePrinterPackage) {
    CabFileAction cab({"Expand", kCab, "qxui.dll", "C:\\dest\\"});
    cab.Perform();
    EXPECT_TRUE(Logged("Couldn't locate any ntprint.inf** directory in the \\DriverStore\\FileRepository."));
    PutFile("C:\\Windows\\system32\\DriverStore\\FileRepository\\ntprint.inf", "a file, not a package");
    cab.Perform();
    EXPECT_TRUE(Logged("Couldn't locate an ntprint.inf** directory in the DriverStore."));
    EXPECT_FALSE(imagefiles::Exists("C:\\dest\\qxui.dll"));
}

// A fresh image keeps Windows' core printer driver files where this action
// finds them: the driver cabinet that its index names, or the store's
// printer package of the processor.
class CabFileFreshImageTest : public CabFileTest, public ::testing::WithParamInterface<const char*> {
protected:
    CabFileFreshImageTest() : CabFileTest(GetParam()) {}
};

TEST_P(CabFileFreshImageTest, WindowsOwnDriverFilesAreWhereTheActionLooks) {
    CreateDirectoryA("C:\\dest", nullptr);
    EXPECT_TRUE(CabFileAction({"Expand", "DriverCab", "unidrv.dll", "C:\\dest\\"}).Perform());
    const std::string processor = std::string(GetParam()).find("64") != std::string::npos ? "amd64" : "i386";
    EXPECT_EQ(GetFile("C:\\dest\\unidrv.dll"), "UNIDRV.DLL: Windows printer driver file for " + processor + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Images, CabFileFreshImageTest,
                         ::testing::Values("2000", "XP", "2003", "XP64", "VISTA", "VISTA64"));

}  // namespace
