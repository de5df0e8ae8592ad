// Ports, port monitors, printer drivers at levels 3 and 6, and adding and
// removing printers and drivers, as the spooler of Windows answers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Environment.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using Strings = std::vector<std::string>;
// The driver folder of the x86 environment on the images used here. Installers stage files
// directly in it, and each driver version gets a subfolder such as "3" below it.
constexpr char kDriverFolder[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";

// Creates or empties the file, then writes text into it. A failed ASSERT only returns from this
// helper, so callers that must stop wrap it in ASSERT_NO_FATAL_FAILURE.
void PutFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Any result other than INVALID_FILE_ATTRIBUTES counts, so a folder of that name also counts as
// existing.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The facts are read, changed and written back whole, so every other field keeps its value.
// ResetLayerState follows the write, as it does around the reboot further down.
void SetAdministrator(const testsupport::MachineImage& image, bool administrator) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    facts.administrator = administrator;
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
}

// "name|monitor|description" of every port.
Strings Ports() {
    // The first call, with no buffer, only learns the size and is expected to fail. The count
    // comes from the second call. If that call fails, the list is {"failed"}, which no HasPort
    // entry matches.
    DWORD needed = 0, count = 0;
    EnumPortsA(nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &count)) return {"failed"};
    Strings out;
    const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer.data());
    // Level 2 gives each port's name, monitor and description, so an entry reads like "LPT1:|Local
    // Port|Local Port".
    for (DWORD i = 0; i < count; ++i)
        out.push_back(std::string(ports[i].pPortName) + "|" + ports[i].pMonitorName + "|" + ports[i].pDescription);
    return out;
}

bool HasPort(const std::string& entry) {
    for (const std::string& p : Ports())
        if (p == entry) return true;
    return false;
}

// Uses the same two-call pattern as Ports. A record with a null DLL name shows "(none)", so it can
// be compared with a plain string.
Strings Monitors() {
    DWORD needed = 0, count = 0;
    EnumMonitorsA(nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumMonitorsA(nullptr, 2, buffer.data(), needed, &needed, &count)) return {"failed"};
    Strings out;
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        out.push_back(std::string(monitors[i].pName) + "|" + monitors[i].pEnvironment + "|" +
                      (monitors[i].pDLLName ? monitors[i].pDLLName : "(none)"));
    return out;
}

// ok is the BOOL that XcvDataW returns, error the last error read right after the call, and status
// the monitor's own result written through the last pointer.
struct Xcv {
    BOOL ok = FALSE;
    // The status starts nonzero, so a check for 0 passes only when the call actually wrote it.
    DWORD error = 0, status = 0xDEADBEEF;
};

// The command is widened byte by byte into UTF-16, which only carries ASCII command names
// correctly. No output buffer is passed, so needed is ignored.
Xcv CallXcv(HANDLE handle, const char* command, const void* input, DWORD size) {
    std::u16string name(command, command + std::strlen(command));
    Xcv r;
    DWORD needed = 0;
    // Clearing the last error first makes r.error show only what this call set.
    SetLastError(0);
    r.ok = XcvDataW(handle, name.c_str(), static_cast<PBYTE>(const_cast<void*>(input)), size, nullptr, 0, &needed,
                    &r.status);
    r.error = GetLastError();
    return r;
}

// The name ",XcvMonitor <monitor>" opens the monitor's Xcv handle, not a printer. Access defaults
// to SERVER_ACCESS_ADMINISTER, which AddPort and DeletePort need. On failure it returns nullptr
// and leaves the last error for the caller to check.
HANDLE OpenXcv(const char* monitor, DWORD access = SERVER_ACCESS_ADMINISTER) {
    std::string name = std::string(",XcvMonitor ") + monitor;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    if (!OpenPrinterA(&name[0], &handle, &defaults)) return nullptr;
    return handle;
}

// Each char becomes one char16_t, so only ASCII text comes through unchanged.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The settings of a TCP/IP port as "AddPort" takes them, SNMP on with
// community "public".
PORT_DATA_1 TcpPortData(const std::string& portName, const std::string& hostName, DWORD portNumber) {
    // The record is zero-filled first. The copies below move size()*2 bytes without a terminator,
    // so the zeros end each wide string.
    PORT_DATA_1 data{};
    const std::u16string name = Wide(portName), host = Wide(hostName), community = Wide("public");
    std::memcpy(data.sztPortName, name.c_str(), name.size() * 2);
    std::memcpy(data.sztHostAddress, host.c_str(), host.size() * 2);
    std::memcpy(data.sztSNMPCommunity, community.c_str(), community.size() * 2);
    // cbSize is the full structure. "AddPort" checks it: one byte less is refused with
    // ERROR_INVALID_PARAMETER in XcvKeepsTheTcpPortSettings.
    data.dwVersion = 1;
    data.dwProtocol = 1;
    data.cbSize = sizeof data;
    data.dwPortNumber = portNumber;
    // SNMP is on with device index 1. The index comes back as the port's "SNMP Index" value, which
    // the fault test reads to see that the settings were written whole.
    data.dwSNMPEnabled = 1;
    data.dwSNMPDevIndex = 1;
    return data;
}

// Adds the printer through the image tool, not the spooler's AddPrinterA. On failure the tool's
// error text is shown with the assert.
void PutPrinter(const std::string& name, const std::string& driver, const std::string& port) {
    winshim::PrinterDescription p;
    p.name = name;
    p.driver = driver;
    p.port = port;
    std::string error;
    ASSERT_TRUE(winshim::AddPrinter(p, error)) << error;
}

// A level-3 driver record whose files are in the driver folder.
struct OfferedDriver {
    // The record points into name, monitor and dependent, so an OfferedDriver must outlive every
    // record it makes. An empty monitor gives a null pMonitorName.
    std::string name, monitor;
    DWORD version = 3;
    // A double-NUL-terminated list, built with explicit '\0' characters because a string literal
    // would end at the first NUL.
    std::string dependent = std::string("laser.ini") + '\0' + "laser.hlp" + '\0' + '\0';
    // The file names are bare, so the spooler looks them up in the driver folder, where StageFiles
    // puts them.
    DRIVER_INFO_3A Record() {
        DRIVER_INFO_3A r{};
        r.cVersion = version;
        r.pName = &name[0];
        r.pDriverPath = const_cast<LPSTR>("laser.dll");
        r.pDataFile = const_cast<LPSTR>("laser.gpd");
        r.pConfigFile = const_cast<LPSTR>("laserui.dll");
        r.pDependentFiles = &dependent[0];
        r.pMonitorName = monitor.empty() ? nullptr : &monitor[0];
        return r;
    }
};

// Each test gets a fresh image of the default system, langmon.dll in system32 for AddMonitor, and
// "Laser 5000" added by the image tool so that printers can be put on a driver from the start.
class SpoolerPorts : public ::testing::Test {
protected:
    void SetUp() override {
        StageFiles();
        // AddMonitor finds a monitor's library here. "missing.dll" is never put here, which is why
        // its add fails with ERROR_MOD_NOT_FOUND.
        PutFile("C:\\WINDOWS\\system32\\langmon.dll", "monitor");
        winshim::DriverDescription plain;
        plain.name = "Laser 5000";
        plain.driverFile = "UNIDRV.DLL";
        plain.dataFile = "LASER.GPD";
        plain.configFile = "UNIDRVUI.DLL";
        std::string error;
        ASSERT_TRUE(winshim::AddPrinterDriver(plain, error)) << error;
    }
    // The driver's files put into the driver folder, where the spooler takes
    // them from when the driver is added.
    static void StageFiles() {
        // Each file's contents are its own name, which ADriversFilesAreOnTheDiskWhenTheAddReturns
        // compares against after the power cut.
        for (const char* f : {"laser.dll", "laser.gpd", "laserui.dll", "laser.ini", "laser.hlp"})
            PutFile(std::string(kDriverFolder) + "\\" + f, f);
    }
    // Stages the files, as an installer does before each add.
    BOOL AddDriver(OfferedDriver d) {
        // Staging again before each add is needed because a successful add takes staged files out
        // of the driver folder, as StagedFilesAreTakenIntoTheVersionFolder shows. d is a copy, so
        // the record's pointers stay valid through the call.
        StageFiles();
        DRIVER_INFO_3A record = d.Record();
        return AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&record));
    }
    // Laser Pro installed, its configuration file then held open without
    // delete sharing; INVALID_HANDLE_VALUE when either fails.
    HANDLE AddDriverHoldingItsConfigFile() {
        // FILE_SHARE_READ alone leaves out FILE_SHARE_DELETE, so deleting "3\laserui.dll" fails
        // until the handle is closed.
        if (!AddDriver(OfferedDriver{"Laser Pro", ""})) return INVALID_HANDLE_VALUE;
        return CreateFileA((std::string(kDriverFolder) + "\\3\\laserui.dll").c_str(), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    BOOL AddMonitor(const char* name, const char* library) {
        // Level 2 with a null environment means the machine's own. A library given by bare name is
        // looked up in the system folder.
        MONITOR_INFO_2A info{const_cast<LPSTR>(name), nullptr, const_cast<LPSTR>(library)};
        return AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    }
    testsupport::MachineImage image;
};

TEST_F(SpoolerPorts, EnumPortsSizesAndDescribesEachPortByItsMonitor) {
    // count starts at 7 to show that the size query resets it to 0.
    DWORD needed = 0, count = 7;
    SetLastError(0);
    EXPECT_FALSE(EnumPortsA(nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 0u);
    std::vector<BYTE> buffer(needed);
    // One byte short of needed still fails, so needed is an exact figure, not a guess that may
    // fall short.
    EXPECT_FALSE(EnumPortsA(nullptr, 1, buffer.data(), needed - 1, &needed, &count));
    ASSERT_TRUE(EnumPortsA(nullptr, 1, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(count, 4u);
    // Four PORT_INFO_1A records plus the names with their NULs: "LPT1:LPT2:COM1:FILE:" has 20
    // characters, plus 4 terminators gives 24 bytes of strings after the records.
    EXPECT_EQ(needed, 4 * sizeof(PORT_INFO_1A) + std::strlen("LPT1:LPT2:COM1:FILE:") + 4);
    // Level 3 fails with ERROR_INVALID_LEVEL even with no buffer, so the level is checked before
    // the size.
    EXPECT_FALSE(EnumPortsA(nullptr, 3, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

    HANDLE tcp = OpenXcv("Standard TCP/IP Port");
    ASSERT_TRUE(tcp);
    // Only the name, version, protocol, size and port number are set; no host is given, yet the
    // monitor takes the port with status 0.
    PORT_DATA_1 data{};
    const std::u16string name = Wide("IP_10.0.0.7");
    std::memcpy(data.sztPortName, name.c_str(), name.size() * 2);
    data.dwVersion = 1;
    data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    data.cbSize = sizeof data;
    data.dwPortNumber = 9100;
    EXPECT_EQ(CallXcv(tcp, "AddPort", &data, sizeof data).status, 0u);
    ClosePrinter(tcp);
    // At level 2, each port's description is its monitor's name, for the local ports and the
    // TCP/IP port alike.
    EXPECT_TRUE(HasPort("LPT1:|Local Port|Local Port"));
    EXPECT_TRUE(HasPort("IP_10.0.0.7|Standard TCP/IP Port|Standard TCP/IP Port"));
}

TEST_F(SpoolerPorts, XcvAddAndDeleteOnBothMonitors) {
    HANDLE local = OpenXcv("Local Port");
    ASSERT_TRUE(local);
    const std::u16string name = Wide("C:\\out.prn");
    // Local Port takes the name alone; a backslash-free name is not required
    // of a file port, but the monitor keeps it as a key: refused here.
    EXPECT_EQ(CallXcv(local, "AddPort", name.c_str(), static_cast<DWORD>(name.size() * 2 + 2)).status,
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const std::u16string port = Wide("NUL2:");
    // The size includes the terminating NUL: "NUL2:" is 5 UTF-16 units, 10 bytes plus 2, so 12. ok
    // reports the call and status the monitor; both must succeed.
    Xcv added = CallXcv(local, "AddPort", port.c_str(), static_cast<DWORD>(port.size() * 2 + 2));
    EXPECT_TRUE(added.ok);
    EXPECT_EQ(added.status, 0u);
    EXPECT_TRUE(HasPort("NUL2:|Local Port|Local Port"));
    // The same port added twice: the call goes through, but the monitor's status says
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(CallXcv(local, "AddPort", port.c_str(), 12).status, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A command the monitor does not know gives status ERROR_INVALID_PARAMETER, not a failed call.
    EXPECT_EQ(CallXcv(local, "Frobnicate", port.c_str(), 12).status, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // DeletePort takes a DELETE_PORT_DATA_1 record. The zero fill ends the copied name, which is
    // copied without its NUL.
    DELETE_PORT_DATA_1 del{};
    std::memcpy(del.psztPortName, port.c_str(), port.size() * 2);
    del.dwVersion = 1;
    EXPECT_EQ(CallXcv(local, "DeletePort", &del, sizeof del).status, 0u);
    EXPECT_FALSE(HasPort("NUL2:|Local Port|Local Port"));
    // A second delete of the same port finds nothing, giving status ERROR_UNKNOWN_PORT.
    EXPECT_EQ(CallXcv(local, "DeletePort", &del, sizeof del).status, static_cast<DWORD>(ERROR_UNKNOWN_PORT));

    // The BOOL is the call's, the status the monitor's.
    DWORD needed = 0;
    SetLastError(0);
    // With no status pointer the monitor has nowhere to answer, so the call itself fails with
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(XcvDataW(local, u"AddPort", nullptr, 0, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ClosePrinter(local);

    // A port a printer uses stays.
    PutPrinter("Laser", "Laser 5000", "LPT1:");
    HANDLE again = OpenXcv("Local Port");
    const std::u16string lpt = Wide("LPT1:");
    // LPT1: is passed here as a bare wide name of 12 bytes, not in a DELETE_PORT_DATA_1 record;
    // the printer put on it makes the status ERROR_BUSY.
    EXPECT_EQ(CallXcv(again, "DeletePort", lpt.c_str(), 12).status, static_cast<DWORD>(ERROR_BUSY));
    // Without SERVER_ACCESS_ADMINISTER the monitor refuses.
    HANDLE user = OpenXcv("Local Port", PRINTER_ACCESS_USE);
    ASSERT_TRUE(user);
    // The handle opens with PRINTER_ACCESS_USE; the refusal comes later, as the monitor's status
    // for the command, not at OpenPrinterA.
    EXPECT_EQ(CallXcv(user, "AddPort", port.c_str(), 12).status, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(user);
    ClosePrinter(again);
}

TEST_F(SpoolerPorts, XcvKeepsTheTcpPortSettings) {
    HANDLE tcp = OpenXcv("Standard TCP/IP Port");
    PORT_DATA_1 data = TcpPortData("IP_printer", "printer.example", 9101);
    // One byte under the structure's size is refused before anything is written; the full size
    // succeeds on the next line.
    EXPECT_EQ(CallXcv(tcp, "AddPort", &data, sizeof data - 1).status, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CallXcv(tcp, "AddPort", &data, sizeof data).status, 0u);
    ClosePrinter(tcp);
    // The monitor keeps each port's settings under its own key below Ports, named after the port;
    // HostName is read as a string, PortNumber as a DWORD.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_printer",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    char text[64] = "";
    DWORD size = sizeof text, number = 0, numberSize = sizeof number;
    // The query results are not checked. text starts empty and number at 0, so a missing value
    // fails the expectations below.
    RegQueryValueExA(key, "HostName", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
    RegQueryValueExA(key, "PortNumber", nullptr, nullptr, reinterpret_cast<LPBYTE>(&number), &numberSize);
    RegCloseKey(key);
    EXPECT_STREQ(text, "printer.example");
    EXPECT_EQ(number, 9101u);
}

// A TCP/IP port whose one setting could not be written is no port: the
// caller is told and nothing of it stays, so that asking again makes it.
TEST_F(SpoolerPorts, XcvAddPortWhoseSettingCannotBeWrittenLeavesNoPort) {
    HANDLE tcp = OpenXcv("Standard TCP/IP Port");
    PORT_DATA_1 data = TcpPortData("IP_printer", "printer.example", 9100);
    const std::string key =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_printer";
    // The key and its ten values are one write of the registry: it fails.
    for (int write = 1; write <= 1; ++write) {
        SCOPED_TRACE(write);
        // Clearing the counted changes makes "regfailonce:1" hit the first registry write of this
        // AddPort and no earlier one.
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            const std::string fault = "regfailonce:" + std::to_string(write);
            // The fault variable lives only inside this block, so the add after the loop runs
            // without it.
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", fault.c_str());
            EXPECT_EQ(CallXcv(tcp, "AddPort", &data, sizeof data).status, static_cast<DWORD>(ERROR_CANTWRITE));
        }
        HKEY opened = nullptr;
        // The port's key must be absent: a failed add keeps no part of its settings.
        EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
        if (opened) RegCloseKey(opened);
    }
    // Asked again without the fault, the add succeeds, so the failed try left nothing behind that
    // would block or shortcut it.
    EXPECT_EQ(CallXcv(tcp, "AddPort", &data, sizeof data).status, 0u);
    ClosePrinter(tcp);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
    // Reading back SNMP Index as 1, a value set only from PORT_DATA_1, shows the settings were
    // written with the key.
    DWORD index = 0, size = sizeof index;
    EXPECT_EQ(RegQueryValueExA(opened, "SNMP Index", nullptr, nullptr, reinterpret_cast<LPBYTE>(&index), &size),
              ERROR_SUCCESS);
    RegCloseKey(opened);
    EXPECT_EQ(index, 1u);
}

// The spooler makes a monitor or a port whole or not at all, whatever stops
// its caller: an add killed at any change of the image (in a process of its
// own) or failing at any one write leaves none of it, or all of it, never a
// monitor without its library or a port without its settings that the next
// add would find there and keep; the next add makes it whole.
TEST_F(SpoolerPorts, AMonitorOrPortIsMadeWholeOrNotAtAll) {
    const std::string monitorKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Lang Monitor";
    const std::string portKey =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_whole";
    // Gives "(no key)" when the key is missing, "(no value)" when the key is there without the
    // value, otherwise the text. 64 bytes holds the expected values.
    const auto value = [](const std::string& key, const char* name) {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return std::string("(no key)");
        char text[64] = "";
        DWORD size = sizeof text;
        const LONG rc = RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
        RegCloseKey(opened);
        return rc == ERROR_SUCCESS ? std::string(text) : std::string("(no value)");
    };
    // Each case pairs an add with its undo and names a value whose expected text shows that the
    // add completed.
    const struct {
        const char* name;
        std::function<BOOL()> add;
        std::function<void()> remove;
        std::string key;
        const char* valueName;
        const char* whole;
    } cases[] = {
        {"AddMonitor", [this] { return AddMonitor("Lang Monitor", "langmon.dll"); },
         [] {
             char lang[] = "Lang Monitor";
             // The result is ignored: after a stopped add there may be nothing to delete.
             DeleteMonitorA(nullptr, nullptr, lang);
         },
         monitorKey, "Driver", "langmon.dll"},
        {"AddPort",
         [] {
             HANDLE tcp = OpenXcv("Standard TCP/IP Port");
             PORT_DATA_1 data = TcpPortData("IP_whole", "printer.example", 9100);
             const BOOL added = CallXcv(tcp, "AddPort", &data, sizeof data).status == 0;
             ClosePrinter(tcp);
             return added;
         },
         [] {
             char port[] = "IP_whole";
             DeletePortA(nullptr, nullptr, port);
         },
         portKey, "HostName", "printer.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool stoppedOnce = false;
        // k counts the changes of the image. The add runs in a child killed at change k, and the
        // loop ends with the first k the add gets past. That run returns 0, and a negative result
        // means no child could be run.
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE("killed at change " + std::to_string(k));
            const int killed = testsupport::RunKilledAtChange(k, [&] { c.add(); });
            ASSERT_GE(killed, 0);
            const std::string left = value(c.key, c.valueName);
            // After each run the key is either absent or holds the whole value; a key holding "(no
            // value)" or other text fails.
            EXPECT_TRUE(left == "(no key)" || left == c.whole) << left;
            if (!killed) break;
            stoppedOnce = true;
            // Removing after each stopped run lets the next k start from nothing.
            c.remove();
        }
        // At least one run must have been stopped; otherwise the loop checked no interrupted add.
        EXPECT_TRUE(stoppedOnce);
        c.remove();
        // Next, each of the first three registry writes fails once in turn. When the add reports
        // failure, nothing may be left. A reported success is not checked here.
        for (int write = 1; write <= 3; ++write) {
            SCOPED_TRACE("write " + std::to_string(write) + " fails");
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            {
                const std::string fault = "regfailonce:" + std::to_string(write);
                testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", fault.c_str());
                if (!c.add()) {
                    EXPECT_EQ(value(c.key, c.valueName), "(no key)");
                }
            }
            // Removing after each try keeps the tries from seeing one another's results.
            c.remove();
        }
        // A final add without faults must leave the whole value.
        EXPECT_TRUE(c.add());
        EXPECT_EQ(value(c.key, c.valueName), c.whole);
    }
}

TEST_F(SpoolerPorts, XcvHandlesAreRefusedWhereWindowsHasNone) {
    HANDLE handle = nullptr;
    char unknown[] = ",XcvMonitor No Such Monitor";
    SetLastError(0);
    // An Xcv name for a monitor that does not exist fails like an unknown printer, with
    // ERROR_INVALID_PRINTER_NAME.
    EXPECT_FALSE(OpenPrinterA(unknown, &handle, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    SetAdministrator(image, false);
    SetLastError(0);
    // Without administrator rights, opening for administration fails at OpenPrinterA itself. The
    // user-access handle earlier did open; there the monitor refused the command.
    EXPECT_FALSE(OpenXcv("Local Port"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(SpoolerPortsOld, NoXcvBeforeWindows2000) {
    // Windows 98 and NT4 have no Xcv name, so ",XcvMonitor Local Port" is an unknown printer name
    // there. Each image is made and dropped within its own iteration.
    for (const char* os : {"98", "NT4"}) {
        SCOPED_TRACE(os);
        testsupport::MachineImage image(os);
        SetLastError(0);
        EXPECT_FALSE(OpenXcv("Local Port"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    }
}

TEST_F(SpoolerPorts, AddPortHasNoDialogUnlessATestTypesAName) {
    char local[] = "Local Port", unknown[] = "Nope Monitor";
    SetLastError(0);
    // No port dialog appears unless a test sets an answer. Local Port then fails with
    // ERROR_CANCELLED, while an unknown monitor fails first with ERROR_INVALID_NAME.
    EXPECT_FALSE(AddPortA(nullptr, nullptr, local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_FALSE(AddPortA(nullptr, nullptr, unknown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // While an answer is set, the dialog "types" LPT3:. A second add with the same answer finds
    // the port and fails with ERROR_ALREADY_EXISTS.
    winshim::testing::SetAddPortDialogAnswer("LPT3:");
    EXPECT_TRUE(AddPortA(nullptr, nullptr, local));
    EXPECT_FALSE(AddPortA(nullptr, nullptr, local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Clearing the answer makes later adds cancel again.
    winshim::testing::SetAddPortDialogAnswer(nullptr);
    EXPECT_TRUE(HasPort("LPT3:|Local Port|Local Port"));

    PutPrinter("Laser", "Laser 5000", "LPT3:");
    char lpt3[] = "lpt3:", none[] = "LPT9:";
    // "lpt3:" finds LPT3: regardless of case, and the printer put on it makes the deletion fail
    // with ERROR_BUSY.
    EXPECT_FALSE(DeletePortA(nullptr, nullptr, lpt3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_FALSE(DeletePortA(nullptr, nullptr, none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
    char com1[] = "COM1:";
    // COM1: has no printer, so it goes.
    EXPECT_TRUE(DeletePortA(nullptr, nullptr, com1));
    EXPECT_FALSE(HasPort("COM1:|Local Port|Local Port"));
}

TEST_F(SpoolerPorts, MonitorsAreAddedFromTheSystemFolderAndRemovedWithTheirPorts) {
    // A fresh image lists two monitors, each with its environment and library.
    EXPECT_EQ(Monitors(), (Strings{"Local Port|Windows NT x86|localspl.dll",
                                   "Standard TCP/IP Port|Windows NT x86|tcpmon.dll"}));
    SetLastError(0);
    EXPECT_FALSE(AddMonitor("Lang Monitor", "missing.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(AddMonitor("Lang Monitor", "langmon.dll"));
    // The same name in other case counts as the installed monitor.
    EXPECT_FALSE(AddMonitor("lang monitor", "langmon.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED));
    MONITOR_INFO_2A other{const_cast<LPSTR>("Other"), const_cast<LPSTR>("Windows x64"),
                          const_cast<LPSTR>("langmon.dll")};
    // A monitor for an environment other than the machine's is refused.
    EXPECT_FALSE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&other)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
    // Three monitors: the refused adds added nothing.
    EXPECT_EQ(Monitors().size(), 3u);

    char lang[] = "Lang Monitor", missing[] = "Gone Monitor";
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, missing));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
    EXPECT_TRUE(DeleteMonitorA(nullptr, nullptr, lang));
    EXPECT_EQ(Monitors().size(), 2u);

    // A monitor whose port a printer uses stays; one whose ports are free
    // goes with them.
    PutPrinter("Laser", "Laser 5000", "FILE:");
    char local[] = "Local Port";
    // FILE: belongs to Local Port and has a printer on it, so the monitor fails with
    // ERROR_PRINT_MONITOR_IN_USE.
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));
    // IP_1 is added to the TCP/IP monitor through the dialog answer. With no printer on it,
    // deleting the monitor also takes the port.
    winshim::testing::SetAddPortDialogAnswer("IP_1");
    char tcp[] = "Standard TCP/IP Port";
    ASSERT_TRUE(AddPortA(nullptr, nullptr, tcp));
    winshim::testing::SetAddPortDialogAnswer(nullptr);
    EXPECT_TRUE(DeleteMonitorA(nullptr, nullptr, tcp));
    EXPECT_FALSE(HasPort("IP_1|Standard TCP/IP Port|Standard TCP/IP Port"));

    SetAdministrator(image, false);
    // Without administrator rights, AddMonitor fails with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(AddMonitor("Lang Monitor", "langmon.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SpoolerPorts, DriversComeBackAtLevels3And6WithFilesAndMonitor) {
    EXPECT_TRUE(AddMonitor("Lang Monitor", "langmon.dll"));
    OfferedDriver d{"Laser Pro", "Lang Monitor"};
    ASSERT_TRUE(AddDriver(d));
    const std::string version = std::string(kDriverFolder) + "\\3\\";
    // A version-3 driver's files, dependent ones included, go into the "3" subfolder.
    EXPECT_TRUE(Exists(version + "laser.ini"));
    OfferedDriver old{"Laser Old", ""};
    old.version = 2;
    // Version 2 goes into "2", so both versions stay side by side.
    ASSERT_TRUE(AddDriver(old));
    EXPECT_TRUE(Exists(std::string(kDriverFolder) + "\\2\\laser.dll"));

    DWORD needed = 0, count = 0;
    // The level-6 size query fails with ERROR_INSUFFICIENT_BUFFER and sets needed.
    EXPECT_FALSE(EnumPrinterDriversA(nullptr, nullptr, 6, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> six(needed);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 6, six.data(), needed, &needed, &count));
    // Three drivers: the fixture's "Laser 5000" and the two added here.
    ASSERT_EQ(count, 3u);
    const auto* records = reinterpret_cast<const DRIVER_INFO_6A*>(six.data());
    const DRIVER_INFO_6A* pro = nullptr;
    const DRIVER_INFO_6A* two = nullptr;
    for (DWORD i = 0; i < count; ++i) {
        if (std::string(records[i].pName) == "Laser Pro") pro = &records[i];
        if (std::string(records[i].pName) == "Laser Old") two = &records[i];
    }
    ASSERT_TRUE(pro && two);
    EXPECT_EQ(pro->cVersion, 3u);
    EXPECT_STREQ(pro->pMonitorName, "Lang Monitor");
    // Paths come back in full, in the driver's version folder, not as the bare names offered.
    EXPECT_EQ(std::string(pro->pDriverPath), version + "laser.dll");
    EXPECT_EQ(std::string(pro->pDependentFiles), version + "laser.ini");
    // pDependentFiles is a multi-string. The second entry starts one past the first entry's NUL.
    EXPECT_EQ(std::string(pro->pDependentFiles + std::strlen(pro->pDependentFiles) + 1), version + "laser.hlp");
    EXPECT_EQ(two->cVersion, 2u);
    // With no monitor, the field is a null pointer, not an empty string.
    EXPECT_EQ(two->pMonitorName, nullptr);

    std::vector<BYTE> three(needed);
    // A 1-byte buffer fails but sets needed for level 3. The buffer is then resized to match.
    EXPECT_FALSE(EnumPrinterDriversA(nullptr, nullptr, 3, three.data(), 1, &needed, &count));
    three.resize(needed);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 3, three.data(), needed, &needed, &count));
    // needed comes back equal to the size that was just enough.
    EXPECT_EQ(needed, three.size());

    // Re-adding with another monitor replaces the record.
    d.monitor.clear();
    ASSERT_TRUE(AddDriver(d));
    // If the re-add changed the size, the first call fails. The comma operator then resizes the
    // buffer and calls again.
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 3, three.data(), needed, &needed, &count) ||
                (three.resize(needed), EnumPrinterDriversA(nullptr, nullptr, 3, three.data(), needed, &needed, &count)));
    for (DWORD i = 0; i < count; ++i)
        if (std::string(reinterpret_cast<const DRIVER_INFO_3A*>(three.data())[i].pName) == "Laser Pro") {
            // Re-adding replaced the record, so the monitor is gone.
            EXPECT_EQ(reinterpret_cast<const DRIVER_INFO_3A*>(three.data())[i].pMonitorName, nullptr);
        }
}

TEST_F(SpoolerPorts, AddPrinterDriverRefusals) {
    struct Case {
        const char* what;
        OfferedDriver driver;
        DWORD error;
    } cases[] = {
        {"unknown monitor", {"A", "Nope"}, ERROR_UNKNOWN_PRINT_MONITOR},
        {"no name", {"", ""}, ERROR_INVALID_PARAMETER},
        {"version 4", {"B", "", 4}, ERROR_INVALID_PARAMETER},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        // AddDriver stages all files every time, so each refusal here comes from the record, not
        // from missing files.
        EXPECT_FALSE(AddDriver(c.driver));
        EXPECT_EQ(GetLastError(), c.error);
    }
    OfferedDriver missing{"C", ""};
    // A dependent file that is neither staged nor anywhere else makes the add fail with
    // ERROR_FILE_NOT_FOUND.
    missing.dependent = std::string("absent.ini") + '\0' + '\0';
    EXPECT_FALSE(AddDriver(missing));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    OfferedDriver level5{"D", ""};
    DRIVER_INFO_3A record = level5.Record();
    // Level 5 is refused with ERROR_INVALID_LEVEL even though the record holds valid level-3 data.
    EXPECT_FALSE(AddPrinterDriverA(nullptr, 5, reinterpret_cast<LPBYTE>(&record)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    SetAdministrator(image, false);
    // Without administrator rights, even a valid driver is refused with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(AddDriver(OfferedDriver{"E", ""}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SpoolerPorts, StrictUpgradeRefusesAnOlderFile) {
    ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Pro", ""}));
    // The installed data file becomes newer than the one offered again.
    StageFiles();
    // The staged laser.gpd gets an early last-write time, which makes it older than the installed
    // copy.
    HANDLE file = CreateFileA((std::string(kDriverFolder) + "\\laser.gpd").c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // FILETIME holds the low half first, then the high half.
    FILETIME old{0x10000000, 0x01000000};
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
    OfferedDriver again{"Laser Pro", ""};
    DRIVER_INFO_3A record = again.Record();
    // APD_STRICT_UPGRADE refuses an older file with ERROR_PRINTER_DRIVER_ALREADY_INSTALLED, while
    // APD_COPY_NEW_FILES accepts the same record.
    EXPECT_FALSE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_STRICT_UPGRADE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_ALREADY_INSTALLED));
    EXPECT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_COPY_NEW_FILES));
    // Files that are the installed ones themselves are never older.
    StageFiles();
    // These paths are the installed files themselves, so their times equal the installed ones and
    // pass the strict check.
    record.pDriverPath = const_cast<LPSTR>("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\laser.dll");
    record.pDataFile = const_cast<LPSTR>("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\laser.gpd");
    EXPECT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_STRICT_UPGRADE));
}

// What an installer staged in the driver folder goes into the version folder
// and leaves the driver folder; a file offered from elsewhere is copied and
// stays where it was; a refused add leaves the staged files for the next try.
TEST_F(SpoolerPorts, StagedFilesAreTakenIntoTheVersionFolder) {
    const std::string staged = std::string(kDriverFolder) + "\\";
    const std::string version = staged + "3\\";
    const Strings files = {"laser.dll", "laser.gpd", "laserui.dll", "laser.ini", "laser.hlp"};
    // Lists which of the five files are still staged in the driver folder.
    auto stagedLeft = [&] {
        Strings left;
        for (const std::string& f : files)
            if (Exists(staged + f)) left.push_back(f);
        return left;
    };

    OfferedDriver missing{"Laser Pro", ""};
    // One dependent exists and one does not. The refused add takes none of the five staged files.
    missing.dependent = std::string("laser.ini") + '\0' + "absent.ini" + '\0' + '\0';
    EXPECT_FALSE(AddDriver(missing));
    EXPECT_EQ(stagedLeft(), files) << "a refused add takes nothing";

    // Offered by name, by the staged path, and one from the INF's folder.
    ASSERT_TRUE(CreateDirectoryA("C:\\Drivers", nullptr));
    PutFile("C:\\Drivers\\laser.hlp", "help");
    OfferedDriver named{"Laser Pro", ""};
    // laser.ini is given by its staged full path and laser.hlp from C:\Drivers. The other three
    // stay bare names.
    named.dependent = staged + "laser.ini" + '\0' + "C:\\Drivers\\laser.hlp" + '\0' + '\0';
    ASSERT_TRUE(AddDriver(named));
    for (const std::string& f : files) EXPECT_TRUE(Exists(version + f)) << f;
    // The staged laser.hlp stays because the help file came from C:\Drivers, and that copy stays
    // as well.
    EXPECT_EQ(stagedLeft(), Strings{"laser.hlp"}) << "the staged help file was not offered";
    EXPECT_TRUE(Exists("C:\\Drivers\\laser.hlp"));

    // Added again over the version folder's own files (a monitor given to the
    // driver) with copies staged beside: those go as well.
    StageFiles();
    DRIVER_INFO_3A record = named.Record();
    const std::string driverPath = version + "laser.dll", dataFile = version + "laser.gpd",
                      configFile = version + "laserui.dll";
    // Every path points into the version folder, so nothing is offered from the staged copies
    // placed beside it.
    std::string dependent = version + "laser.ini" + '\0' + version + "laser.hlp" + '\0' + '\0';
    record.pDriverPath = const_cast<LPSTR>(driverPath.c_str());
    record.pDataFile = const_cast<LPSTR>(dataFile.c_str());
    record.pConfigFile = const_cast<LPSTR>(configFile.c_str());
    record.pDependentFiles = &dependent[0];
    ASSERT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_COPY_NEW_FILES));
    // Even so, the staged copies are taken, leaving the driver folder empty of the five.
    EXPECT_EQ(stagedLeft(), Strings{});
    for (const std::string& f : files) EXPECT_TRUE(Exists(version + f)) << f;
}

// A file of the image read whole; "(none)" when it is not there.
std::string Contents(const std::string& path) {
    // Reads 4096 bytes at a time until ReadFile fails or reports 0 bytes at the end.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(none)";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// Adds "Laser Pro" with all its files in a process of its own that is
// killed at change k of the image; stopped tells whether it was.
void AddLaserProStoppedAt(unsigned k, bool& stopped) {
    // Counted changes are cleared before the fork, so k counts from the child's first change.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sets the kill fault and exits through _exit, which skips the atexit handlers
        // and static destructors of the copied test process.
        setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
        OfferedDriver laser{"Laser Pro", ""};
        DRIVER_INFO_3A record = laser.Record();
        _exit(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_COPY_ALL_FILES) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only a signal counts as stopped. An add that finishes but fails still counts as not stopped.
    stopped = WIFSIGNALED(status);
}

// An add stopped at any change (killed, in a process of its own) leaves each
// file of the version folder as it was or whole, never a part of the new one
// that a later add would keep as present; the next add finishes it and leaves
// nothing beside the files.
TEST_F(SpoolerPorts, ADriverFileCopyStoppedAnywhereLeavesTheOldFileOrNone) {
    const std::string version = std::string(kDriverFolder) + "\\3\\";
    const std::vector<std::string> files = {"laser.dll", "laser.gpd", "laserui.dll", "laser.ini", "laser.hlp"};
    // Longer than one piece of a copy.
    auto whole = [](const std::string& name) { return name + std::string(100000, '.'); };
    // Two rounds: one into an empty version folder, one over old contents "old".
    for (const bool over : {false, true}) {
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE(std::string(over ? "over the old files" : "into an empty folder") + ", stopped at change " +
                         std::to_string(k));
            for (const std::string& f : files) {
                // Each run starts the same way: version files removed or set to "old", whole files
                // staged.
                DeleteFileA((version + f).c_str());
                PutFile(std::string(kDriverFolder) + "\\" + f, whole(f));
                if (over) PutFile(version + f, "old");
            }
            bool stopped = false;
            ASSERT_NO_FATAL_FAILURE(AddLaserProStoppedAt(k, stopped));
            for (const std::string& f : files) {
                const std::string left = Contents(version + f);
                // Each file must be whole. Only a killed add may leave the old contents or no
                // file. A part-written file fails, and its size is printed.
                EXPECT_TRUE(left == whole(f) || (stopped && left == (over ? "old" : "(none)")))
                    << f << ": " << left.size() << " bytes";
            }
            // Restaged and added again without a fault, the add must finish.
            for (const std::string& f : files) PutFile(std::string(kDriverFolder) + "\\" + f, whole(f));
            OfferedDriver again{"Laser Pro", ""};
            DRIVER_INFO_3A record = again.Record();
            ASSERT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_COPY_ALL_FILES));
            WIN32_FIND_DATAA data;
            std::vector<std::string> names;
            // The version folder must then hold exactly the five files, with no temporary file
            // left beside them.
            HANDLE find = FindFirstFileA((version + "*").c_str(), &data);
            if (find != INVALID_HANDLE_VALUE) {
                do
                    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
                while (FindNextFileA(find, &data));
                FindClose(find);
            }
            std::sort(names.begin(), names.end());
            std::vector<std::string> sorted = files;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(names, sorted);
            for (const std::string& f : files) EXPECT_EQ(Contents(version + f), whole(f)) << f;
            // The loop ends at the first k beyond the add's last change.
            if (!stopped) break;
        }
    }
}

// The files of an add are put in place together, whole and on the disk: a
// power loss right after it leaves each with its contents, also a name that
// the driver lists twice (copied once), and nothing staged beside them.
TEST_F(SpoolerPorts, ADriversFilesAreOnTheDiskWhenTheAddReturns) {
    const std::string version = std::string(kDriverFolder) + "\\3\\";
    const std::vector<std::string> files = {"laser.dll", "laser.gpd", "laserui.dll", "laser.ini", "laser.hlp"};
    {
        // The powercut fault is set only for the add. CutPower, called after, must find every file
        // of the add written.
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        StageFiles();
        OfferedDriver twice{"Laser Twice", ""};
        // laser.ini appears twice, and LASER.DLL is the driver file in other case; each file is
        // still copied once.
        twice.dependent = std::string("laser.ini") + '\0' + "LASER.DLL" + '\0' + "laser.hlp" + '\0' + "laser.ini" + '\0' + '\0';
        DRIVER_INFO_3A record = twice.Record();
        ASSERT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&record), APD_COPY_ALL_FILES))
            << GetLastError();
    }
    ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    for (const std::string& f : files) {
        EXPECT_EQ(Contents(version + f), f) << f;
        // No ".~new" file of the copy may be left beside the five.
        EXPECT_FALSE(Exists(version + f + ".~new")) << f;
    }
}

TEST_F(SpoolerPorts, DeletePrinterDriverWhileUsedAndUnknown) {
    ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Pro", ""}));
    ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Twin", ""}));
    PutPrinter("Office", "Laser Pro", "LPT1:");
    char pro[] = "Laser Pro", twin[] = "Laser Twin", none[] = "Nothing";
    SetLastError(0);
    // A printer uses Laser Pro, so removal fails with ERROR_PRINTER_DRIVER_IN_USE.
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, nullptr, pro));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, nullptr, none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    // The files Laser Pro still uses stay with it.
    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, twin, DPD_DELETE_UNUSED_FILES, 0));
    // Laser Twin shares its files with Laser Pro, so laser.dll stays with Pro.
    EXPECT_TRUE(Exists(std::string(kDriverFolder) + "\\3\\laser.dll"));
    // A second removal of Twin finds no such driver.
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, twin, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

    HANDLE office = nullptr;
    char officeName[] = "Office";
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(officeName, &office, &all));
    // The printer has no jobs, so it goes at once and frees Laser Pro.
    ASSERT_TRUE(DeletePrinter(office));
    ClosePrinter(office);
    // Removing version 3 only, with its unused files, takes laser.dll now that no driver uses it.
    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, pro, DPD_DELETE_UNUSED_FILES | DPD_DELETE_SPECIFIC_VERSION, 3));
    EXPECT_FALSE(Exists(std::string(kDriverFolder) + "\\3\\laser.dll"));
    for (const winshim::DriverDescription& d : winshim::ListPrinterDrivers()) EXPECT_NE(d.name, "Laser Pro");
}

bool DriverListed(const std::string& name) {
    // Asks the image tool, not the spooler, whether a driver of that name is installed.
    for (const winshim::DriverDescription& d : winshim::ListPrinterDrivers())
        if (d.name == name) return true;
    return false;
}

// The file names of a folder of the image, sorted.
Strings FileNames(const std::string& folder) {
    Strings names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An add stopped at any change (killed, in a process of its own), then the
// start of Windows with its spooler, leaves nothing in the version folder
// that no driver lists: the files take their names only once the driver is
// listed, and what the add left staged beside them goes when the spooler
// starts, as a removal after such a stop needs.
TEST_F(SpoolerPorts, AnAddStoppedAnywhereLeavesNothingThatNoDriverLists) {
    const std::string version = std::string(kDriverFolder) + "\\3\\";
    const Strings files = {"laser.dll", "laser.gpd", "laser.hlp", "laser.ini", "laserui.dll"};
    // What the version folder holds before the driver; each round must get back to it.
    const Strings before = FileNames(version);
    char pro[] = "Laser Pro";
    for (unsigned k = 1;; ++k) {
        SCOPED_TRACE("stopped at change " + std::to_string(k));
        // Results are ignored, since after some rounds there is nothing to remove.
        DeletePrinterDriverA(nullptr, nullptr, pro);
        for (const std::string& f : files) DeleteFileA((version + f).c_str());
        // Each round must start from the folder's state before the driver, or a leftover would
        // pass as a fresh file.
        ASSERT_EQ(FileNames(version), before);
        StageFiles();
        bool stopped = false;
        ASSERT_NO_FATAL_FAILURE(AddLaserProStoppedAt(k, stopped));
        winshim::ResetLayerState();
        std::string report;
        // ResetLayerState runs before and after the reboot, since the child changed the image
        // outside this process's calls.
        EXPECT_TRUE(winshim::Reboot(report)) << report;
        winshim::ResetLayerState();
        const bool listed = DriverListed("Laser Pro");
        // A run that was not stopped must have listed the driver.
        EXPECT_TRUE(listed || stopped);
        // Each file is one from before, or one of the five, and the five only while the driver is
        // listed.
        for (const std::string& name : FileNames(version))
            EXPECT_TRUE(std::binary_search(before.begin(), before.end(), name) ||
                        (listed && std::binary_search(files.begin(), files.end(), name)))
                << name << (listed ? " beside the listed driver" : " of a driver not listed");
        // Ends at the first k the add gets past.
        if (!stopped) break;
    }
}

// A removal stopped among a driver's files leaves the driver installed, so
// that the next removal finds it and finishes: its files go before its key.
TEST_F(SpoolerPorts, DeletePrinterDriverStoppedAmongItsFilesLeavesItListed) {
    // The configuration file (the third) held open without delete sharing
    // stops a removal of all the files there.
    const std::string folder = std::string(kDriverFolder) + "\\3\\";
    HANDLE held = AddDriverHoldingItsConfigFile();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    char pro[] = "Laser Pro";
    SetLastError(0);
    // With DPD_DELETE_ALL_FILES, the held file makes the removal fail with
    // ERROR_SHARING_VIOLATION.
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, pro, DPD_DELETE_ALL_FILES, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The files go in record order and stop at the first that cannot go: laser.dll is gone, while
    // laserui.dll and the dependent file after it stay.
    EXPECT_FALSE(Exists(folder + "laser.dll"));
    EXPECT_TRUE(Exists(folder + "laserui.dll"));
    EXPECT_TRUE(Exists(folder + "laser.ini"));
    // Still listed: the key is deleted only after all the files have gone.
    EXPECT_TRUE(DriverListed("Laser Pro"));
    CloseHandle(held);

    // Run again, it finishes; what another driver uses stays.
    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, pro, DPD_DELETE_ALL_FILES, 0));
    for (const char* gone : {"laserui.dll", "laser.ini", "laser.hlp"}) EXPECT_FALSE(Exists(folder + gone)) << gone;
    // laser.gpd stays because the fixture's driver uses LASER.GPD too.
    EXPECT_TRUE(Exists(folder + "laser.gpd"));
    EXPECT_FALSE(DriverListed("Laser Pro"));
    EXPECT_TRUE(DriverListed("Laser 5000"));
}

// Without DPD_DELETE_ALL_FILES a file that cannot go stays behind and the
// driver goes all the same.
TEST_F(SpoolerPorts, DeletePrinterDriverLeavesUnusedFilesInUse) {
    const std::string folder = std::string(kDriverFolder) + "\\3\\";
    HANDLE held = AddDriverHoldingItsConfigFile();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    char pro[] = "Laser Pro";
    // With only DPD_DELETE_UNUSED_FILES, the held file is skipped and the removal succeeds.
    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, pro, DPD_DELETE_UNUSED_FILES, 0));
    CloseHandle(held);
    // The held configuration file stays, while the dependent file after it is gone.
    EXPECT_TRUE(Exists(folder + "laserui.dll"));
    EXPECT_FALSE(Exists(folder + "laser.ini"));
    EXPECT_FALSE(DriverListed("Laser Pro"));
}

// A driver whose key cannot be deleted (the registry store full) is still
// installed: the call fails, and the driver stays listed for the next
// removal, with or without its files gone before.
TEST_F(SpoolerPorts, DeletePrinterDriverFailsWhenItsKeyCannotBeDeleted) {
    const std::string folder = std::string(kDriverFolder) + "\\3\\";
    // Runs with no file flag, with unused files and with all files, each in its own round.
    for (DWORD flags : {DWORD{0}, DWORD{DPD_DELETE_UNUSED_FILES}, DWORD{DPD_DELETE_ALL_FILES}}) {
        SCOPED_TRACE(flags);
        char pro[] = "Laser Pro";
        // The changes of a deletion that goes well: the key's deletion is
        // the first write of the registry, after the files.
        ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Pro", ""}));
        // A good removal is counted first, to find the number of its first registry change, which
        // is the key's deletion.
        unsigned long long keyChange = 0;
        {
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, pro, flags, 0));
        }
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(image.root()))
            if (change.kind == "registry" && !keyChange) keyChange = change.number;
        ASSERT_NE(keyChange, 0u);

        ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Pro", ""}));
        {
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
            // "full:" with that number makes exactly that change fail as if the registry store
            // were full.
            testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", ("full:" + std::to_string(keyChange)).c_str());
            SetLastError(0);
            EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, pro, flags, 0));
            // The removal fails with ERROR_CANTWRITE.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTWRITE));
        }
        EXPECT_TRUE(DriverListed("Laser Pro"));
        // With no file flag, laser.ini stays. With either file flag, it is already gone although
        // the key stays.
        EXPECT_EQ(Exists(folder + "laser.ini"), flags == 0) << "the files went before the key";

        // Asked again, the removal finishes and the driver is no longer listed.
        EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, pro, flags, 0));
        EXPECT_FALSE(DriverListed("Laser Pro"));
    }
}

bool SameNoCase(const std::string& a, const std::string& b) {
    // Compares ASCII case-insensitively. The cast to unsigned char keeps std::tolower defined for
    // bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The path EnumPrinterDrivers gives for the driver file of a driver.
std::string DriverPathOf(const std::string& driver) {
    // Gives "failed" if enumeration fails and "(no driver)" if the name is not listed. Names are
    // matched exactly, with case.
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversA(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) return "failed";
    const auto* records = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (driver == records[i].pName) return records[i].pDriverPath;
    return "(no driver)";
}

// Unlike FileNames, takes the folder without a trailing backslash and keeps subfolders, dropping
// only "." and "..".
Strings FolderNames(const std::string& folder) {
    Strings names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0)
            names.push_back(entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// A core file that one driver's INF spells otherwise than another's is one
// file: it is written, kept and compared under the name Windows resolves
// it to, so removing either driver leaves it to the other, and removing
// the last one takes it. The same holds for a name written into the
// registry unresolved (by an older spooler or by hand).
TEST_F(SpoolerPorts, ADriverFileIsOneFileInEverySpelling) {
    char fixture[] = "Laser 5000";
    // The fixture's driver is removed first, so that only Plain and Spelled name UNIDRV.DLL here.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, fixture, 0, 0));
    const std::string version = std::string(kDriverFolder) + "\\3";
    // Trailing dots and spaces, case, full paths, "." and ".." parts and forward slashes: each
    // spelling resolves to the staged UNIDRV.DLL.
    const std::string spellings[] = {
        "UNIDRV.DLL.",
        "UNIDRV.DLL..",
        "UNIDRV.DLL ",
        "UNIDRV.DLL . ",
        "unidrv.dll",
        "Unidrv.Dll.",
        std::string(kDriverFolder) + "\\UNIDRV.DLL",
        std::string(kDriverFolder) + "\\UNIDRV.DLL.",
        std::string(kDriverFolder) + "\\.\\unidrv.dll ",
        std::string(kDriverFolder) + "\\3\\..\\UNIDRV.DLL",
        "C:/WINDOWS/system32/spool/drivers/w32x86/UNIDRV.DLL",
    };
    // 11 spellings, 2 removal orders and 2 ways of writing the registry give 44 rounds, each
    // ending with an empty version folder.
    for (const std::string& spelling : spellings)
        for (const bool spelledGoesFirst : {true, false})
            for (const bool byImageTool : {false, true}) {
                SCOPED_TRACE(spelling + (spelledGoesFirst ? ", spelled driver removed first" : ", plain one first") +
                             (byImageTool ? ", registry written by the image tool" : ""));
                StageFiles();
                // UNIDRV.DLL is staged with the other files before each add, since a successful
                // add takes staged files.
                PutFile(std::string(kDriverFolder) + "\\UNIDRV.DLL", "core");
                OfferedDriver plain{"Plain", ""};
                DRIVER_INFO_3A record = plain.Record();
                record.pDriverPath = const_cast<LPSTR>("UNIDRV.DLL");
                ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&record)));
                // The image tool writes the spelling into the registry as given, unresolved. The
                // spooler path below resolves it first.
                if (byImageTool) {
                    winshim::DriverDescription spelled;
                    spelled.name = "Spelled";
                    spelled.driverFile = spelling;
                    spelled.dataFile = "laser.gpd";
                    spelled.configFile = "laserui.dll";
                    std::string error;
                    ASSERT_TRUE(winshim::AddPrinterDriver(spelled, error)) << error;
                } else {
                    StageFiles();
                    PutFile(std::string(kDriverFolder) + "\\UNIDRV.DLL", "core");
                    OfferedDriver spelled{"Spelled", ""};
                    record = spelled.Record();
                    record.pDriverPath = const_cast<LPSTR>(spelling.c_str());
                    ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&record)));
                    // Through the spooler, the stored path comes back resolved to the version
                    // folder's UNIDRV.DLL, compared without case.
                    EXPECT_TRUE(SameNoCase(DriverPathOf("Spelled"), version + "\\UNIDRV.DLL"))
                        << DriverPathOf("Spelled");
                }
                const Strings written = FolderNames(version);
                // Exactly one file starting "unidrv", in any case, may be in the version folder:
                // no second copy under another spelling.
                EXPECT_EQ(std::count_if(written.begin(), written.end(),
                                        [](const std::string& n) { return SameNoCase(n.substr(0, 6), "unidrv"); }),
                          1)
                    << testing::PrintToString(written);

                char spelledName[] = "Spelled", plainName[] = "Plain";
                char* first = spelledGoesFirst ? spelledName : plainName;
                char* second = spelledGoesFirst ? plainName : spelledName;
                ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, first, DPD_DELETE_UNUSED_FILES, 0));
                // After the first removal, the shared core file and laser.gpd stay for the other
                // driver.
                EXPECT_TRUE(Exists(version + "\\UNIDRV.DLL"));
                EXPECT_TRUE(Exists(version + "\\laser.gpd"));
                ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, second, DPD_DELETE_UNUSED_FILES, 0));
                // After the second removal, no file is left in the version folder.
                EXPECT_EQ(FolderNames(version), Strings{});
            }
}

// A printer is added in one write of the registry: a process stopped or
// failing there leaves the whole printer or none of it.
TEST_F(SpoolerPorts, AddPrinterIsOneChangeOfTheImage) {
    ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Pro", ""}));
    PRINTER_INFO_2A info{};
    info.pPrinterName = const_cast<LPSTR>("Office");
    info.pPortName = const_cast<LPSTR>("LPT1:");
    info.pDriverName = const_cast<LPSTR>("Laser Pro");
    info.pPrintProcessor = const_cast<LPSTR>("WinPrint");
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office";
    auto keyThere = [&]() {
        HKEY handle = nullptr;
        const bool there = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS;
        if (handle) RegCloseKey(handle);
        return there;
    };
    {
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        // "full:1" fails the first change after the counter is cleared, which is the add's one
        // registry write.
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "full:1");
        SetLastError(0);
        EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTWRITE));
    }
    // The failed add returns null with ERROR_CANTWRITE and leaves no printer key.
    EXPECT_FALSE(keyThere());
    {
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        // "count" only records the changes. Exactly one change, a registry change, makes the
        // printer.
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer, nullptr);
        ClosePrinter(printer);
    }
    const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(image.root());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, "registry");
    EXPECT_TRUE(keyThere());
}

TEST_F(SpoolerPorts, AddPrinterChecksWhatThePrinterUses) {
    ASSERT_TRUE(AddDriver(OfferedDriver{"Laser Pro", ""}));
    struct Case {
        const char* name;
        const char* port;
        const char* driver;
        const char* processor;
        DWORD error;
    } cases[] = {
        {"P1", "LPT9:", "Laser Pro", "WinPrint", ERROR_UNKNOWN_PORT},
        {"P1", "LPT1:", "Nothing", "WinPrint", ERROR_UNKNOWN_PRINTER_DRIVER},
        {"P1", "LPT1:", "Laser Pro", "NoProc", ERROR_UNKNOWN_PRINTPROCESSOR},
        {"P\\1", "LPT1:", "Laser Pro", "WinPrint", ERROR_INVALID_PRINTER_NAME},
        {"P1", "LPT1:", "Laser Pro", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.port + " " + c.driver);
        PRINTER_INFO_2A info{};
        info.pPrinterName = const_cast<LPSTR>(c.name);
        info.pPortName = const_cast<LPSTR>(c.port);
        info.pDriverName = const_cast<LPSTR>(c.driver);
        info.pPrintProcessor = const_cast<LPSTR>(c.processor);
        SetLastError(0);
        EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    PRINTER_INFO_2A info{};
    info.pPrinterName = const_cast<LPSTR>("Office");
    info.pPortName = const_cast<LPSTR>("LPT1:");
    info.pDriverName = const_cast<LPSTR>("Laser Pro");
    info.pPrintProcessor = const_cast<LPSTR>("WinPrint");
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr);
    // The same printer added again fails with ERROR_PRINTER_ALREADY_EXISTS. Level 1 is refused
    // with ERROR_INVALID_LEVEL.
    EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
    EXPECT_EQ(AddPrinterA(nullptr, 1, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

    // Level 2 back through SetPrinterA: the bidirectional attribute.
    DWORD needed = 0;
    // The size query fails and sets needed.
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterA(printer, 2, buffer.data(), needed, &needed));
    auto* record = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    record->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    // Command 0 with level 2 writes the record back with only the bidirectional attribute added.
    EXPECT_TRUE(SetPrinterA(printer, 2, buffer.data(), 0));
    ClosePrinter(printer);
    const std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    // The attribute is kept, and the port stays as it was.
    EXPECT_EQ(printers[0].attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI, static_cast<unsigned long>(PRINTER_ATTRIBUTE_ENABLE_BIDI));
    EXPECT_EQ(printers[0].port, "LPT1:");

    HANDLE user = nullptr;
    char office[] = "Office";
    // No defaults gives a handle without administer access, so both SetPrinterA and DeletePrinter
    // fail with ERROR_ACCESS_DENIED.
    ASSERT_TRUE(OpenPrinterA(office, &user, nullptr));
    EXPECT_FALSE(SetPrinterA(user, 2, buffer.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeletePrinter(user));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(user);
}

// A deletion whose registry write fails is no deletion: the caller is told.
TEST_F(SpoolerPorts, APrinterWhoseDeletionCannotBeWrittenStays) {
    PutPrinter("Office", "Laser 5000", "LPT1:");
    HANDLE printer = nullptr;
    char office[] = "Office";
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(office, &printer, &all));
    // Clearing makes "regfailonce:1" hit the deletion's first registry write.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "regfailonce:1");
        EXPECT_FALSE(DeletePrinter(printer));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTWRITE));
    }
    // The failed deletion leaves the printer listed.
    EXPECT_EQ(winshim::ListPrinters().size(), 1u);
    // Asked again, it goes.
    EXPECT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
    EXPECT_TRUE(winshim::ListPrinters().empty());
}

TEST_F(SpoolerPorts, APrinterWithQueuedJobsGoesWithItsLastJob) {
    PutPrinter("Office", "Laser 5000", "LPT1:");
    const unsigned long first = winshim::testing::AddPrintJob("Office", "a.doc", 0, 0);
    const unsigned long second = winshim::testing::AddPrintJob("Office", "b.doc", 0, 0);
    ASSERT_TRUE(first && second);
    HANDLE printer = nullptr;
    char office[] = "Office";
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(office, &printer, &all));
    // With jobs queued, DeletePrinter succeeds but only marks the printer
    // PRINTER_STATUS_PENDING_DELETION.
    ASSERT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
    ASSERT_EQ(winshim::ListPrinters().size(), 1u);
    EXPECT_TRUE(winshim::ListPrinters()[0].status & PRINTER_STATUS_PENDING_DELETION);
    // A marked printer takes no new job: AddPrintJob returns 0.
    EXPECT_EQ(winshim::testing::AddPrintJob("Office", "c.doc", 0, 0), 0u);
    EXPECT_TRUE(winshim::testing::CompletePrintJob("Office", first));
    // The printer goes only with its last job, not its first.
    EXPECT_EQ(winshim::ListPrinters().size(), 1u);
    EXPECT_TRUE(winshim::testing::CompletePrintJob("Office", second));
    EXPECT_TRUE(winshim::ListPrinters().empty());

    // A paused printer keeps its jobs: it cannot be marked.
    PutPrinter("Paused", "Laser 5000", "LPT2:");
    winshim::testing::AddPrintJob("Paused", "a.doc", 0, 0);
    char paused[] = "Paused";
    ASSERT_TRUE(OpenPrinterA(paused, &printer, &all));
    ASSERT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    // A paused printer with a job cannot be marked: DeletePrinter fails with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(DeletePrinter(printer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(printer);
}

}  // namespace
