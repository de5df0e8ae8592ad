// Device sets, network connections and WinSock's names.
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"

namespace {

using conformance::kUntouchedError;

// A class GUID that the cases expect to match no device on the machine, so the set built from it
// is empty.
const GUID kBogusClass = {0x0badc0de, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78}};

TEST(DeviceSets, AClassWithoutDevicesGivesAnEmptySet) {
    // The last error is seeded with a known value, so a later check shows that the call under test
    // set the error itself rather than leaving an earlier one.
    SetLastError(kUntouchedError);
    HDEVINFO set = SetupDiGetClassDevsA(&kBogusClass, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    // Index 0 of an empty set fails with ERROR_NO_MORE_ITEMS, the same answer that ends the loop
    // over a set that has devices.
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // With cbSize one byte short, the call fails with ERROR_INVALID_USER_BUFFER even though the
    // set is empty, so the size check comes before the end-of-set answer.
    data.cbSize = sizeof data - 1;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST(DeviceSets, NoClassNeedsAllClasses) {
    SetLastError(kUntouchedError);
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
        // This is the sizing call: a null buffer of size 0 fails, and required receives the byte
        // count to allocate.
        BOOL got = SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, nullptr, 0, &required);
        EXPECT_FALSE(got);
        const DWORD error = GetLastError();
        EXPECT_TRUE(error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_INVALID_DATA) << error;
        if (error != ERROR_INSUFFICIENT_BUFFER) continue;
        std::vector<BYTE> ids(required);
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, ids.data(), required,
                                                      &required));
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        // A REG_MULTI_SZ list closes with an empty string, so its last two bytes are zeros; this
        // needs at least 2 bytes.
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ(ids[ids.size() - 1], 0);
        EXPECT_EQ(ids[ids.size() - 2], 0);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST(DeviceSets, TheConfigurationManagerIsLoadedByName) {
    // The library is loaded by its name alone, and it must export CM_Get_DevNode_Status.
    HMODULE cfgmgr = LoadLibraryA("cfgmgr32.dll");
    ASSERT_NE(cfgmgr, nullptr);
    EXPECT_NE(GetProcAddress(cfgmgr, "CM_Get_DevNode_Status"), nullptr);
    EXPECT_TRUE(FreeLibrary(cfgmgr));
}

TEST(Network, AnUnknownComputerIsNotFound) {
    SKIP_ON_WINE("Wine has no network provider: every connection fails with ERROR_NO_NETWORK");
    NETRESOURCEA resource;
    std::memset(&resource, 0, sizeof resource);
    resource.dwType = RESOURCETYPE_DISK;
    // No computer of this name is expected to exist, so the call fails with ERROR_BAD_NETPATH even
    // though credentials are passed.
    char remote[] = "\\\\NO-SUCH-COMPUTER-7Q";
    resource.lpRemoteName = remote;
    EXPECT_EQ(WNetAddConnection2A(&resource, "secret", "Administrator", 0), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

TEST(Network, CancellingWhatIsNotConnectedFails) {
    SKIP_ON_WINE("Wine has no network provider: cancelling fails with ERROR_NO_NETWORK");
    // Cancelling a connection that was never made fails with ERROR_NOT_CONNECTED, even when forced
    // with TRUE.
    EXPECT_EQ(WNetCancelConnection2A("\\\\NO-SUCH-COMPUTER-7Q", 0, TRUE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
}

TEST(WinSock, NamesNeedAStartup) {
    SKIP_ON_WINE("Wine answers gethostname before WSAStartup");
    char name[256];
    // This needs no WSAStartup to be outstanding in the process; the next case balances its one
    // successful startup with WSACleanup.
    EXPECT_EQ(gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinSock, StartupNameAndCleanup) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(0, &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));

    char name[256];
    ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
    EXPECT_GT(std::strlen(name), 0u);
    // A 1-byte buffer cannot hold the name found above (at least one character) plus its
    // terminator, so the call fails with WSAEFAULT.
    EXPECT_EQ(gethostname(name, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_length, 4);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(local->h_addr_list[0])), "127.0.0.1");
    // A dotted address resolves to that same address.
    hostent* dotted = gethostbyname("10.1.2.3");
    ASSERT_NE(dotted, nullptr);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(dotted->h_addr_list[0])), "10.1.2.3");

    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

}  // namespace
