// Printer ports redirected to network printers: this process's
// redirections and the persistent ones, and the errors of each call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "RegistryText.h"
#include "win32.h"

namespace {

using testsupport::SetRegistryText;

std::string Connection(const char* device, DWORD& rc, DWORD size = 260) {
    std::vector<char> buffer(size + 1, '\0');
    rc = WNetGetConnectionA(device, buffer.data(), &size);
    return rc == NO_ERROR ? std::string(buffer.data()) : std::to_string(size);
}

TEST(RedirectedPorts, ProcessAndPersistentRedirectionsAndTheirErrors) {
    testsupport::MachineImage image("XP");
    testsupport::AddNetworkComputer(image.root(), "SRV");
    SetRegistryText(HKEY_CURRENT_USER, "Network\\LPT3", "RemotePath", "\\\\SRV\\Persistent");
    NETRESOURCEA resource;
    std::memset(&resource, 0, sizeof resource);
    resource.dwType = RESOURCETYPE_PRINT;
    char local[] = "lpt2:";
    char remote[] = "\\\\SRV\\Laser";
    resource.lpLocalName = local;
    resource.lpRemoteName = remote;
    ASSERT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(ERROR_ALREADY_ASSIGNED));
    char unknownLocal[] = "LPT2:";
    char unknownRemote[] = "\\\\NOWHERE\\Laser";
    resource.lpLocalName = unknownLocal;
    resource.lpRemoteName = unknownRemote;
    EXPECT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(ERROR_BAD_NETPATH));

    struct Case {
        const char* device;
        DWORD size;
        DWORD rc;
        std::string wanted;  // the name, or the size asked for
    } cases[] = {
        {"LPT2:", 260, NO_ERROR, "\\\\SRV\\Laser"},
        {"LPT2", 260, NO_ERROR, "\\\\SRV\\Laser"},
        {"LPT3:", 260, NO_ERROR, "\\\\SRV\\Persistent"},
        {"LPT2:", 11, ERROR_MORE_DATA, "12"},
        {"LPT2:", 12, NO_ERROR, "\\\\SRV\\Laser"},
        {"LPT1:", 260, ERROR_NOT_CONNECTED, ""},
        {"PRN", 260, ERROR_BAD_DEVICE, ""},
    };
    for (const Case& c : cases) {
        DWORD rc = 0;
        const std::string got = Connection(c.device, rc, c.size);
        EXPECT_EQ(rc, c.rc) << c.device << " " << c.size;
        if (!c.wanted.empty()) {
            EXPECT_EQ(got, c.wanted) << c.device << " " << c.size;
        }
    }
    EXPECT_EQ(WNetCancelConnection2A("LPT2:", 0, TRUE), static_cast<DWORD>(NO_ERROR));
    DWORD rc = 0;
    Connection("LPT2:", rc);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_NOT_CONNECTED));
    EXPECT_EQ(WNetCancelConnection2A("LPT2:", 0, TRUE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
}

}  // namespace
