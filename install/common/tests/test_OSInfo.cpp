/*
 * Tests OS detection from the version values a 32-bit Windows keeps in its registry. Each case
 * writes the 9x and NT values into a fresh image, builds an OSInfo, and compares type, major and
 * minor version, the 64-bit flag, tags and log lines. OSInfo reads the registry when it is
 * constructed and again on initialize(). The constructor that takes a type skips that reading and
 * leaves both versions at 0. getOSTags appends family tags and a service-pack tag built from the
 * CSD version. The last tests cover the code-page conversions, whose arrays callers free with
 * delete[].
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineImage.h"
#include "OSInfo.h"
#include "RegistryTestUtil.h"

namespace {

using Tags = std::vector<std::string>;
using Lines = std::vector<std::string>;

// getOSTags appends to the vector given. Starting from an empty one gives only this object's tags,
// converted so EXPECT_EQ can compare them.
Tags TagsOf(const OSInfo& os) {
    std::vector<CStdString> tags;
    os.getOSTags(tags);
    return Tags(tags.begin(), tags.end());
}

// The version values as the registry of a 32-bit Windows holds them; an
// empty text is a value that is not there.
struct VersionCase {
    const char* versionNumber;  // Windows 95, 98 and Me
    // For 4.10 it decides 98 SE. Blanks are trimmed and case is ignored, so " A " and "a" both
    // count, while "B" gives plain 98.
    const char* subVersion;
    const char* currentVersion;  // Windows NT
    const char* csdVersion;
    int type;
    int major;
    int minor;
    Tags tags;
    // The exact lines expected in the log; empty means nothing was logged.
    Lines log;
};

// Only non-empty values are written. OSInfo is built after the writes because it reads them when
// constructed. The default image is 32-bit, so is64Bit must be false.
void CheckDetection(const VersionCase& c) {
    testsupport::MachineImage image;
    testutil::LogCapture log;
    testutil::WriteWindows9xVersion(c.versionNumber, c.subVersion);
    testutil::WriteWindowsNTVersion(c.currentVersion, c.csdVersion);
    OSInfo os;
    EXPECT_EQ(os.getType(), c.type);
    EXPECT_EQ(os.getMajorVersion(), c.major);
    EXPECT_EQ(os.getMinorVersion(), c.minor);
    EXPECT_FALSE(os.is64Bit());
    EXPECT_EQ(TagsOf(os), c.tags);
    EXPECT_EQ(log.Lines(), c.log);
}

// Major and minor come from the dotted VersionNumber ("4.03.1214" gives 4 and 3; a bare "4" gives
// 4 and 0). A 9x major of 5 leaves the type unknown but keeps the numbers, and logs one line.
TEST(OSInfo, DetectsWindows9xFromVersionNumber) {
    const VersionCase cases[] = {
        {"4.00.950", "", "", "", OSTypeWin95, 4, 0, {"95", "9X", "X86"}, {}},
        {"4.03.1214", "B", "", "", OSTypeWin95, 4, 3, {"95", "9X", "X86"}, {}},
        {"4.10.1998", "", "", "", OSTypeWin98, 4, 10, {"98", "9X", "X86"}, {}},
        {"4.10.2222", " A ", "", "", OSTypeWin98SE, 4, 10, {"98", "98SE", "9X", "X86"}, {}},
        {"4.10.2222", "a", "", "", OSTypeWin98SE, 4, 10, {"98", "98SE", "9X", "X86"}, {}},
        {"4.10.2222", "B", "", "", OSTypeWin98, 4, 10, {"98", "9X", "X86"}, {}},
        {"4.90.3000", "", "", "", OSTypeWinMe, 4, 90, {"ME", "9X", "X86"}, {}},
        // The 9x key wins over the NT key when both are there.
        {"4.90.3000", "", "5.1", "Service Pack 2", OSTypeWinMe, 4, 90, {"ME", "9X", "X86"}, {}},
        {"5.00", "", "", "", OSTypeUnknown, 5, 0, {}, {"OSInfo::initialize: invalid 9X version (major: 5, minor: 0)"}},
        {"4", "", "", "", OSTypeWin95, 4, 0, {"95", "9X", "X86"}, {}},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(c.versionNumber) + " / " + c.subVersion);
        CheckDetection(c);
    }
}

// The service-pack tag is the type's base name plus "SP" and the number: NTSP6, 2KSP4, XPSP2,
// 2K3SP1. "Service Pack " and "Update" give no tag, while a bare "7" gives XPSP7. A major outside
// the known ones is logged, and a missing CurrentVersion logs one line and leaves the versions at
// 0.
TEST(OSInfo, DetectsWindowsNTFromCurrentVersion) {
    const VersionCase cases[] = {
        {"", "", "4.0", "Service Pack 6", OSTypeNT4, 4, 0, {"NT", "NT_XP", "NT_VISTA", "X86", "NTSP6"}, {}},
        {"", "", "5.0", "", OSTypeWin2000, 5, 0,
         {"2K", "2K_ONLY", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86"}, {}},
        {"", "", "5.0", "Service Pack 4", OSTypeWin2000, 5, 0,
         {"2K", "2K_ONLY", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "2KSP4"}, {}},
        {"", "", "5.1", "Service Pack 2", OSTypeXP, 5, 1,
         {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86", "XPSP2"}, {}},
        {"", "", "5.2", "Service Pack 1", OSTypeNT52, 5, 2,
         {"2K", "2K3", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "2K3SP1"}, {}},
        {"", "", "6.0", "", OSTypeVista, 6, 0, {"VISTA", "NT_VISTA", "2K_VISTA", "X86"}, {}},
        // The service-pack number is the word after the last blank, before a comma.
        {"", "", "5.1", "Service Pack 3, v.3311", OSTypeXP, 5, 1,
         {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86", "XPSP3"}, {}},
        {"", "", "5.1", "Service Pack ", OSTypeXP, 5, 1,
         {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86"}, {}},
        {"", "", "5.1", "Update", OSTypeXP, 5, 1, {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86"}, {}},
        {"", "", "5.1", "7", OSTypeXP, 5, 1,
         {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86", "XPSP7"}, {}},
        // An unknown minor of 5 leaves the type unknown without a line; the
        // service pack is still read, and its tag has no base.
        {"", "", "5.3", "Service Pack 2", OSTypeUnknown, 5, 3, {"SP2"}, {}},
        {"", "", "7.0", "Service Pack 1", OSTypeUnknown, 7, 0, {},
         {"OSInfo::initialize: invalid NT version (major: 7, minor 0)"}},
        {"", "", "3.51", "", OSTypeUnknown, 3, 51, {}, {"OSInfo::initialize: invalid NT version (major: 3, minor 51)"}},
        {"", "", "", "Service Pack 2", OSTypeUnknown, 0, 0, {},
         {"OSInfo::initialize: could not locate version info in the registry!"}},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(c.currentVersion) + " / " + c.csdVersion);
        CheckDetection(c);
    }
}

// Each object reads the registry as it stands when constructed. initialize() reads it again, so
// before then matches after.
TEST(OSInfo, EachObjectDetectsAfresh) {
    testsupport::MachineImage image;
    testutil::WriteWindowsNTVersion("5.0", "");
    OSInfo before;
    testutil::WriteWindowsNTVersion("6.0", "");
    OSInfo after;
    EXPECT_EQ(before.getType(), OSTypeWin2000);
    EXPECT_EQ(after.getType(), OSTypeVista);
    before.initialize();
    EXPECT_EQ(before.getType(), OSTypeVista);
}

// No image is made here. The type is taken as given, so the versions stay 0 and the family
// questions follow the type alone. X64 answers only is64Bit and tags only X64, NT52 counts as XP
// or later, and 10 answers nothing and has no tags.
TEST(OSInfo, FamilyQuestionsFollowTheType) {
    struct Case {
        int type;
        bool win9x, nt, win2kOrLater, xpOrLater, is64, vista;
        Tags tags;
    } cases[] = {
        {OSTypeUnknown, false, false, false, false, false, false, {}},
        {OSTypeWin95, true, false, false, false, false, false, {"95", "9X", "X86"}},
        {OSTypeWin98, true, false, false, false, false, false, {"98", "9X", "X86"}},
        {OSTypeWin98SE, true, false, false, false, false, false, {"98", "98SE", "9X", "X86"}},
        {OSTypeWinMe, true, false, false, false, false, false, {"ME", "9X", "X86"}},
        {OSTypeNT4, false, true, false, false, false, false, {"NT", "NT_XP", "NT_VISTA", "X86"}},
        {OSTypeWin2000, false, true, true, false, false, false,
         {"2K", "2K_ONLY", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86"}},
        {OSTypeNT52, false, true, true, true, false, false,
         {"2K", "2K3", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86"}},
        {OSTypeXP, false, true, true, true, false, false,
         {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86"}},
        {OSTypeX64, false, false, false, false, true, false, {"X64"}},
        {OSTypeVista, false, true, true, true, false, true, {"VISTA", "NT_VISTA", "2K_VISTA", "X86"}},
        {10, false, false, false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        OSInfo os(c.type);
        EXPECT_EQ(os.getType(), c.type);
        EXPECT_EQ(os.isWin9x(), c.win9x);
        EXPECT_EQ(os.isNT(), c.nt);
        EXPECT_EQ(os.isWin2KOrLater(), c.win2kOrLater);
        EXPECT_EQ(os.isXPOrLater(), c.xpOrLater);
        EXPECT_EQ(os.is64Bit(), c.is64);
        EXPECT_EQ(os.isVista(), c.vista);
        EXPECT_EQ(os.getMajorVersion(), 0);
        EXPECT_EQ(os.getMinorVersion(), 0);
        EXPECT_EQ(TagsOf(os), c.tags);
    }
}

// Tags already in the vector are kept, and each call adds its own after them.
TEST(OSInfo, TagsAreAppended) {
    std::vector<CStdString> tags = {"KEPT"};
    OSInfo(OSTypeX64).getOSTags(tags);
    OSInfo(OSTypeWinMe).getOSTags(tags);
    EXPECT_EQ(Tags(tags.begin(), tags.end()), (Tags{"KEPT", "X64", "ME", "9X", "X86"}));
}

// WideToMultiByte and MultiByteToWide return new[] arrays that include the terminator. Given null,
// they return null.
TEST(OSInfoText, ConversionsUseTheAnsiCodePage) {
    // The test image has code page 1252.
    struct Case {
        std::u16string wide;
        std::string ansi;
    } cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"caf\u00e9 \u20ac", "caf\xe9 \x80"},
        {u"C:\\Program Files\\x", "C:\\Program Files\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ansi);
        char* chars = WideToMultiByte(c.wide.c_str());
        ASSERT_NE(chars, nullptr);
        // The array holds the text and its terminator.
        EXPECT_EQ(std::string(chars, c.ansi.size() + 1), std::string(c.ansi.c_str(), c.ansi.size() + 1));
        delete[] chars;

        WCHAR* wide = MultiByteToWide(c.ansi.c_str());
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide, c.wide.size() + 1), std::u16string(c.wide.c_str(), c.wide.size() + 1));
        delete[] wide;

        wide = StringToWide(c.ansi);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide), c.wide);
        delete[] wide;

        EXPECT_EQ(WideToString(c.wide.c_str()), c.ansi);
    }
    EXPECT_EQ(WideToMultiByte(nullptr), nullptr);
    EXPECT_EQ(MultiByteToWide(nullptr), nullptr);
    EXPECT_EQ(WideToString(nullptr), "");
}

TEST(OSInfoText, CopiesOfNarrowTexts) {
    for (const char* text : {"", "abc", "C:\\x y\\\xe9"}) {
        SCOPED_TRACE(text);
        char* copy = DupString(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, text);
        delete[] copy;
        EXPECT_EQ(CharsToString(text), text);
    }
    // Embedded NULs are copied with the rest.
    CStdString withNul(std::string("a\0b", 3));
    // The copy takes the CStdString's whole length, embedded NUL included, and adds a terminator
    // after the third character.
    char* copy = DupString(withNul);
    EXPECT_EQ(std::string(copy, 4), std::string("a\0b\0", 4));
    delete[] copy;
    EXPECT_EQ(CharsToString(nullptr), "");
}

}  // namespace
