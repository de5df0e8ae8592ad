// Connections to the other computers of the image's network and WinSock's
// names, on an image of its own per test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FileUtil.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"

namespace {

const char kPassword[] = "Pa55-w0rd!";

DWORD Connect(const char* remote, const char* password, const char* user) {
    NETRESOURCEA resource{};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpRemoteName = const_cast<char*>(remote);
    return WNetAddConnection2A(&resource, password, user, 0);
}

bool CanReach(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

class Network : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = testsupport::AddNetworkComputer(image_.root(), "SERVER");
        testsupport::SetNetworkLogon(server_, "Administrator", kPassword);
        open_ = testsupport::AddNetworkComputer(image_.root(), "OPENBOX");
        old_ = testsupport::AddNetworkComputer(image_.root(), "OLDBOX", "98");
        testsupport::SetNetworkLogon(old_, "", kPassword);
        testsupport::AddNetworkComputer(image_.root(), "OFFLINE", "2000", false);
    }

    testsupport::MachineImage image_{"XP"};
    std::string server_, open_, old_;
};

TEST_F(Network, ConnectionsNeedTheComputersAccount) {
    struct Case {
        const char* remote;
        const char* password;
        const char* user;
        DWORD expected;
    };
    const Case cases[] = {
        {"\\\\NOSUCH", kPassword, "Administrator", ERROR_BAD_NETPATH},
        {"\\\\OFFLINE", nullptr, nullptr, ERROR_BAD_NETPATH},
        {"\\\\SERVER", "wrong", "Administrator", ERROR_LOGON_FAILURE},
        {"\\\\SERVER", kPassword, "Guest", ERROR_LOGON_FAILURE},
        {"\\\\SERVER", nullptr, nullptr, ERROR_LOGON_FAILURE},
        {"\\\\SERVER\\C$", "pa55-w0rd!", "Administrator", ERROR_LOGON_FAILURE},
        {"\\\\OLDBOX", "wrong", nullptr, ERROR_INVALID_PASSWORD},
        {"SERVER", kPassword, "Administrator", ERROR_BAD_NET_NAME},
        {"\\\\SERVER\\Q$", kPassword, "Administrator", ERROR_BAD_NET_NAME},
        {"\\\\OPENBOX", nullptr, nullptr, NO_ERROR},
        {"\\\\OLDBOX\\C$", kPassword, nullptr, NO_ERROR},
        {"\\\\server", kPassword, "SERVER\\administrator", NO_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Connect(c.remote, c.password, c.user), c.expected) << c.remote << " " << (c.user ? c.user : "");
        WNetCancelConnection2A(c.remote, 0, TRUE);
    }
}

TEST_F(Network, AConnectionOpensTheSharesAndTheRegistry) {
    // Without a password the computer is reached as before.
    EXPECT_TRUE(CanReach("\\\\OPENBOX\\C$\\"));
    // With one, only once connected.
    EXPECT_FALSE(CanReach("\\\\SERVER\\C$\\"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HKEY remote = nullptr;
    EXPECT_EQ(RegConnectRegistryA("\\\\SERVER", HKEY_LOCAL_MACHINE, &remote), ERROR_ACCESS_DENIED);

    ASSERT_EQ(Connect("\\\\SERVER", kPassword, "Administrator"), static_cast<DWORD>(NO_ERROR));
    // The share needs no account of its own now.
    ASSERT_EQ(Connect("\\\\SERVER\\C$", nullptr, nullptr), static_cast<DWORD>(NO_ERROR));
    EXPECT_TRUE(CanReach("\\\\SERVER\\C$\\"));
    EXPECT_TRUE(CanReach("\\\\SERVER\\ADMIN$"));
    ASSERT_EQ(RegConnectRegistryA("\\\\SERVER", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    RegCloseKey(remote);

    EXPECT_EQ(WNetCancelConnection2A("\\\\SERVER", 0, TRUE), static_cast<DWORD>(NO_ERROR));
    EXPECT_TRUE(CanReach("\\\\SERVER\\C$\\"));
    EXPECT_EQ(WNetCancelConnection2A("\\\\server\\c$", 0, TRUE), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(CanReach("\\\\SERVER\\C$\\"));
    EXPECT_EQ(WNetCancelConnection2A("\\\\SERVER", 0, TRUE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
    EXPECT_EQ(WNetCancelConnection2A("\\\\NOSUCH", 0, TRUE), static_cast<DWORD>(NERR_UseNotFound));
}

TEST_F(Network, ThePasswordNeverReachesTheJournal) {
    ASSERT_EQ(Connect("\\\\SERVER", kPassword, "Administrator"), static_cast<DWORD>(NO_ERROR));
    ASSERT_EQ(Connect("\\\\SERVER", "Wrong-Secret", "Administrator"), static_cast<DWORD>(ERROR_LOGON_FAILURE));
    ASSERT_EQ(WNetCancelConnection2A("\\\\SERVER", 0, TRUE), static_cast<DWORD>(NO_ERROR));
    const std::string journal = testsupport::ReadFileBytes(winshim::JournalPath());
    EXPECT_NE(journal.find("net: connected \\\\SERVER as Administrator"), std::string::npos) << journal;
    EXPECT_NE(journal.find("refused"), std::string::npos) << journal;
    EXPECT_NE(journal.find("net: disconnected \\\\SERVER"), std::string::npos) << journal;
    EXPECT_EQ(journal.find(kPassword), std::string::npos);
    EXPECT_EQ(journal.find("Wrong-Secret"), std::string::npos);
}

TEST_F(Network, NamesOfTheNetworkResolveToLoopbackAddresses) {
    SetLastError(0);
    EXPECT_EQ(gethostbyname("SERVER"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    char name[64];
    EXPECT_EQ(gethostname(name, sizeof name), SOCKET_ERROR);

    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "PRINTHOST");
    EXPECT_EQ(gethostname(name, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    hostent* own = gethostbyname("printhost");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(own->h_addr_list[0])), "127.0.0.1");
    EXPECT_EQ(own->h_length, 4);
    EXPECT_EQ(own->h_addr_list[1], nullptr);

    hostent* server = gethostbyname("server");
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->h_name, "SERVER");
    const std::string serverAddress = inet_ntoa(*reinterpret_cast<in_addr*>(server->h_addr_list[0]));
    EXPECT_EQ(serverAddress.rfind("127.", 0), 0u) << serverAddress;
    EXPECT_NE(serverAddress, "127.0.0.1");
    hostent* open = gethostbyname("OPENBOX");
    ASSERT_NE(open, nullptr);
    EXPECT_NE(inet_ntoa(*reinterpret_cast<in_addr*>(open->h_addr_list[0])), serverAddress);

    // An address given in the computer's settings is the one used.
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(open_, facts));
    facts.address = "127.0.9.9";
    ASSERT_TRUE(winshim::WriteMachineFacts(open_, facts));
    open = gethostbyname("OPENBOX");
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(open->h_addr_list[0])), "127.0.9.9");

    // Others go to the host's resolver.
    hostent* dotted = gethostbyname("10.1.2.3");
    ASSERT_NE(dotted, nullptr);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(dotted->h_addr_list[0])), "10.1.2.3");
    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(local->h_addr_list[0])), "127.0.0.1");
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

}  // namespace
