// The calls that the supplies programs rely on, in the image: redirected
// printer ports, printers of other computers, the version of a 9x image,
// WinExec and explorer's addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FileUtil.h"
#include "MachineImage.h"
#include "win32.h"

namespace {

// Creates the key if needed and stores value as REG_SZ, counting the terminating NUL in the size.
// A failed ASSERT here ends only this helper, not the calling test.
void SetRegistryText(HKEY root, const std::string& path, const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// Returns the remote name on success. On any failure it returns, as text, the size the call left
// in size, so a case can check the size the call asked for. The buffer is one byte longer than the
// size passed in.
std::string Connection(const char* device, DWORD& rc, DWORD size = 260) {
    std::vector<char> buffer(size + 1, '\0');
    rc = WNetGetConnectionA(device, buffer.data(), &size);
    return rc == NO_ERROR ? std::string(buffer.data()) : std::to_string(size);
}

TEST(RedirectedPorts, ProcessAndPersistentRedirectionsAndTheirErrors) {
    testsupport::MachineImage image("XP");
    testsupport::AddNetworkComputer(image.root(), "SRV");
    // The persistent mapping for LPT3 exists only in the current user's Network key, unlike the
    // LPT2 mapping that WNetAddConnection2A adds below.
    SetRegistryText(HKEY_CURRENT_USER, "Network\\LPT3", "RemotePath", "\\\\SRV\\Persistent");
    NETRESOURCEA resource;
    std::memset(&resource, 0, sizeof resource);
    resource.dwType = RESOURCETYPE_PRINT;
    char local[] = "lpt2:";
    char remote[] = "\\\\SRV\\Laser";
    resource.lpLocalName = local;
    resource.lpRemoteName = remote;
    ASSERT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(NO_ERROR));
    // Adding the same device a second time is refused rather than replacing the mapping.
    EXPECT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(ERROR_ALREADY_ASSIGNED));
    char unknownLocal[] = "LPT2:";
    char unknownRemote[] = "\\\\NOWHERE\\Laser";
    resource.lpLocalName = unknownLocal;
    resource.lpRemoteName = unknownRemote;
    // LPT2 is already taken, yet the test expects the unknown server to be the error reported; the
    // device name also matches regardless of its case.
    EXPECT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(ERROR_BAD_NETPATH));

    // The 11-character remote name \\SRV\Laser needs 12 bytes with its NUL, so a size of 11 must
    // fail with ERROR_MORE_DATA and report 12, while 12 succeeds. Names with and without the colon
    // resolve alike, and PRN is not a redirectable device.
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
    // Cancelling removes the mapping, so a second cancel finds nothing to remove.
    EXPECT_EQ(WNetCancelConnection2A("LPT2:", 0, TRUE), static_cast<DWORD>(NO_ERROR));
    DWORD rc = 0;
    Connection("LPT2:", rc);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_NOT_CONNECTED));
    EXPECT_EQ(WNetCancelConnection2A("LPT2:", 0, TRUE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
}

// Opens the printer and walks the sizing protocol for level 2: a null buffer must fail with
// ERROR_INSUFFICIENT_BUFFER and report the size, a buffer one byte short must still fail, and only
// the full size succeeds. error stays 0 on success and otherwise holds the last error of the
// failing call; the returned bytes are empty when opening fails.
std::vector<BYTE> PrinterInfo(const char* name, DWORD& error) {
    HANDLE printer = nullptr;
    std::vector<BYTE> buffer;
    error = 0;
    if (!OpenPrinterA(const_cast<LPSTR>(name), &printer, nullptr)) {
        error = GetLastError();
        return buffer;
    }
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(needed);
    EXPECT_FALSE(GetPrinterA(printer, 2, buffer.data(), needed - 1, &needed));
    if (!GetPrinterA(printer, 2, buffer.data(), needed, &needed)) error = GetLastError();
    ClosePrinter(printer);
    return buffer;
}

TEST(PrinterInfo, LocalPrintersHaveNoServerAndOthersReportTheirs) {
    testsupport::MachineImage image("XP");
    const std::string localKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office Laser";
    SetRegistryText(HKEY_LOCAL_MACHINE, localKey, "Name", "Office Laser");
    SetRegistryText(HKEY_LOCAL_MACHINE, localKey, "Port", "LPT1:");
    testsupport::AddNetworkComputer(image.root(), "SRV");
    HKEY remote = nullptr;
    // The shared printer is written into the other computer's registry, reached through a remote
    // connection to its HKEY_LOCAL_MACHINE.
    ASSERT_EQ(RegConnectRegistryA("\\\\SRV", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Shared Laser";
    SetRegistryText(remote, key, "Name", "Shared Laser");
    SetRegistryText(remote, key, "Port", "IP_10.0.0.9");
    SetRegistryText(remote, key, "Share Name", "LASER");
    SetRegistryText(remote, key, "Printer Driver", "Laser 5000");
    RegCloseKey(remote);

    DWORD rc = 0;
    std::vector<BYTE> data = PrinterInfo("Office Laser", rc);
    ASSERT_EQ(rc, 0u);
    auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(data.data());
    EXPECT_EQ(info->pServerName, nullptr);
    EXPECT_STREQ(info->pPrinterName, "Office Laser");
    EXPECT_STREQ(info->pPortName, "LPT1:");

    // The printer is found both by its full name and by its share name written in a different
    // case, and both ways it reports the server-qualified name.
    for (const char* name : {"\\\\SRV\\Shared Laser", "\\\\srv\\laser"}) {
        data = PrinterInfo(name, rc);
        ASSERT_EQ(rc, 0u) << name;
        info = reinterpret_cast<const PRINTER_INFO_2A*>(data.data());
        EXPECT_STREQ(info->pServerName, "\\\\SRV") << name;
        EXPECT_STREQ(info->pPrinterName, "\\\\SRV\\Shared Laser") << name;
        EXPECT_STREQ(info->pPortName, "IP_10.0.0.9") << name;
        EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_NETWORK) << name;
    }
    // An unknown printer on a known computer and any printer on an unknown computer give the same
    // error.
    PrinterInfo("\\\\SRV\\No Such Printer", rc);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    PrinterInfo("\\\\NOWHERE\\Shared Laser", rc);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST(Version, NineXImagesReportTheirFamilyAndTheVersionInTheBuildNumber) {
    struct Case {
        const char* os;
        DWORD platform, major, minor;
        BYTE product;
    } cases[] = {
        {"98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, VER_NT_WORKSTATION},
        {"NT4", VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION},
        {"2003", VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER},
        {"VISTA", VER_PLATFORM_WIN32_NT, 6, 0, VER_NT_WORKSTATION},
    };
    for (const Case& c : cases) {
        // Each case gets its own image, which lasts for one iteration.
        testsupport::MachineImage image(c.os);
        OSVERSIONINFOEXA info;
        std::memset(&info, 0, sizeof info);
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info))) << c.os;
        EXPECT_EQ(info.dwPlatformId, c.platform) << c.os;
        EXPECT_EQ(info.dwMajorVersion, c.major) << c.os;
        EXPECT_EQ(info.dwMinorVersion, c.minor) << c.os;
        EXPECT_EQ(info.wProductType, c.product) << c.os;
        // For the 9x family the high word of the build number holds the version: 4.10 gives (4 <<
        // 8) | 10 = 0x040A.
        if (c.platform == VER_PLATFORM_WIN32_WINDOWS) {
            EXPECT_EQ(info.dwBuildNumber >> 16, (c.major << 8) | c.minor);
        }
    }
}

TEST(WinExec, StartsProgramsWithTheShowCommandAndJournalsExplorersAddresses) {
    testsupport::MachineImage image("XP");
    // The program is copied into the image's drive C, so that WinExec can reach it through a
    // drive-letter path.
    const std::filesystem::path program = std::filesystem::path(image.drive('c')) / "Tools" / "testprog.exe";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(TESTPROG_PATH, program);
    // WinExec reports success with a value above 31.
    EXPECT_GT(WinExec("C:\\Tools\\testprog.exe write-cmdline C:\\started.txt", SW_SHOWMINIMIZED), 31u);
    const std::string started = image.drive('c') + "/started.txt";
    // Waits up to 200 × 20 ms = 4 seconds for the started program to write its file, then a little
    // longer, because the file can exist before all its lines are written.
    for (int i = 0; i < 200 && !testsupport::FileExists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> lines = testsupport::SplitCrLfLines(testsupport::ReadFileBytes(started));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "C:\\Tools\\testprog.exe write-cmdline C:\\started.txt");
    // The test expects the third line to hold the show command passed to WinExec.
    EXPECT_EQ(lines[2], std::to_string(SW_SHOWMINIMIZED));

    // Explorer called with an address, by bare name or by full path, is expected to leave an open
    // request in the image's journal.log instead of starting a program.
    EXPECT_GT(WinExec("explorer http://supplies.example/sna/printersupplies.aspx?c=us", SW_SHOW), 31u);
    EXPECT_GT(WinExec("C:\\WINDOWS\\EXPLORER.EXE http://x.example/", SW_SHOW), 31u);
    const std::string journal = testsupport::ReadFileBytes(image.root() + "/journal.log");
    EXPECT_NE(journal.find("ShellExecute: open http://supplies.example/sna/printersupplies.aspx?c=us"),
              std::string::npos);
    EXPECT_NE(journal.find("ShellExecute: open http://x.example/"), std::string::npos);
    // A program that does not exist yields ERROR_FILE_NOT_FOUND, which is below 32 and so reads as
    // a failure.
    EXPECT_EQ(WinExec("C:\\Tools\\missing.exe", SW_SHOW), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
