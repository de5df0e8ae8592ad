// Network connections and WinSock's names.
#include <cstring>

#include "conformance.h"

namespace {

TEST(Network, AnUnknownComputerIsNotFound) {
    SKIP_ON_WINE("Wine has no network provider: every connection fails with ERROR_NO_NETWORK");
    NETRESOURCEA resource;
    std::memset(&resource, 0, sizeof resource);
    resource.dwType = RESOURCETYPE_DISK;
    char remote[] = "\\\\NO-SUCH-COMPUTER-7Q";
    resource.lpRemoteName = remote;
    EXPECT_EQ(WNetAddConnection2A(&resource, "secret", "Administrator", 0), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

TEST(Network, CancellingWhatIsNotConnectedFails) {
    SKIP_ON_WINE("Wine has no network provider: cancelling fails with ERROR_NO_NETWORK");
    EXPECT_EQ(WNetCancelConnection2A("\\\\NO-SUCH-COMPUTER-7Q", 0, TRUE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
}

TEST(WinSock, NamesNeedAStartup) {
    SKIP_ON_WINE("Wine answers gethostname before WSAStartup");
    char name[256];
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
    EXPECT_EQ(gethostname(name, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_length, 4);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(local->h_addr_list[0])), "127.0.0.1");
    hostent* dotted = gethostbyname("10.1.2.3");
    ASSERT_NE(dotted, nullptr);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(dotted->h_addr_list[0])), "10.1.2.3");

    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

}  // namespace
