// Another computer as the target of an install, and host addresses, on an
// image of its own per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "NetComputer.h"
#include "Registry.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"

namespace {

using imagefiles::LogCapture;

const char kPassword[] = "S3cret-Admin";

class NetComputerTest : public ::testing::Test {
protected:
    void SetUp() override {
        remote_ = testsupport::AddNetworkComputer(image_.root(), "REMOTE", "XP");
        testsupport::SetNetworkLogon(remote_, "Administrator", kPassword);
    }

    static bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

    testsupport::MachineImage image_{"XP"};
    std::string remote_;
};

TEST_F(NetComputerTest, TheRightPasswordReachesTheAdministrativeShare) {
    LogCapture log;
    NetComputer computer("\\\\REMOTE", "Administrator", kPassword);
    // If Connect fails, the captured log lines are printed so the failure shows its reason.
    ASSERT_TRUE(computer.Connect()) << ::testing::PrintToString(log.Lines());
    // The other tests pass the bare name REMOTE, and GetAdminShare still begins with two
    // backslashes, so both spellings of the name are accepted.
    EXPECT_EQ(computer.GetAdminShare(), "\\\\REMOTE\\C$");
    EXPECT_TRUE(testsupport::FileExists(remote_ + "/drive_c/instdir.tmp"));
    EXPECT_TRUE(Exists("\\\\REMOTE\\C$\\instdir.tmp"));
    // The remote registry is read through its name while connected.
    Registry registry("REMOTE");
    // A Registry built with a computer name reads that machine's hive. Its SystemRoot of
    // C:\WINDOWS is what makes the share C$.
    EXPECT_EQ(registry.ReadString("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot"),
              "C:\\WINDOWS");
    // After Disconnect, both the share path and the remote registry fail. A failed read comes back
    // as an empty string.
    EXPECT_TRUE(computer.Disconnect());
    EXPECT_FALSE(Exists("\\\\REMOTE\\C$\\instdir.tmp"));
    EXPECT_EQ(Registry("REMOTE").ReadString("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot"),
              "");
}

// The admin share follows the drive letter of the remote SystemRoot. Once D:\WINNT is written, a
// new object picks D$ and writes instdir.tmp into drive_d.
TEST_F(NetComputerTest, ASystemFolderOnDriveDGivesTheDShare) {
    ASSERT_TRUE(testsupport::FileExists(remote_ + "/drive_c"));
    std::filesystem::create_directories(remote_ + "/drive_d");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // This first object connects only to rewrite SystemRoot, then disconnects. The second object
    // therefore starts with no open connection.
    NetComputer probe("REMOTE", "Administrator", kPassword);
    {
        ASSERT_TRUE(probe.Connect());
        Registry registry("REMOTE");
        RegistryValue value;
        value.kind = RegistryValue::Text;
        value.text = "D:\\WINNT";
        ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", value));
        ASSERT_TRUE(probe.Disconnect());
    }
    NetComputer computer("REMOTE", "Administrator", kPassword);
    // TestConnection connects and disconnects in one call, yet GetAdminShare still returns the
    // share it chose.
    EXPECT_TRUE(computer.TestConnection());
    EXPECT_EQ(computer.GetAdminShare(), "\\\\REMOTE\\D$");
    EXPECT_TRUE(testsupport::FileExists(remote_ + "/drive_d/instdir.tmp"));
    // TestConnection leaves no connection behind.
    EXPECT_FALSE(Exists("\\\\REMOTE\\D$\\instdir.tmp"));
}

// The refused logon logs four lines: a message, the share name in UNC form (built from the bare
// name), the computer name and the error code. No instdir.tmp is written.
TEST_F(NetComputerTest, AWrongPasswordIsRefusedAndNeverLogged) {
    LogCapture log;
    NetComputer computer("REMOTE", "Administrator", "Wrong-Guess");
    EXPECT_FALSE(computer.TestConnection());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"NetComputer::Connect: Could not connect to remote machine.",
                                                     "\tShare name: \\\\REMOTE", "\tComputer name: REMOTE",
                                                     "\tError code: 1326"}));
    EXPECT_FALSE(testsupport::FileExists(remote_ + "/drive_c/instdir.tmp"));

    // A successful logon also runs, so that the right password has passed through the code before
    // the log and the journal are searched.
    NetComputer right("REMOTE", "Administrator", kPassword);
    EXPECT_TRUE(right.TestConnection());
    // Neither password is in the log or in the journal.
    const std::string logText = imagefiles::Get("C:\\logs\\test.log");
    const std::string journal = testsupport::ReadFileBytes(winshim::JournalPath());
    EXPECT_FALSE(journal.empty());
    // Both passwords, the refused one and the accepted one, must be absent from both files.
    for (const std::string& secret : {std::string(kPassword), std::string("Wrong-Guess")}) {
        EXPECT_EQ(logText.find(secret), std::string::npos) << secret;
        EXPECT_EQ(journal.find(secret), std::string::npos) << secret;
    }
}

// Connecting to a name that is not in the image fails with a different error code. Disconnect
// still returns true with nothing connected.
TEST_F(NetComputerTest, UnknownComputersAreNotFound) {
    LogCapture log;
    NetComputer computer("NOWHERE", "Administrator", kPassword);
    EXPECT_FALSE(computer.Connect());
    EXPECT_EQ(log.Lines().back(), "\tError code: 53");
    EXPECT_TRUE(computer.Disconnect());
}

TEST_F(NetComputerTest, HostNamesResolve) {
    LogCapture log;
    CStdString address = "untouched";
    // The lookup ignores case: "remote" finds the computer added as REMOTE. On success the dotted
    // address overwrites the out parameter. Here it is a loopback address other than 127.0.0.1.
    EXPECT_TRUE(NetComputer::RomoteHost("remote", address));
    EXPECT_EQ(address.substr(0, 4), "127.");
    EXPECT_NE(address, "127.0.0.1");
    EXPECT_TRUE(NetComputer::RomoteHost("localhost", address));
    EXPECT_EQ(address, "127.0.0.1");

    address = "untouched";
    // A failed lookup leaves the out parameter as it was and logs one line.
    EXPECT_FALSE(NetComputer::RomoteHost("no-such-host.invalid", address));
    EXPECT_EQ(address, "untouched");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"NetComputer::RomoteHost: gethostbyname failed."});

    EXPECT_EQ(NetComputer::GetLocalMachineIP(), "127.0.0.1");
}

}  // namespace
