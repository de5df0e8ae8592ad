/*
 * Tests for ProductIni, which reads one product.ini and answers lookups from it. Each case writes
 * the file with PutIni and reads it through ReadProduct, or switches the simulated running system
 * with UseImage. The tests cover how driver folders are chosen per platform family, which
 * platforms are supported, and how single values and key lists are read. They also check that ARP
 * and system-requirement values expand %Key% from the loaded NLS texts, and what every getter
 * returns and leaves untouched when nothing was read or a key is missing.
 */
#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "ProductIni.h"

namespace {

using configtest::ConfigTest;
using configtest::PutIni;

// ASSERT_TRUE in a void helper returns only from the helper, so a failed read is reported but the
// calling test goes on.
void ReadProduct(const std::string& text) {
    PutIni("C:\\pkg\\config\\product.ini", text);
    ASSERT_TRUE(ProductIni::Read("C:\\pkg\\config\\product.ini"));
}

// Each platform family has its own folder, so a result names exactly one family.
const char kDriverDirs[] =
    "[GENERAL]\n"
    "DriverDir9X=drv\\9x\n"
    "DriverDirNT=drv\\nt4\n"
    "DriverDir2K=drv\\w2k\n"
    "DriverDirXP=drv\\xp\n"
    "DriverDirX64=drv\\x64\n";

TEST_F(ConfigTest, DriverDirFollowsThePlatformFamily) {
    struct Case {
        int type;
        bool withXP;
        const char* expected;
    } cases[] = {
        {OSTypeWin95, true, "drv\\9x"},  {OSTypeWin98, true, "drv\\9x"},   {OSTypeWinMe, true, "drv\\9x"},
        {OSTypeNT4, true, "drv\\nt4"},   {OSTypeWin2000, true, "drv\\w2k"}, {OSTypeXP, true, "drv\\xp"},
        {OSTypeXP, false, "drv\\w2k"},   {OSTypeNT52, true, "drv\\w2k"},  {OSTypeVista, true, "drv\\w2k"},
        {OSTypeX64, true, "drv\\x64"},
    };
    // 95, 98 and Me share the 9x folder. NT52 and Vista use the 2000 folder, and so does XP when
    // its key is absent.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.withXP ? " with XP" : " without XP"));
        configtest::ResetProcessState();
        std::string text = kDriverDirs;
        // Replacing the first two characters with ";;" turns the XP line into a comment, so
        // DriverDirXP is no longer a key.
        if (!c.withXP) text.replace(text.find("DriverDirXP"), 2, ";;");
        ReadProduct(text);
        CStdString dir = "untouched";
        EXPECT_TRUE(ProductIni::GetDriverDir(dir, OSInfo(c.type)));
        EXPECT_EQ(dir, c.expected);
    }
}

TEST_F(ConfigTest, DriverDirOfTheRunningSystem) {
    struct Case {
        const char* os;
        const char* expected;
    } cases[] = {{"XP", "drv\\xp"}, {"XP64", "drv\\x64"}, {"VISTA64", "drv\\x64"}, {"2000", "drv\\w2k"},
                 {"98", "drv\\9x"}};
    // Both 64-bit images, XP64 and VISTA64, get the X64 folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        UseImage(c.os);
        ReadProduct(kDriverDirs);
        CStdString dir;
        EXPECT_TRUE(ProductIni::GetDriverDirForThisOS(dir));
        EXPECT_EQ(dir, c.expected);
    }
}

TEST_F(ConfigTest, DriverDirMissingLeavesTheOutput) {
    CStdString dir = "untouched";
    // Before any product.ini is read the lookup fails.
    EXPECT_FALSE(ProductIni::GetDriverDir(dir, OSInfo(OSTypeXP)));  // nothing read
    ReadProduct("[GENERAL]\nDriverDir9X=drv\\9x\n");
    EXPECT_FALSE(ProductIni::GetDriverDir(dir, OSInfo(OSTypeWin2000)));
    // A failed lookup leaves the output string as it was.
    EXPECT_EQ(dir, "untouched");
}

TEST_F(ConfigTest, SingleValuesAnswerWhetherTheKeyExists) {
    // Section and key names match without regard to case, and a key with an empty value still
    // counts as present.
    ReadProduct("[general]\nproductkey=PKG-1\nOEMDisplay=\n[Other]\nKey=v\n");
    CStdString value = "untouched";
    EXPECT_TRUE(ProductIni::GetProductKey(value));
    EXPECT_EQ(value, "PKG-1");
    EXPECT_TRUE(ProductIni::GetOEMDisplay(value));
    EXPECT_EQ(value, "");
    value = "untouched";
    EXPECT_FALSE(ProductIni::GetLogName(value));
    EXPECT_FALSE(ProductIni::GetValue("Missing", "Key", value));
    EXPECT_FALSE(ProductIni::GetValue("Other", "Missing", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(ProductIni::GetValue("OTHER", "key", value));
    EXPECT_EQ(value, "v");
}

TEST_F(ConfigTest, ReadFailsForAMissingFile) {
    // A missing file makes Read fail, and later getters report no value.
    EXPECT_FALSE(ProductIni::Read("C:\\pkg\\config\\product.ini"));
    CStdString value;
    EXPECT_FALSE(ProductIni::GetProductKey(value));
}

TEST_F(ConfigTest, PlatformCheckOnImages) {
    struct Case {
        const char* os;
        // For each os image, product is the product.ini text, or null when none is read.
        const char* product;  // null: no product.ini read
        bool supported;
    } cases[] = {
        {"XP", nullptr, true},
        {"XP", "[GENERAL]\nProductKey=P\n", true},
        {"XP", "[GENERAL]\nPlatform=\n", false},
        {"XP", "[GENERAL]\nPlatform=xp,2k\n", true},
        {"2000", "[GENERAL]\nPlatform=xp,2k\n", true},
        {"98", "[GENERAL]\nPlatform=xp,2k\n", false},
        {"NT4", "[GENERAL]\nPlatform=9X,NT_XP\n", true},
        {"VISTA64", "[GENERAL]\nPlatform=vista64\n", true},
        {"VISTA", "[GENERAL]\nPlatform=VISTA64\n", false},
        // The split drops the blanks after a comma.
        {"XP", "[GENERAL]\nPlatform=2K, XP\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + (c.product ? c.product : "(none)"));
        UseImage(c.os);
        if (c.product) ReadProduct(c.product);
        EXPECT_EQ(ProductIni::IsPlatformSupported(), c.supported);
    }
}

TEST_F(ConfigTest, PlatformListSplitsAtCommas) {
    std::vector<CStdString> platforms;
    EXPECT_FALSE(ProductIni::GetPlatforms(platforms));
    ReadProduct("[GENERAL]\nPlatform=XP,2K,,VISTA\n");
    EXPECT_TRUE(ProductIni::GetPlatforms(platforms));
    // Entries keep their order, and the empty entry between two commas is kept.
    EXPECT_EQ(configtest::Strings(platforms), (std::vector<std::string>{"XP", "2K", "", "VISTA"}));
}

TEST_F(ConfigTest, ArpValuesExpandTheirTextKeys) {
    configtest::LoadTexts("en", "AppName=Printer Suite\nVendor=ACME\n");
    ReadProduct(
        "[ARP_INFORMATION]\n"
        "DisplayName=  %AppName% Deluxe Edition  \n"
        "Publisher=  Plain words  \n"
        "Comments=Print 100% Pack\n"
        "Both=%AppName% by %Vendor%!\n"
        "Trailing=%Vendor% 50%\n"
        "Unknown=%NoSuchKey% x\n"
        "publisher=Last one wins\n");
    NoCaseTextMap values;
    values["DISPLAYNAME"] = "old";
    // The existing "DISPLAYNAME" entry is overwritten through the case-blind map, so six keys
    // remain. Values lose their outer blanks, and a lone % stays as it is. An unknown %Key%
    // becomes #Key#, and the later "publisher" line replaces Publisher.
    EXPECT_TRUE(ProductIni::ReadArpInformation(values));
    EXPECT_EQ(values.size(), 6u);
    EXPECT_EQ(values["DisplayName"], "Printer Suite Deluxe Edition");
    EXPECT_EQ(values["Publisher"], "Last one wins");
    EXPECT_EQ(values["Comments"], "Print 100% Pack");
    EXPECT_EQ(values["Both"], "Printer Suite by ACME!");
    EXPECT_EQ(values["Trailing"], "ACME 50%");
    EXPECT_EQ(values["Unknown"], "#NoSuchKey# x");
}

TEST_F(ConfigTest, ArpInformationMissingOrEmpty) {
    NoCaseTextMap values;
    EXPECT_FALSE(ProductIni::ReadArpInformation(values));
    ReadProduct("[ARP_INFORMATION]\n[GENERAL]\nProductKey=P\n");
    // A present but empty ARP section still reports failure.
    EXPECT_FALSE(ProductIni::ReadArpInformation(values));
    EXPECT_TRUE(values.empty());
}

TEST_F(ConfigTest, SystemRequirementsAreExpanded) {
    configtest::LoadTexts("en", "MinMemory=40\n");
    NoCaseTextMap values;
    EXPECT_TRUE(ProductIni::ReadSystemRequirements(values));  // no section: still true
    EXPECT_TRUE(values.empty());
    // Text keys expand inside a comma-separated value too.
    ReadProduct("[SYSTEM_REQUIREMENT]\nMemory=%MinMemory%,60,80\nDiskSpace=100\n");
    EXPECT_TRUE(ProductIni::ReadSystemRequirements(values));
    EXPECT_EQ(values["memory"], "40,60,80");
    EXPECT_EQ(values["DISKSPACE"], "100");
}

TEST_F(ConfigTest, VariablesInFileOrderWithTheirLastValue) {
    ReadProduct("[Variables]\nB=2\nA=1\nb=3\nNoEquals\nEmpty=\n");
    std::vector<CStdString> variables{"Given=0"};
    EXPECT_TRUE(ProductIni::ReadVariables(variables));
    // New entries follow the existing ones, in order of each key's first appearance with its last
    // value, so B and b merge into "B=3". A line without "=" gives an empty value.
    EXPECT_EQ(configtest::Strings(variables), (std::vector<std::string>{"Given=0", "B=3", "A=1", "NoEquals=", "Empty="}));
}

}  // namespace
