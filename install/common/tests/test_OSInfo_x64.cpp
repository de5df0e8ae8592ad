// The 64-bit flag: the programs are 32-bit, so on an x64 Windows they run
// under WOW64, which IsWow64Process reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineImage.h"
#include "OSInfo.h"
#include "RegistryTestUtil.h"

namespace {

using Tags = std::vector<std::string>;

// IsWow64 reports the x64 setting of the image. Each value gets a fresh image.
TEST(OSInfoX64, IsWow64FollowsTheMachine) {
    for (bool x64 : {false, true}) {
        SCOPED_TRACE(x64);
        testsupport::MachineImage image;
        testutil::SetImageX64(x64);
        EXPECT_EQ(IsWow64(), x64);
    }
}

// On x64, NT 5.1, 5.2, 5.3, 6.0 and 2000 ask for the flag and get true. XP and 2003 replace X86
// with X64 and add XPX64 or 2K3X64 before the service-pack tag, and Vista adds VISTA64 before X64.
// 2000 keeps X86 even with the flag set. NT 4, major 7 and Me never ask, so their flag stays
// false. On a 32-bit machine the same versions keep their X86 tags.
TEST(OSInfoX64, SixtyFourBitSystemsGetTheirTags) {
    struct Case {
        bool x64;
        const char* versionNumber;  // Windows 95, 98 and Me
        const char* currentVersion;
        const char* csdVersion;
        int type;
        bool is64;
        Tags tags;
    } cases[] = {
        {true, "", "5.2", "Service Pack 1", OSTypeNT52, true,
         {"2K", "2K3", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X64", "2K3X64", "2K3SP1"}},
        {true, "", "5.2", "", OSTypeNT52, true,
         {"2K", "2K3", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X64", "2K3X64"}},
        {true, "", "5.1", "Service Pack 2", OSTypeXP, true,
         {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X64", "XPX64", "XPSP2"}},
        {true, "", "6.0", "", OSTypeVista, true, {"VISTA", "NT_VISTA", "2K_VISTA", "VISTA64", "X64"}},
        // Windows 2000 has no 64-bit tags, but the flag is still asked.
        {true, "", "5.0", "", OSTypeWin2000, true, {"2K", "2K_ONLY", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86"}},
        {true, "", "5.3", "", OSTypeUnknown, true, {}},
        // NT 4, an unknown major and Windows 9x never ask.
        {true, "", "4.0", "", OSTypeNT4, false, {"NT", "NT_XP", "NT_VISTA", "X86"}},
        {true, "", "7.0", "", OSTypeUnknown, false, {}},
        {true, "4.90.3000", "", "", OSTypeWinMe, false, {"ME", "9X", "X86"}},
        // The same systems on a 32-bit machine.
        {false, "", "5.2", "", OSTypeNT52, false, {"2K", "2K3", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86"}},
        {false, "", "5.1", "", OSTypeXP, false, {"XP", "NT_XP", "2K_XP", "NT_VISTA", "2K_VISTA", "X86", "XPX86"}},
        {false, "", "6.0", "", OSTypeVista, false, {"VISTA", "NT_VISTA", "2K_VISTA", "X86"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x64 ? "x64 " : "x86 ") + c.versionNumber + c.currentVersion);
        // Each case gets a fresh image. The x64 setting and the version values are written before
        // OSInfo is built, because it reads them when constructed.
        testsupport::MachineImage image;
        testutil::SetImageX64(c.x64);
        // An empty text writes nothing, so most cases have only the NT key.
        testutil::WriteWindows9xVersion(c.versionNumber, "");
        testutil::WriteWindowsNTVersion(c.currentVersion, c.csdVersion);
        OSInfo os;
        EXPECT_EQ(os.getType(), c.type);
        EXPECT_EQ(os.is64Bit(), c.is64);
        std::vector<CStdString> tags;
        os.getOSTags(tags);
        EXPECT_EQ(Tags(tags.begin(), tags.end()), c.tags);
    }
}

}  // namespace
