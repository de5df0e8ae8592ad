/*
 * Tests how install media roots are found: from the program folder, from registry lists of folders
 * walked upwards, from an INF's co-installer names matched under Program Files, and from CD-ROM
 * drives. Each case builds a fresh machine image, puts product.ini files under "install\config",
 * sets raw registry values and drive facts, then checks the root returned ("" for none) and that
 * nothing was logged. The GuessRootDir table fixes the order in which places are asked.
 * Source-list cases pin down that the first product.ini met while walking up decides, with its
 * [CoinstallerData] Prefix compared without regard to case.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ImageFiles.h"
#include "MachineImage.h"
#include "MediaSearch.h"
#include "RegistryTestUtil.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

// The keys under HKLM that hold "Installation Sources" and "DevicePath".
const char kSetupKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Setup";
const char kWindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

using Files = std::vector<std::pair<std::string, std::string>>;

// The text after the section header is used as is. ProductIni("") is a section with no keys.
std::string ProductIni(const std::string& coinstallerData) { return "[CoinstallerData]\r\n" + coinstallerData; }

std::string MultiString(const std::vector<std::string>& strings) {
    std::string bytes;
    // Each string ends in a NUL and one more NUL ends the list, so {"C:\A"} becomes "C:\A\0\0".
    for (const std::string& s : strings) bytes += s + std::string(1, '\0');
    return bytes + std::string(1, '\0');
}

void SetSources(const std::vector<std::string>& folders) {
    // An ASSERT in a void helper returns only from the helper, and the calling test goes on.
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSetupKey, "Installation Sources", REG_MULTI_SZ,
                                      MultiString(folders)));
}

void SetDevicePath(DWORD type, const std::string& text) {
    ASSERT_TRUE(
        testutil::SetRawValue(HKEY_LOCAL_MACHINE, kWindowsKey, "DevicePath", type, text + std::string(1, '\0')));
}

void PutAll(const Files& files) {
    for (const auto& file : files) imagefiles::Put(file.first, file.second);
}

// Drive letters and their types in the image in use, with a folder for each.
void SetDrives(const std::vector<std::pair<char, std::string>>& drives) {
    const std::string root = winshim::ImageRoot();
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(root, facts));
    // Replaces the whole drive list, so only the given letters remain, and makes each drive's root
    // folder.
    facts.drives.clear();
    for (const auto& drive : drives) {
        winshim::DriveFacts d;
        d.letter = drive.first;
        d.type = drive.second;
        facts.drives.push_back(d);
        imagefiles::MakeFolder(std::string(1, drive.first) + ":\\");
    }
    ASSERT_TRUE(winshim::WriteMachineFacts(root, facts));
    // Called only after the facts are written.
    winshim::ResetLayerState();
}

class MediaSearchTest : public ::testing::Test {
protected:
    // A fresh XP machine: drive D is a CD-ROM, "Installation Sources" lists
    // D:\I386 and "DevicePath" is "%SystemRoot%\inf"; this program runs from
    // "C:\Program Files", so the media root of the program folder is "C:".
    testsupport::MachineImage image;
    imagefiles::LogCapture log;
};

struct GuessCase {
    const char* name;
    Files files;
    std::vector<std::string> sources;  // empty: the machine's own list
    const char* devicePath;            // null: the machine's own value
    // Compared without regard to case, as "tq01" matching TQ01 shows.
    const char* prefix;
    const char* expected;
};

TEST_F(MediaSearchTest, GuessRootDirTakesTheFirstPlaceThatAnswers) {
    const char* const inf = "C:\\drivers\\printer.inf";
    const std::string infText = "[CoInstallers_Files]\r\nTQ01coin.dll=1\r\n";
    // The INF names TQ01coin.dll, and a TQ01soft.dll sits under a Tarvion folder in Program Files.
    const Files installed = {{inf, infText}, {"C:\\Program Files\\Tarvion Printers\\Install\\x86\\TQ01soft.dll", "x"}};
    // D: is a CD-ROM with a product.ini, but its Prefix is ZZ99.
    const Files onCd = {{"D:\\install\\config\\product.ini", ProductIni("Prefix=ZZ99\r\n")}};
    // Takes files by value and returns it with the CD file added.
    auto withCd = [&onCd](Files files) {
        files.insert(files.end(), onCd.begin(), onCd.end());
        return files;
    };
    // Case one: C:'s product.ini has no Prefix, yet C: comes before C:\Media, whose Prefix
    // matches. In case three, the source C:\Media\sub walks up to ZZ99 and misses. The device path
    // is then split at ';' and its blank skipped, and C:\Net\pkg\win2k walks up to tq01. In the
    // CD-only case, the machine's D:\I386 walks up to ZZ99 and misses, but the CD step still
    // answers D:.
    const GuessCase cases[] = {
        {"program folder's media root first",
         {{"C:\\install\\config\\product.ini", ProductIni("")},
          {"C:\\Media\\install\\config\\product.ini", ProductIni("Prefix=TQ01\r\n")}},
         {"C:\\Media\\"},
         nullptr,
         "TQ01",
         "C:"},
        {"installation source, walked up",
         {{"C:\\Media\\Printer\\install\\config\\product.ini", ProductIni("Prefix=TQ01\r\n")}},
         {"C:\\Elsewhere", "C:\\Media\\Printer\\drivers\\win2k"},
         nullptr,
         "TQ01",
         "C:\\Media\\Printer"},
        {"device path after the sources",
         {{"C:\\Media\\install\\config\\product.ini", ProductIni("Prefix=ZZ99\r\n")},
          {"C:\\Net\\pkg\\install\\config\\product.ini", ProductIni("Prefix=tq01\r\n")}},
         {"C:\\Media\\sub"},
         "%SystemRoot%\\inf; C:\\Net\\pkg\\win2k",
         "TQ01",
         "C:\\Net\\pkg"},
        {"co-installer under Program Files before the CD-ROM", withCd(installed), {}, nullptr, "TQ01",
         "C:\\Program Files\\Tarvion Printers"},
        {"CD-ROM last: the source list's product.ini has another prefix", onCd, {}, nullptr, "TQ01", "D:"},
        {"source list before the CD-ROM",
         withCd({{"C:\\Media\\install\\config\\product.ini", ProductIni("Prefix=TQ01\r\n")}}),
         {"C:\\Media"},
         nullptr,
         "TQ01",
         "C:\\Media"},
        {"nothing anywhere", {}, {}, nullptr, "TQ01", ""},
    };
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case, so files and registry values don't carry over. The case
        // logs into its own file.
        testsupport::MachineImage fresh;
        imagefiles::LogCapture caseLog("C:\\logs\\guess.log");
        PutAll(c.files);
        // An empty list or a null path keeps the machine's own D:\I386 or %SystemRoot%\inf.
        if (!c.sources.empty()) SetSources(c.sources);
        if (c.devicePath) SetDevicePath(REG_EXPAND_SZ, c.devicePath);
        EXPECT_EQ(GuessRootDir(inf, c.prefix), c.expected);
        EXPECT_TRUE(caseLog.Lines().empty());
    }
}

TEST_F(MediaSearchTest, GuessRootDirWithItsCallersEmptyArguments) {
    imagefiles::Put("C:\\Media\\install\\config\\product.ini", ProductIni("Other=1\r\n"));
    imagefiles::Put("C:\\Media2\\install\\config\\product.ini", ProductIni("Prefix=\r\n"));
    SetSources({"C:\\Media", "C:\\Media2"});
    // With empty arguments, C:\Media's product.ini has no Prefix and does not match. C:\Media2's
    // empty Prefix equals the empty prefix, so C:\Media2 is returned.
    EXPECT_EQ(GuessRootDir("", ""), "C:\\Media2");
    EXPECT_TRUE(log.Lines().empty());
}

struct SourceCase {
    const char* name;
    DWORD type;
    std::string bytes;
    const char* prefix;
    const char* expected;
};

TEST_F(MediaSearchTest, SourceListsAreWalkedUpToTheFirstProductIni) {
    imagefiles::Put("C:\\A\\install\\config\\product.ini", ProductIni("Prefix=TQ01\r\n"));
    imagefiles::Put("C:\\A\\B\\install\\config\\product.ini", ProductIni("Prefix=VY02\r\n"));
    imagefiles::Put("C:\\Empty\\install\\config\\product.ini", ProductIni("Prefix=\r\n"));
    imagefiles::Put("C:\\NoKeys\\install\\config\\product.ini", "[CoinstallerData]\r\n[Other]\r\nPrefix=TQ01\r\n");
    imagefiles::Put("C:\\NoPrefix\\install\\config\\product.ini", ProductIni("Name=TQ01\r\n"));
    imagefiles::MakeFolder("C:\\A\\B\\C\\D");
    const SourceCase cases[] = {
        {"multi-string, trailing backslash", REG_MULTI_SZ, MultiString({"C:\\A\\"}), "TQ01", "C:\\A"},
        {"multi-string, no trailing backslash", REG_MULTI_SZ, MultiString({"C:\\A"}), "TQ01", "C:\\A"},
        {"prefix without regard to case", REG_MULTI_SZ, MultiString({"C:\\A"}), "tq01", "C:\\A"},
        {"first product.ini up decides", REG_MULTI_SZ, MultiString({"C:\\A\\B\\C\\D"}), "TQ01", ""},
        {"first product.ini up matches", REG_MULTI_SZ, MultiString({"C:\\A\\B\\C\\D\\"}), "VY02", "C:\\A\\B"},
        {"later entry", REG_MULTI_SZ, MultiString({"C:\\A\\B\\C", "C:\\Missing\\x", "C:\\A"}), "TQ01", "C:\\A"},
        {"empty prefix: Prefix present and empty", REG_MULTI_SZ, MultiString({"C:\\NoPrefix", "C:\\Empty"}), "",
         "C:\\Empty"},
        {"empty prefix: missing Prefix is no match", REG_MULTI_SZ, MultiString({"C:\\NoPrefix"}), "", ""},
        {"section without keys", REG_MULTI_SZ, MultiString({"C:\\NoKeys"}), "TQ01", ""},
        {"expandable list split at ';'", REG_EXPAND_SZ, std::string(" C:\\X;C:\\A\\B\\C") + '\0', "VY02",
         "C:\\A\\B"},
        {"expandable list, leading blanks", REG_EXPAND_SZ, std::string("   C:\\A") + '\0', "TQ01", "C:\\A"},
        {"plain text is no list", REG_SZ, std::string("C:\\A") + '\0', "TQ01", ""},
        {"number is no list", REG_DWORD, std::string("\1\0\0\0", 4), "TQ01", ""},
        {"drive root ends the walk", REG_MULTI_SZ, MultiString({"C:\\Missing"}), "TQ01", ""},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same value is rewritten for each case with the case's type and raw bytes.
        ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, "Software\\Probe", "List", c.type, c.bytes));
        EXPECT_EQ(FindRootInSourceList("Software\\Probe", "List", c.prefix), c.expected);
    }
    // A missing value and a missing key both give "".
    EXPECT_EQ(FindRootInSourceList("Software\\Probe", "Missing", "TQ01"), "");
    EXPECT_EQ(FindRootInSourceList("Software\\NoSuchKey", "List", "TQ01"), "");
    EXPECT_TRUE(log.Lines().empty());
}

struct CoinstallerCase {
    const char* name;
    std::string inf;  // empty: no INF file
    Files files;
    bool x64;
    const char* expected;
};

TEST_F(MediaSearchTest, CoinstallerFolderIsFoundUnderProgramFiles) {
    const std::string tq = "[CoInstallers_Files]\r\nTQ01coin.dll=1\r\nVY02coin.dll=1\r\n";
    const std::string vy = "[CoInstallers_Files]\r\nvy02coin.dll\r\n";
    const std::string other = "[CoInstallers_Files]\r\nAB12coin.dll\r\n";
    const char* const tarvion = "C:\\Program Files\\Tarvion Laser\\Install\\x86\\TQ01soft.dll";
    // The root is the Program Files folder holding Install\x86\<prefix>soft.dll, with the prefix
    // taken from the first key of [CoInstallers_Files], so TQ01 wins over VY02. TQ looks only in
    // Tarvion folders and VY only in Vesk ones. A 64-bit image uses Install\x64 under Program
    // Files (x86). Without the section or without the INF, a plain soft.dll is looked for.
    const CoinstallerCase cases[] = {
        {"TQ: Tarvion folders only", tq,
         {{"C:\\Program Files\\Another\\Install\\x86\\TQ01soft.dll", "x"}, {tarvion, "x"}}, false,
         "C:\\Program Files\\Tarvion Laser"},
        {"TQ: other folders are not searched", tq, {{"C:\\Program Files\\Another\\Install\\x86\\TQ01soft.dll", "x"}},
         false, ""},
        {"TQ: first key in file order decides", tq, {{"C:\\Program Files\\Vesk\\Install\\x86\\VY02soft.dll", "x"}},
         false, ""},
        {"VY without regard to case", vy, {{"C:\\Program Files\\Vesk Print\\Install\\x86\\vy02soft.dll", "x"}}, false,
         "C:\\Program Files\\Vesk Print"},
        {"other prefix: every folder", other, {{"C:\\Program Files\\Any\\Install\\x86\\AB12soft.dll", "x"}}, false,
         "C:\\Program Files\\Any"},
        // On a 64-bit Windows this 32-bit program's Program Files is the x86 one.
        {"x64 looks in Install\\x64", tq,
         {{"C:\\Program Files (x86)\\Tarvion Laser\\Install\\x86\\TQ01soft.dll", "x"},
          {"C:\\Program Files (x86)\\Tarvion x64\\Install\\x64\\TQ01soft.dll", "x"},
          {"C:\\Program Files\\Tarvion Native\\Install\\x64\\TQ01soft.dll", "x"}},
         true, "C:\\Program Files (x86)\\Tarvion x64"},
        {"a file named like a folder is skipped", tq, {{"C:\\Program Files\\Tarvion", "x"}}, false, ""},
        {"no co-installer section: soft.dll anywhere", "[Version]\r\nSignature=x\r\n",
         {{"C:\\Program Files\\Plain\\Install\\x86\\soft.dll", "x"}}, false, "C:\\Program Files\\Plain"},
        {"no INF: soft.dll anywhere", "", {{"C:\\Program Files\\Plain\\Install\\x86\\soft.dll", "x"}}, false,
         "C:\\Program Files\\Plain"},
        {"nothing installed", tq, {}, false, ""},
    };
    for (const CoinstallerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // "XP64" is a 64-bit image and "XP" a 32-bit one.
        testsupport::MachineImage fresh(c.x64 ? "XP64" : "XP");
        imagefiles::LogCapture caseLog("C:\\logs\\coinst.log");
        if (!c.inf.empty()) imagefiles::Put("C:\\drivers\\printer.inf", c.inf);
        PutAll(c.files);
        EXPECT_EQ(FindRootFromInfCoinstaller("C:\\drivers\\printer.inf"), c.expected);
        EXPECT_TRUE(caseLog.Lines().empty());
    }
}

TEST_F(MediaSearchTest, CdRootIsTheFirstCdromDriveWithProductIni) {
    // Only E, F and G are CD-ROMs. D and H get product.ini files but never count, and E's file is
    // not under "config".
    SetDrives({{'C', "fixed"}, {'D', "fixed"}, {'E', "cdrom"}, {'F', "cdrom"}, {'G', "cdrom"}, {'H', "remote"}});
    EXPECT_EQ(FindCdRootWithProductIni(), "");
    imagefiles::Put("D:\\install\\config\\product.ini", ProductIni(""));
    imagefiles::Put("H:\\install\\config\\product.ini", ProductIni(""));
    imagefiles::Put("E:\\install\\product.ini", ProductIni(""));
    EXPECT_EQ(FindCdRootWithProductIni(), "");
    imagefiles::Put("G:\\install\\config\\product.ini", ProductIni(""));
    // G: is the first CD-ROM with a product.ini in the right place.
    EXPECT_EQ(FindCdRootWithProductIni(), "G:");
    imagefiles::Put("F:\\INSTALL\\Config\\PRODUCT.INI", "");
    // F: comes before G: in drive order. Its path differs only in case and the file is empty, so
    // the file being there is enough.
    EXPECT_EQ(FindCdRootWithProductIni(), "F:");
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
