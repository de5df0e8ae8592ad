// Device sets and the configuration manager.
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"

namespace {

using conformance::kUntouchedError;

// A class GUID that the test uses for a class with no devices. SetupDiGetClassDevsA must still
// return a valid set for it, and that set must be empty.
const GUID kBogusClass = {0x0badc0de, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78}};

TEST(DeviceSets, AClassWithoutDevicesGivesAnEmptySet) {
    SetLastError(kUntouchedError);
    HDEVINFO set = SetupDiGetClassDevsA(&kBogusClass, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    // In an empty set, index 0 is already past the end, so enumeration stops at once with
    // ERROR_NO_MORE_ITEMS.
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // A cbSize one byte short is refused as a bad user buffer. This is checked after the index
    // case to show that the size check fails on its own, even where the index would also fail.
    data.cbSize = sizeof data - 1;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST(DeviceSets, NoClassNeedsAllClasses) {
    SetLastError(kUntouchedError);
    // Without DIGCF_ALLCLASSES, a null class GUID is a parameter error rather than an empty set.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DeviceSets, PropertiesOfPresentDevicesAreSizedFirst) {
    SKIP_ON_WINE("the ANSI property call reports too small a size for an id list and returns it cut short, "
                 "without its closing zeros");
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        DWORD required = 0, type = 0;
        SetLastError(kUntouchedError);
        // A null buffer of size zero asks only for the size. A device that has no hardware-id
        // value reports ERROR_INVALID_DATA instead and is skipped.
        BOOL got = SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, nullptr, 0, &required);
        EXPECT_FALSE(got);
        const DWORD error = GetLastError();
        EXPECT_TRUE(error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_INVALID_DATA) << error;
        if (error != ERROR_INSUFFICIENT_BUFFER) continue;
        std::vector<BYTE> ids(required);
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, ids.data(), required,
                                                      &required));
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        // A REG_MULTI_SZ list ends in two zero bytes: one closes its last string and one closes
        // the list. Hence at least two bytes.
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ(ids[ids.size() - 1], 0);
        EXPECT_EQ(ids[ids.size() - 2], 0);
    }
    // The loop ends only when enumeration fails, so the last error it leaves must be
    // ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST(DeviceSets, TheConfigurationManagerIsLoadedByName) {
    HMODULE cfgmgr = LoadLibraryA("cfgmgr32.dll");
    ASSERT_NE(cfgmgr, nullptr);
    EXPECT_NE(GetProcAddress(cfgmgr, "CM_Get_DevNode_Status"), nullptr);
    EXPECT_TRUE(FreeLibrary(cfgmgr));
}

}  // namespace
