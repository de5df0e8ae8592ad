// The guards of what is Windows' own, one per kind of object, each judged by
// where its name leads on a fresh image of each Windows version.
#include <gtest/gtest.h>

#include <string>

#include "ImageFiles.h"
#include "MachineImage.h"
#include "Registry.h"
#include "WindowsOwned.h"
#include "win32.h"

namespace {

// Each test runs once per name given to INSTANTIATE_TEST_SUITE_P, with a MachineImage for that
// name held by the fixture for the whole test body.
class WindowsOwnedTest : public ::testing::TestWithParam<const char*> {
protected:
    // Only "VISTA64" counts as 64-bit here; "XP" and "2000" both give false.
    bool x64() const { return std::string(GetParam()) == "VISTA64"; }
    CStdString windows() const {
        // For example, "VISTA64" gives C:\Windows and "2000" gives C:\WINNT; every other name,
        // here "XP", gives C:\WINDOWS.
        return x64() ? "C:\\Windows" : std::string(GetParam()) == "2000" ? "C:\\WINNT" : "C:\\WINDOWS";
    }
    testsupport::MachineImage image{GetParam()};
};

TEST_P(WindowsOwnedTest, Files) {
    // These two files are not on the fresh image, so a file inside the Windows folder, or a font
    // name outside Fonts, must still be judged not Windows' own.
    imagefiles::Put(windows() + "\\system32\\acme.dll", "x");
    imagefiles::Put("C:\\Program Files\\Acme\\tahoma.ttf", "x");
    // Spelled as that version's image spells it; the upper-case EXPAND.EXE case then checks that
    // the match ignores case.
    const CStdString system = windows() + (x64() ? "\\System32" : "\\system32");
    const struct {
        CStdString path;
        bool windowsFile;
    } cases[] = {
        {system + "\\expand.exe", true},
        {system + "\\EXPAND.EXE", true},
        {windows() + "\\inf\\ntprint.inf", true},
        {windows() + "\\Fonts\\tahoma.ttf", true},
        {windows() + "\\Fonts\\..\\Fonts\\marlett.ttf", true},
        {"\\\\localhost\\C$" + windows().Mid(2) + "\\Fonts\\tahoma.ttf", true},
        {windows() + "\\system32\\acme.dll", false},
        {"C:\\Program Files\\Acme\\tahoma.ttf", false},
        {windows() + "\\Fonts", false},
        {windows() + "\\Fonts\\missing.ttf", false},
        {"", false},
    };
    // The whole reason string is compared, kFileReason or empty, and the path is streamed so a
    // failure names its case; the cases include a detour through "..", a UNC path to the local C$
    // share, the Fonts folder itself, a missing font and an empty path.
    for (const auto& c : cases)
        EXPECT_EQ(WindowsOwned::FileReason(c.path), c.windowsFile ? WindowsOwned::kFileReason : "") << c.path;
}

TEST_P(WindowsOwnedTest, Services) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"Spooler", WindowsOwned::kServiceReason},  {"SPOOLER", WindowsOwned::kServiceReason},
        {"RpcSs", WindowsOwned::kServiceReason},    {"LanmanServer", WindowsOwned::kServiceReason},
        {"AcmeSvc", ""},                            {"", WindowsOwned::kNoServiceName},
        {"..\\Spooler", WindowsOwned::kNoServiceName},
    };
    // An empty name or one holding a path step gets kNoServiceName, not the empty answer given to
    // a valid name that is not Windows'.
    for (const auto& c : cases) EXPECT_EQ(WindowsOwned::ServiceReason(c.name), c.reason) << c.name;
}

TEST_P(WindowsOwnedTest, MonitorsAndPorts) {
    // A port the package added below Windows' monitor is the package's.
    Registry registry;
    // Made before the checks, so that ACME1: exists under Windows' Local Port monitor when
    // PortReason judges it below.
    ASSERT_TRUE(registry.CreateKey(
        "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\ACME1:", true));
    const struct {
        const char* name;
        const char* reason;
    } monitors[] = {
        {"Local Port", WindowsOwned::kMonitorReason},
        {"local port", WindowsOwned::kMonitorReason},
        {"Standard TCP/IP Port", WindowsOwned::kMonitorReason},
        {"Acme Port Monitor", ""},
        {"Local Port\\Ports", ""},
    };
    // Matching ignores case, and a name holding a backslash is no monitor name even though it
    // leads to a Windows key.
    for (const auto& c : monitors) EXPECT_EQ(WindowsOwned::MonitorReason(c.name), c.reason) << c.name;
    const struct {
        const char* name;
        const char* reason;
    } ports[] = {
        {"LPT1:", WindowsOwned::kPortReason}, {"lpt2:", WindowsOwned::kPortReason},
        {"COM1:", WindowsOwned::kPortReason}, {"FILE:", WindowsOwned::kPortReason},
        {"ACME1:", ""},                       {"IP_10.0.0.1", ""},
        {"\\\\server\\LPT1:", ""},
    };
    // Neither the package's ACME1:, an IP-style port nor a UNC path to LPT1: counts as a Windows
    // port.
    for (const auto& c : ports) EXPECT_EQ(WindowsOwned::PortReason(c.name), c.reason) << c.name;
}

TEST_P(WindowsOwnedTest, KeysAndValuesThroughAnOpenKey) {
    HKEY print = nullptr;
    // Opened read-only and closed after the checks; the names passed below are taken relative to
    // this handle, and an empty name means the handle's own key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print", 0, KEY_READ, &print),
              ERROR_SUCCESS);
    EXPECT_EQ(WindowsOwned::KeyReason(print, ""), WindowsOwned::kKeyReason);
    EXPECT_EQ(WindowsOwned::KeyReason(print, "Monitors\\Local Port"), WindowsOwned::kKeyReason);
    EXPECT_EQ(WindowsOwned::KeyReason(print, "Monitors\\Acme"), "");
    EXPECT_EQ(WindowsOwned::ValueReason(print, "Printers", "DefaultSpoolDirectory"), WindowsOwned::kValueReason);
    EXPECT_EQ(WindowsOwned::ValueReason(print, "Printers", "AcmeDefault"), "");
    RegCloseKey(print);
    // A null handle yields the empty reason instead of a failure.
    EXPECT_EQ(WindowsOwned::KeyReason(nullptr, "SOFTWARE"), "");
}

// Between them the three versions vary both the Windows folder name and the spelling of System32
// used in the Files test.
INSTANTIATE_TEST_SUITE_P(Versions, WindowsOwnedTest, ::testing::Values("XP", "VISTA64", "2000"));

}  // namespace
