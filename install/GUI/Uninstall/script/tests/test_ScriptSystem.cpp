/*
 * Tests script conditions and commands against a simulated Windows machine image. The conditions
 * are evaluated one at a time through ScriptBlock::evalCondition, and a RecordingExtension
 * supplies the variables, restart flag and component table that they read and write. The commands
 * are run another way: each script is wrapped as a one-section text "[S]", loaded by
 * ScriptFixture, parsed with parseSection("S") and run with RunScript. The results are then read
 * back from the image's files, its journal.log, the captured log lines and the probe program's
 * output files. The DeleteDir suites snapshot the image first and compare the listed changes with
 * the expected removals or with an empty list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "FileOp.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "Mutex.h"
#include "NlsFile.h"
#include "ScriptTestSupport.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/winspool/printimage.h"

namespace {

// A block with the recording extension's context, its conditions decided one
// at a time.
class SystemConditions : public ::testing::Test {
protected:
    // The script member is built empty but with the extension's address. Members initialize in
    // declaration order, so extension exists before script is constructed.
    SystemConditions() : script("", &extension) {}
    bool Eval(const std::string& condition) {
        // Each call builds a fresh block over the extension's restart flag, variables and
        // components. Values stored by one condition therefore remain visible to later Eval calls
        // and to the test.
        ScriptBlock block(nullptr, -1, &extension.restart, &extension.variables, &extension.components);
        return block.evalCondition(condition);
    }
    RecordingExtension extension;
    ScriptFixture script;
};

void SetRegistryString(const char* key, const char* name, const char* value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
    // The byte count includes the terminating NUL, so the empty value below is stored as one byte
    // of data.
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(h);
}

struct OsCase {
    const char* os;
    const char* list;
    bool result;
};

class CheckOS : public ::testing::TestWithParam<OsCase> {};

// The machine image decides the platform reported. From the cases: XP matches the tag "xp" and the
// "2k_xp" entry, 98 matches "9x" but not "NT_XP", and a list is split at "|".
TEST_P(CheckOS, MatchesAnUpperCasedTagOfThePlatform) {
    testsupport::MachineImage image(GetParam().os);
    RecordingExtension extension;
    ScriptBlock block(nullptr, -1, nullptr, nullptr, nullptr);
    EXPECT_EQ(block.evalCondition(std::string("CheckOS(") + GetParam().list + ")"), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Conditions, CheckOS,
                         ::testing::Values(OsCase{"XP", "xp|vista64", true}, OsCase{"XP", "2k_xp", true},
                                           OsCase{"XP", "98|ME", false}, OsCase{"VISTA64", "xp|vista64", true},
                                           OsCase{"98", "9x", true}, OsCase{"98", "NT_XP", false}));

TEST_F(SystemConditions, RegExistsReadsKeysAndValues) {
    SetRegistryString("Software\\Acme\\Tool", "Path", "C:\\Tool");
    SetRegistryString("Software\\Acme\\Tool", "Empty", "");
    EXPECT_TRUE(Eval("RegExists(HKLM,Software\\Acme\\Tool)"));
    EXPECT_FALSE(Eval("RegExists(HKLM,Software\\Acme\\None)"));
    // An empty value counts as absent. A missing value leaves "out" unset, and with only the hive
    // given the condition is false.
    EXPECT_FALSE(Eval("RegExists(HKLM,Software\\Acme\\Tool,Empty)"));
    EXPECT_FALSE(Eval("RegExists(HKLM,Software\\Acme\\Tool,Missing,out)"));
    EXPECT_EQ(extension.variables.count("out"), 0u);
    EXPECT_TRUE(Eval("RegExists(HKLM,Software\\Acme\\Tool,Path,out)"));
    EXPECT_EQ(extension.variables["out"], "C:\\Tool");
    EXPECT_FALSE(Eval("RegExists(HKLM)"));
}

TEST_F(SystemConditions, IniSectionKeyExists) {
    imagefiles::Put("C:\\data\\a.ini", "[Sec]\r\nKey=Value\r\nBlank=\r\n");
    // Section and key names match without regard to case ("sec", "key"). A blank value or an empty
    // key name is false, and a false result leaves the output variable as it was.
    EXPECT_TRUE(Eval("IniSectionKeyExists(C:\\data\\a.ini,sec)"));
    EXPECT_FALSE(Eval("IniSectionKeyExists(C:\\data\\a.ini,Other)"));
    extension.variables["v"] = "old";
    EXPECT_FALSE(Eval("IniSectionKeyExists(C:\\data\\a.ini,Sec,Missing,v)"));
    EXPECT_EQ(extension.variables["v"], "old");
    EXPECT_FALSE(Eval("IniSectionKeyExists(C:\\data\\a.ini,Sec,Blank,v)"));
    EXPECT_FALSE(Eval("IniSectionKeyExists(C:\\data\\a.ini,Sec,,v)"));
    EXPECT_TRUE(Eval("IniSectionKeyExists(C:\\data\\a.ini,Sec,key,v)"));
    EXPECT_EQ(extension.variables["v"], "Value");
}

TEST_F(SystemConditions, CheckMutexStates) {
    // A name that nobody has created reads as "unlocked", but as neither "exists" nor "open"; once
    // this process holds it, "exists" is true.
    EXPECT_TRUE(Eval("CheckMutex(ScriptTestMutex,unlocked)"));
    EXPECT_FALSE(Eval("CheckMutex(ScriptTestMutex,exists)"));
    EXPECT_FALSE(Eval("CheckMutex(ScriptTestMutex,open)"));
    Mutex held("ScriptTestMutex");
    EXPECT_TRUE(Eval("CheckMutex(ScriptTestMutex,exists)"));
    // The condition let go of what it obtained.
    EXPECT_TRUE(held.Wait(0));
    held.Close();
}

TEST_F(SystemConditions, FilesAndVersions) {
    imagefiles::Put("C:\\data\\one.txt", "1");
    imagefiles::Put("C:\\data\\two.txt", "2");
    EXPECT_TRUE(Eval("DoesFileExists(C:\\data\\one.txt)"));
    // A wildcard is true when any file matches. CompareFileVer with eq,0 holds for these two plain
    // files and fails once one of them is missing.
    EXPECT_TRUE(Eval("DoesFileExists(C:\\data\\*.txt)"));
    EXPECT_FALSE(Eval("DoesFileExists(C:\\data\\*.dll)"));
    EXPECT_FALSE(Eval("DoesFileExists(C:\\data\\none.txt)"));
    EXPECT_TRUE(Eval("CompareFileVer(C:\\data\\one.txt,C:\\data\\two.txt,eq,0)"));
    EXPECT_FALSE(Eval("CompareFileVer(C:\\data\\one.txt,C:\\data\\none.txt,eq,0)"));
    imagefiles::MakeFolder("C:\\copy");
    EXPECT_TRUE(Eval("CopyFile(C:\\data\\one.txt,C:\\copy\\one.txt)"));
    EXPECT_EQ(imagefiles::Get("C:\\copy\\one.txt"), "1");
}

TEST_F(SystemConditions, IsDirectoryValidCreatesTheFolderOrStoresWhy) {
    // A rooted path gets its whole missing chain created. A path without a root stores
    // "#INVALID_DIR#" in the third argument's variable, while success leaves that variable unset.
    EXPECT_TRUE(Eval("IsDirectoryValid(C:\\New\\Folder)"));
    EXPECT_TRUE(imagefiles::Exists("C:\\New\\Folder"));
    EXPECT_FALSE(Eval("IsDirectoryValid(NoRoot\\Folder,,why)"));
    EXPECT_EQ(extension.variables["why"], "#INVALID_DIR#");
    EXPECT_TRUE(Eval("IsDirectoryValid(C:\\New,,why2)"));
    EXPECT_EQ(extension.variables.count("why2"), 0u);
}

TEST_F(SystemConditions, DiskSpaceMessageTakesOnlyItsOwnPlaceholders) {
    // A translation holding printf conversions of its own gets them as text.
    imagefiles::Put("C:\\lang\\en.nls",
                    "[SystemRequirements]\r\nFailed_PerComp_DiskSpace=#n#x Drive #s has #d MB, needs #d MB #s\r\n");
    NlsFile::LoadFile("C:\\lang\\en.nls", "en");
    extension.variables["SYSREQ_SPACE"] = "99999999";
    // With SYSREQ_SPACE set to 99999999 the check fails and the message is filled in order: #s
    // becomes "C:", the first #d the free megabytes, the second #d 99999999. The leading "#n#x"
    // and the trailing "#s" pass through as text, so the first 18 characters are "#n#x Drive C:
    // has ".
    EXPECT_FALSE(Eval("IsDirectoryValid(C:\\New,,why)"));
    const std::string why = extension.variables["why"];
    EXPECT_EQ(why.substr(0, 18), "#n#x Drive C: has ");
    EXPECT_NE(why.find("needs 99999999 MB #s"), std::string::npos) << why;
}

TEST_F(SystemConditions, ComponentTableConditions) {
    // A component with no table entry is not installable. Below, the lower-case "driver" finds the
    // "DRIVER" entry, so lookup ignores case.
    EXPECT_FALSE(Eval("IsCompInstallable(Driver)"));
    ComponentStatus driver;
    driver.installable = false;
    driver.reason = "too old";
    driver.path = PathObject("C:\\Program Files\\Acme\\Driver");
    extension.components["DRIVER"] = driver;
    ComponentStatus product;
    product.unmetRequirements = 1;
    product.warnings.push_back("Memory");
    extension.components["PRODUCT"] = product;
    ComponentStatus folderOnly;
    folderOnly.path = PathObject("C:\\Program Files\\Acme\\");
    extension.components["TOOL"] = folderOnly;

    EXPECT_FALSE(Eval("IsCompInstallable(driver,reason)"));
    EXPECT_EQ(extension.variables["reason"], "too old");
    // With no name the condition is false. A name found among the warnings ("memory" against
    // "Memory") stores "warning"; one not listed stores "success".
    EXPECT_FALSE(Eval("IsReqSatisfied()"));
    EXPECT_FALSE(Eval("IsReqSatisfied(memory,r)"));
    EXPECT_EQ(extension.variables["r"], "warning");
    EXPECT_TRUE(Eval("IsReqSatisfied(Disk,r)"));
    EXPECT_EQ(extension.variables["r"], "success");
    // The stored value is the last folder name of the component's path. For a path ending in a
    // separator the condition is false and stores the second argument with $WINDOWS_DRIVE$
    // expanded to "C:".
    EXPECT_TRUE(Eval("LookupDir(driver,$WINDOWS_DRIVE$\\x,dir)"));
    EXPECT_EQ(extension.variables["dir"], "Driver");
    EXPECT_FALSE(Eval("LookupDir(tool,$WINDOWS_DRIVE$\\x,dir)"));
    EXPECT_EQ(extension.variables["dir"], "C:\\x");

    // The components' space, temporary space included when the temporary
    // folder is on the same drive.
    EXPECT_TRUE(Eval("IsDirectoryValid(C:\\Target,driver|tool,space)"));
    extension.components["TOOL"].tempSpaceMB = 99999990;
    extension.components["DRIVER"].diskSpaceMB = 9;
    imagefiles::Put("C:\\lang\\en.nls", "[SystemRequirements]\r\nFailed_PerComp_DiskSpace=#s: #d MB free, #d MB needed\r\n");
    NlsFile::LoadFile("C:\\lang\\en.nls", "en");
    // The needed figure is TOOL's temporary 99999990 plus DRIVER's 9, giving 99999999 MB. The
    // template starts with "#s: ", so the message starts "C:: ".
    EXPECT_FALSE(Eval("IsDirectoryValid(C:\\Target,driver|tool,space)"));
    const std::string space = extension.variables["space"];
    EXPECT_EQ(space.substr(0, 4), "C:: ");
    EXPECT_NE(space.find("MB free, 99999999 MB needed"), std::string::npos) << space;
}

TEST_F(SystemConditions, LanguagesAndDevices) {
    imagefiles::Put("C:\\lang\\de.nls", "[Global]\r\nTitle=de\r\n");
    NlsFile::InitializeFromFiles(PathObject("C:\\lang\\"), "de");
    // The loaded "de" file answers for "de_AT", while "ja" has no file.
    EXPECT_TRUE(Eval("IsLangSupported(de_AT)"));
    EXPECT_FALSE(Eval("IsLangSupported(ja)"));
    // On a bare image there is no device, no such driver and no installed model, and the share
    // name is still free.
    EXPECT_FALSE(Eval("IsDeviceConnected(1)"));
    EXPECT_FALSE(Eval("DoesDriverExists(No Such Driver,port)"));
    EXPECT_TRUE(Eval("IsSharedNameValid(FreeShare)"));
    EXPECT_FALSE(Eval("IsModelInstalled(model)"));
}

// The port stored is that of the printer whose name sorts last, case aside,
// among the local printers of the driver.
TEST_F(SystemConditions, DoesDriverExistsStoresThePortOfThePrinterLastByName) {
    std::string error;
    // Registered first because each printer added below names one of these drivers. "Unused" is
    // left without any printer.
    for (const char* name : {"Laser 5000", "Inkjet 20", "Unused"}) {
        winshim::DriverDescription driver;
        driver.name = name;
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    }
    struct Printer {
        const char* name;
        const char* driver;
        const char* port;
    } printers[] = {
        // "alpha" sorts after "Zeta" by byte value; without case "Zeta" is last.
        {"alpha Laser", "Laser 5000", "LPT1:"},
        {"Zeta Laser", "Laser 5000", "LPT2:"},
        {"Mid Laser", "Laser 5000", "COM1:"},
        {"Zzz Inkjet", "Inkjet 20", "FILE:"},
    };
    for (const Printer& p : printers) {
        winshim::PrinterDescription printer;
        printer.name = p.name;
        printer.driver = p.driver;
        printer.port = p.port;
        ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    }
    struct Case {
        const char* driver;
        bool exists;
        const char* port;  // what the variable then holds
    } cases[] = {
        {"laser 5000", true, "LPT2:"},
        {"Inkjet 20", true, "FILE:"},
        {"Unused", true, "untouched"},  // no printer uses it
        {"Laser 9000", false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // Reset before each case, so that "untouched" afterwards shows the condition never wrote
        // the variable.
        extension.variables["port"] = "untouched";
        EXPECT_EQ(Eval(std::string("DoesDriverExists(") + c.driver + ",port)"), c.exists);
        EXPECT_EQ(extension.variables["port"], std::string(c.port));
    }
}

// What the journal of the image in use says.
std::string Journal() {
    // Read straight from the host file, so the journal's current text is seen whatever the shim
    // has buffered in memory.
    std::ifstream in(winshim::ImageRoot() + "/journal.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramCommands : public ::testing::Test {
protected:
    void Run(const std::string& actions) {
        ScriptFixture script("[S]\n" + actions + "\n", &extension);
        ScriptControl::parseSection("S");
        ScriptControl::RunScript(nullptr);
    }
    RecordingExtension extension;
};

struct DeleteCase {
    const char* argument;
    const char* reason;  // why it is refused; empty: C:\Program Files\Acme goes
};

// Every spelling of a root or of a folder of Windows, on a machine image of
// its own, with C:\WINDOWS\system32 as the current folder.
class DeleteDirSpellings : public ::testing::TestWithParam<DeleteCase> {
protected:
    testsupport::MachineImage image_;
};

TEST_P(DeleteDirSpellings, RootsAndFoldersOfWindowsStayInEverySpelling) {
    const std::string argument = GetParam().argument;
    const std::string reason = GetParam().reason;
    SCOPED_TRACE(argument);
    imagefiles::Put("C:\\Gs\\keep.txt", "k");
    imagefiles::Put("C:\\Program Files\\Acme\\sub\\keep.txt", "k");
    // The relative spellings resolve against this folder: ".\" is system32 and "..\" is the
    // Windows folder, and "..\..\..\..\" climbs no higher than the root.
    const imagefiles::CurrentFolder inSystem32("C:\\WINDOWS\\system32");
    ASSERT_TRUE(inSystem32.Entered());
    imagefiles::LogCapture log;
    RecordingExtension extension;
    ScriptFixture script("[S]\nDeleteDir(" + argument + ")\n", &extension);
    // Taken before parsing, so that every change the command makes shows up; the log file itself
    // is left out of the comparison.
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);

    const std::vector<std::string> changes = imagefiles::ChangesBesideTheLog(before);
    if (reason.empty()) {
        EXPECT_EQ(changes, (std::vector<std::string>{"- folder C:\\Program Files\\Acme",
                                                     "- folder C:\\Program Files\\Acme\\sub",
                                                     "- file C:\\Program Files\\Acme\\sub\\keep.txt"}));
        EXPECT_TRUE(log.Lines().empty());
    } else {
        EXPECT_EQ(changes, std::vector<std::string>{});
        // A refusal logs exactly two lines: the argument as written, then a tab and the reason.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                                   "ScriptControl::RunScript:DeleteDir: Refused to remove the folder: " + argument,
                                   "\t" + reason}));
    }
}

// Spellings covered: trailing dots ("WINDOWS."), short names ("PROGRA~1"), "\\?\" and "\\?\UNC\"
// prefixes, forward slashes and "..", with C:\Gs existing so that "C:\Gs\..\" resolves. A UNC path
// with an empty server name is refused as not a full path.
INSTANTIATE_TEST_SUITE_P(
    Commands, DeleteDirSpellings,
    ::testing::Values(
        // Everything on C:
        DeleteCase{"C:\\", "a drive or share root"}, DeleteCase{"\\", "a drive or share root"},
        DeleteCase{"C:\\.\\", "a drive or share root"}, DeleteCase{"C:\\Gs\\..\\", "a drive or share root"},
        DeleteCase{"C:\\WINDOWS\\system32\\..\\..\\", "a drive or share root"},
        DeleteCase{"..\\..\\..\\..\\", "a drive or share root"},
        DeleteCase{"\\\\?\\C:\\WINDOWS\\..\\", "a drive or share root"},
        DeleteCase{"\\\\SERVER\\share\\", "a drive or share root"},
        // The Windows folder
        DeleteCase{"c:\\windows\\", "a folder of Windows"}, DeleteCase{"C:\\Gs\\..\\WINDOWS\\", "a folder of Windows"},
        DeleteCase{"C:\\WINDOWS\\.\\", "a folder of Windows"}, DeleteCase{"\\\\?\\C:\\WINDOWS\\", "a folder of Windows"},
        DeleteCase{"C:\\WINDOWS.\\", "a folder of Windows"}, DeleteCase{"//?/C:/WINDOWS/", "a folder of Windows"},
        DeleteCase{"C:\\WINDOWS\\System32\\", "a folder of Windows"}, DeleteCase{".\\", "a folder of Windows"},
        DeleteCase{"..\\", "a folder of Windows"},
        // Program Files
        DeleteCase{"C:\\Program Files\\", "a folder of Windows"}, DeleteCase{"C:\\PROGRA~1\\", "a folder of Windows"},
        DeleteCase{"C:\\Program Files\\..\\Program Files\\", "a folder of Windows"},
        DeleteCase{"C:\\Program Files.\\", "a folder of Windows"},
        // A folder of its own goes in any spelling.
        DeleteCase{"C:\\Program Files\\Acme\\", ""}, DeleteCase{"C:\\PROGRA~1\\acme\\", ""},
        DeleteCase{"..\\..\\Program Files\\Acme\\", ""},
        DeleteCase{"\\\\?\\C:\\Program Files\\..\\Program Files\\Acme\\", ""},
        // This computer's shares, by any of its names, and no server at all
        DeleteCase{"\\\\PRINTHOST\\C$\\WINDOWS\\", "a folder of Windows"},
        DeleteCase{"\\\\PRINTHOST\\ADMIN$\\system32\\", "a folder of Windows"},
        DeleteCase{"\\\\?\\UNC\\PRINTHOST\\C$\\WINDOWS\\", "a folder of Windows"},
        DeleteCase{"//PRINTHOST/C$/WINDOWS/", "a folder of Windows"},
        DeleteCase{"\\\\PRINTHOST\\C$\\WINDOWS.\\", "a folder of Windows"},
        DeleteCase{"\\\\\\C$\\WINDOWS\\", "not a full path"},
        DeleteCase{"\\\\localhost\\C$\\WINDOWS\\", "a folder of Windows"},
        DeleteCase{"\\\\127.0.0.1\\c$\\program files\\", "a folder of Windows"},
        DeleteCase{"\\\\PRINTHOST\\C$\\", "a drive or share root"},
        DeleteCase{"\\\\PRINTHOST\\C$\\Program Files\\Acme\\", ""},
        DeleteCase{"//localhost/C$/PROGRA~1/acme/", ""}));

// This computer under its other names: a name longer than fifteen
// characters and an address machine.ini writes in another form, or as a host
// name. The Windows folder stays by every name the file system reaches it by.
TEST(DeleteDirThisComputer, WindowsStaysUnderEveryNameOfThisComputer) {
    // Each address gets its own image. The machine facts are rewritten and the layer state reset
    // before any file is put into the image.
    for (const char* address : {"010.000.000.005", "printhost.example.net"}) {
        SCOPED_TRACE(address);
        testsupport::MachineImage image;
        winshim::MachineFacts facts;
        ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
        facts.computerName = "PRINTHOST-SECOND-FLOOR";
        facts.address = address;
        ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
        winshim::ResetLayerState();
        imagefiles::Put("C:\\WINDOWS\\system32\\kernel32.dll", "k");
        imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
        std::string script = "[S]\n";
        // The servers are the full name, its lower-case form, its first fifteen characters, the
        // address, the host name and localhost. Crossed with five folders this gives thirty
        // DeleteDir lines, and none of them may change the image.
        for (const std::string server : {"PRINTHOST-SECOND-FLOOR", "printhost-second-floor", "PRINTHOST-SECON",
                                         "010.000.000.005", "printhost.example.net", "localhost"})
            for (const char* folder : {"C$\\WINDOWS\\", "ADMIN$\\", "ADMIN$\\system32\\", "C$\\", "C$\\Program Files\\"})
                script += "DeleteDir(\\\\" + server + "\\" + folder + ")\n";
        RecordingExtension extension;
        {
            ScriptFixture fixture(script, &extension);
            const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
            ScriptControl::parseSection("S");
            ScriptControl::RunScript(nullptr);
            EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), std::vector<std::string>{});
        }
        // None of the refused commands may leave RebootRequired set.
        EXPECT_FALSE(RebootRequired);
    }
}

struct LinkDeleteCase {
    const char* argument;
    std::vector<std::string> changes;  // of the image
    const char* reason;                // why it is refused; empty: it is not
};

// Lets gtest show the argument in a failing parameter's name instead of dumping the struct's
// bytes.
void PrintTo(const LinkDeleteCase& c, std::ostream* os) { *os << c.argument; }

// A package folder holding links into the Windows folder ("sys" to
// C:\WINDOWS\system32, "win" to C:\WINDOWS by a relative target): a link
// goes alone, and a folder reached through one is judged as itself.
class DeleteDirThroughLinks : public ::testing::TestWithParam<LinkDeleteCase> {
protected:
    testsupport::MachineImage image_;
};

TEST_P(DeleteDirThroughLinks, LinksGoAloneAndWhatTheyLeadToStays) {
    const LinkDeleteCase& c = GetParam();
    SCOPED_TRACE(c.argument);
    imagefiles::Put("C:\\WINDOWS\\system32\\keep.dll", "k");
    imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\win", "C:\\WINDOWS", true));
    imagefiles::LogCapture log;
    RecordingExtension extension;
    ScriptFixture script(std::string("[S]\nDeleteDir(") + c.argument + ")\n", &extension);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    // Removing the package folder removes "sys" and "win" as entries without going into them,
    // which is why keep.dll survives. A path continued through "win" resolves into the Windows
    // folder and is refused.
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), c.changes);
    std::vector<std::string> lines;
    if (*c.reason)
        lines = {std::string("ScriptControl::RunScript:DeleteDir: Refused to remove the folder: ") + c.argument,
                 std::string("\t") + c.reason};
    EXPECT_EQ(log.Lines(), lines);
    EXPECT_EQ(imagefiles::Get("C:\\WINDOWS\\system32\\keep.dll"), "k");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeleteDirThroughLinks,
    ::testing::Values(
        LinkDeleteCase{"C:\\Program Files\\Acme\\",
                       {"- folder C:\\Program Files\\Acme", "- file C:\\Program Files\\Acme\\acme.exe",
                        "- folder C:\\Program Files\\Acme\\sys", "- folder C:\\Program Files\\Acme\\win"},
                       ""},
        LinkDeleteCase{"C:\\Program Files\\Acme\\sys\\", {"- folder C:\\Program Files\\Acme\\sys"}, ""},
        LinkDeleteCase{"C:\\PROGRA~1\\acme\\WIN\\", {"- folder C:\\Program Files\\Acme\\win"}, ""},
        LinkDeleteCase{"C:\\Program Files\\Acme\\win\\system32\\", {}, "a folder of Windows"},
        LinkDeleteCase{"C:\\Program Files\\Acme\\win\\Fonts\\", {}, "a folder of Windows"}));

TEST_F(ProgramCommands, DeleteDirRemovesAFolderTree) {
    imagefiles::Put("C:\\Program Files\\Acme\\sub\\a.txt", "a");
    Run("DeleteDir(C:\\Program Files\\Acme\\)");
    EXPECT_FALSE(imagefiles::Exists("C:\\Program Files\\Acme"));
    imagefiles::Put("C:\\Keep\\a.txt", "a");
    // Without the trailing backslash this command leaves the folder and its file in place.
    Run("DeleteDir(C:\\Keep)");
    EXPECT_TRUE(imagefiles::Exists("C:\\Keep\\a.txt"));
}

TEST_F(ProgramCommands, RunShellOpensThroughTheShell) {
    // Only the first command's argument is looked for in the journal.
    Run("RunShell(http://example.invalid/page)\nRunShell(!unset)");
    const std::string journal = Journal();
    EXPECT_NE(journal.find("http://example.invalid/page"), std::string::npos) << journal;
}

TEST_F(ProgramCommands, WithoutTheToolkitBoxesAreTheSystems) {
    extension.answers["chosenno"] = 1;
    Run("ShowMessage(Hello there, Greeting, Error)\nif PromptMessage(Remove?, Question, YesNo)\n{\nChosenYes()\n} else\n{\n"
        "ChosenNo()\n}");
    const std::string journal = Journal();
    // The "Error" type reaches the system box as MB_OK with MB_ICONWARNING.
    EXPECT_NE(journal.find("MessageBox \"Greeting\": Hello there [MB_OK|MB_ICONWARNING"), std::string::npos) << journal;
    // Nobody answers: the default button, No.
    EXPECT_EQ(extension.offered,
              (std::vector<std::string>{"ShowMessage|Hello there|Greeting|Error", "ChosenNo"}));
}

TEST_F(ProgramCommands, MissingProgramDoesNothing) {
    imagefiles::LogCapture log;
    const std::string before = Journal();
    // Even with message arguments given, a missing program produces no journal entry, no box and
    // no log line.
    Run("RunProgram(C:\\none.exe,wait,,msg,title)\nRunProgramAsUser(C:\\none.exe,shell,,msg,title)");
    EXPECT_EQ(Journal(), before);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ProgramCommandsAsUser, ShellModeWithoutALimitedTokenIsRefused) {
    // Windows 2000 has no way to make a limited token.
    testsupport::MachineImage image("2000");
    // The refusal comes before any start, so the content never matters and no ShellExecute line
    // appears.
    imagefiles::Put("C:\\tool.exe", "not a program");
    imagefiles::LogCapture log;
    RecordingExtension extension;
    ScriptFixture script("[S]\nRunProgramAsUser(C:\\tool.exe,shell)\n", &extension);
    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(),
              "ScriptControl::RunScript:RunProgramAsUser: No limited user token; not started through the shell: "
              "C:\\tool.exe");
    std::ifstream in(winshim::ImageRoot() + "/journal.log");
    std::string line;
    while (std::getline(in, line)) EXPECT_EQ(line.find("ShellExecute"), std::string::npos) << line;
}

// The shell's lines of the journal, without their time stamps.
std::vector<std::string> ShellLines(const std::string& journal) {
    std::vector<std::string> lines;
    std::stringstream in(journal);
    std::string line;
    while (std::getline(in, line)) {
        // Cut at the marker, which drops the time stamp in front of it.
        const size_t at = line.find("ShellExecute: ");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

// A document named to the AsUser form's "shell" is opened by the shell,
// without parameters, also where no limited token can be made.
TEST(ProgramCommandsAsUser, ShellModeOpensADocument) {
    struct Case {
        const char* os;
        const char* action;
    } cases[] = {
        {"XP", "RunProgramAsUser(C:\\Docs\\manual.txt, shell)"},
        {"XP", "RunProgramAsUser(C:\\Docs\\manual.txt, Shell, /page 3)"},
        {"XP", "RunProgramAsUser(C:\\Docs\\manual.txt, shell, , Not opened, Manual)"},
        {"2000", "RunProgramAsUser(C:\\Docs\\manual.txt, shell)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.action);
        testsupport::MachineImage image(c.os);
        imagefiles::Put("C:\\Docs\\manual.txt", "How to use it");
        imagefiles::LogCapture log;
        RecordingExtension extension;
        ScriptFixture script(std::string("[S]\n") + c.action + "\n", &extension);
        ScriptControl::parseSection("S");
        ScriptControl::RunScript(nullptr);
        const std::string journal = Journal();
        EXPECT_EQ(ShellLines(journal), std::vector<std::string>{"ShellExecute: open C:\\Docs\\manual.txt"}) << journal;
        EXPECT_EQ(journal.find("MessageBox"), std::string::npos) << "it opened: no box";
        EXPECT_EQ(log.Lines(), std::vector<std::string>{});
    }
}

// The test program put into the image as C:\Tools\probe.exe.
void InstallProbe() {
    imagefiles::Put("C:\\Tools\\probe.exe", testsupport::ReadFileBytes(TESTPROG_PROGRAM));
    // Marked executable on the host so that the shim can start it.
    chmod(imagefiles::HostPath("C:\\Tools\\probe.exe").c_str(), 0755);
}

// The lines the probe wrote: command line, folder, show command, user kind.
std::vector<std::string> ProbeLines(const std::string& windowsPath) {
    // Polls up to 100 times at 50 ms, five seconds in all, because the probe may write its file
    // after RunScript has returned.
    for (int i = 0; i < 100 && !imagefiles::Exists(windowsPath); ++i) usleep(50 * 1000);
    std::vector<std::string> lines;
    std::stringstream in(imagefiles::Get(windowsPath));
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ProgramCommands, RunProgramPassesParametersOnlyWithThreeArguments) {
    InstallProbe();
    imagefiles::MakeFolder("C:\\out");
    // The second command has five arguments, so its parameters are not passed: c.txt is never
    // written and the probe still starts, so no "Failed" box appears.
    Run("RunProgram(C:\\Tools\\probe.exe, wait, write-cmdline C:\\out\\a.txt)\n"
        "RunProgram(C:\\Tools\\probe.exe, wait, write-cmdline C:\\out\\c.txt, Failed, Probe)");
    const std::vector<std::string> lines = ProbeLines("C:\\out\\a.txt");
    ASSERT_EQ(lines.size(), 4u);
    // The program path arrives quoted ahead of the parameters, and the fourth line shows a
    // full-rights start.
    EXPECT_EQ(lines[0], "\"C:\\Tools\\probe.exe\" write-cmdline C:\\out\\a.txt");
    EXPECT_EQ(lines[3], "fulluser");
    EXPECT_FALSE(imagefiles::Exists("C:\\out\\c.txt"));
    EXPECT_EQ(Journal().find("\"Probe\": Failed"), std::string::npos) << "it started: no box";
}

TEST_F(ProgramCommands, RunProgramAsUserStartsWithTheLimitedToken) {
    InstallProbe();
    imagefiles::MakeFolder("C:\\out");
    // The shell form too goes through the token: the probe reads its commands
    // from its ".commands" file, as it gets no parameters.
    imagefiles::Put("C:\\Tools\\probe.commands", "write-cmdline C:\\out\\shell.txt");
    Run("RunProgramAsUser(C:\\Tools\\probe.exe, shell)");
    const std::vector<std::string> shell = ProbeLines("C:\\out\\shell.txt");
    ASSERT_EQ(shell.size(), 4u);
    // "normaluser" shows the limited token was used, and the probe appears nowhere in the
    // journal's shell lines.
    EXPECT_EQ(shell[3], "normaluser");
    EXPECT_EQ(Journal().find("C:\\Tools\\probe.exe"), std::string::npos) << "not through the shell";
}

TEST(ProgramCommandsAsUser, WithoutALimitedTokenTheStartIsLogged) {
    testsupport::MachineImage image("2000");
    InstallProbe();
    imagefiles::MakeFolder("C:\\out");
    imagefiles::LogCapture log;
    RecordingExtension extension;
    ScriptFixture script("[S]\nRunProgramAsUser(C:\\Tools\\probe.exe, wait, write-cmdline C:\\out\\w.txt)\n",
                         &extension);
    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    ASSERT_FALSE(log.Lines().empty());
    // On 2000 the wait form logs first, then starts with the caller's rights, which the probe
    // reports as "fulluser".
    EXPECT_EQ(log.Lines().front(),
              "ScriptControl::RunScript:RunProgramAsUser: No limited user token; starting with the caller's rights: "
              "C:\\Tools\\probe.exe");
    const std::vector<std::string> lines = ProbeLines("C:\\out\\w.txt");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "fulluser");
}

}  // namespace
