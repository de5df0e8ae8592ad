// Ports, port monitors and printer drivers as the spooler lists them, a
// port monitor's configuration interface, and the refusals of the calls that
// add and remove printers and drivers.
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"

namespace {

using conformance::WString;

// Each char is widened by its value alone, which is only right for ASCII text, as every text given
// here is.
WString Wide(const char* text) {
    WString out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<WCHAR>(*p));
    return out;
}

typedef BOOL(WINAPI* XcvDataFn)(HANDLE, const WCHAR*, BYTE*, DWORD, BYTE*, DWORD, DWORD*, DWORD*);

// XcvDataW is looked up at run time in winspool.drv; the cast goes through a plain
// function-pointer type. The result is null when the module or the export is missing.
XcvDataFn XcvData() {
    HMODULE spooler = LoadLibraryA("winspool.drv");
    return spooler ? reinterpret_cast<XcvDataFn>(reinterpret_cast<void (*)()>(GetProcAddress(spooler, "XcvDataW")))
                   : nullptr;
}

TEST(Ports, EnumPortsSizesTheBufferAndNamesEachPortsMonitor) {
    DWORD needed = 0, count = 0;
    // The untouched error set before each call shows that the call itself set the error checked
    // after it.
    SetLastError(conformance::kUntouchedError);
    EXPECT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(needed);
    SetLastError(conformance::kUntouchedError);
    // A buffer one byte short of needed must still be refused, not filled in part.
    EXPECT_FALSE(EnumPortsA(nullptr, 2, buffer.data(), needed - 1, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &count));
    const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer.data());
    bool lpt1 = false;
    for (DWORD i = 0; i < count; ++i)
        if (std::string(ports[i].pPortName) == "LPT1:") {
            lpt1 = true;
            EXPECT_STREQ(ports[i].pDescription, "Local Port");
            // Wine gap: Wine names the local monitor "Local Monitor" here.
            if (!conformance::RunningUnderWine()) {
                EXPECT_STREQ(ports[i].pMonitorName, "Local Port");
            }
        }
    EXPECT_TRUE(lpt1);
    SetLastError(conformance::kUntouchedError);
    // There is no level 3 for ports, so the level is refused.
    EXPECT_FALSE(EnumPortsA(nullptr, 3, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST(Ports, XcvAddsAndDeletesALocalPort) {
    XcvDataFn xcv = XcvData();
    ASSERT_NE(xcv, nullptr);
    // The leading "," with "XcvMonitor" opens the configuration interface of the monitor named
    // after it. That needs SERVER_ACCESS_ADMINISTER.
    char name[] = ",XcvMonitor Local Port";
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE monitor = nullptr;
    ASSERT_TRUE(OpenPrinterA(name, &monitor, &defaults));
    const WString port = Wide("CONFORM7Q.PRN");
    const WString add = Wide("AddPort"), del = Wide("DeletePort");
    BYTE* input = reinterpret_cast<BYTE*>(const_cast<WCHAR*>(port.c_str()));
    // The port name in UTF-16 with its terminator: 13 characters plus 1, times 2, is 28 bytes.
    const DWORD size = static_cast<DWORD>((port.size() + 1) * sizeof(WCHAR));
    // The status starts as a value no answer uses, so the checks show that the monitor wrote it.
    DWORD needed = 0, status = 0xDEADBEEF;
    EXPECT_TRUE(xcv(monitor, add.c_str(), input, size, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, 0u);
    status = 0xDEADBEEF;
    // A second add of the same port still returns TRUE: the call reports that it reached the
    // monitor, and the monitor's refusal, ERROR_ALREADY_EXISTS, comes back in status.
    EXPECT_TRUE(xcv(monitor, add.c_str(), input, size, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    status = 0xDEADBEEF;
    // Deleting the port lets the first add succeed again on the next run.
    EXPECT_TRUE(xcv(monitor, del.c_str(), input, size, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, 0u);
    ClosePrinter(monitor);
}

TEST(Monitors, TheLocalPortMonitorIsListedAndAnUnknownOneIsNotRemoved) {
    DWORD needed = 0, count = 0;
    SetLastError(conformance::kUntouchedError);
    EXPECT_FALSE(EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumMonitorsA(nullptr, 1, buffer.data(), needed, &needed, &count));
    bool local = false;
    for (DWORD i = 0; i < count; ++i)
        local = local || std::string(reinterpret_cast<const MONITOR_INFO_1A*>(buffer.data())[i].pName) == "Local Port";
    EXPECT_TRUE(local);
    char unknown[] = "No Such Monitor 7Q";
    SetLastError(conformance::kUntouchedError);
    // An unknown monitor name must be refused with its own error.
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, unknown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));
}

TEST(Drivers, Levels3And6AreSizedAsTheOtherLevels) {
    for (DWORD level : {3u, 6u}) {
        SCOPED_TRACE(level);
        DWORD needed = 0, count = 0;
        SetLastError(conformance::kUntouchedError);
        // With no drivers at all, the sizing call succeeds and reports 0 bytes and 0 records, so
        // there is nothing to read.
        const BOOL empty = EnumPrinterDriversA(nullptr, nullptr, level, nullptr, 0, &needed, &count);
        if (empty) {
            EXPECT_EQ(needed, 0u);
            EXPECT_EQ(count, 0u);
            continue;
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, level, buffer.data(), needed, &needed, &count));
        const size_t record = level == 3 ? sizeof(DRIVER_INFO_3A) : sizeof(DRIVER_INFO_6A);
        // The records come first as an array, their strings after, so needed covers at least count
        // records of the level's size.
        EXPECT_GE(needed, count * record);
        for (DWORD i = 0; i < count; ++i) {
            // The stride is the level's record size, but each record is read through
            // DRIVER_INFO_3A, whose fields DRIVER_INFO_6A begins with, so pName and pDriverPath
            // sit at the same offsets at both levels.
            const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data() + i * record);
            ASSERT_NE(d->pName, nullptr);
            EXPECT_NE(d->pDriverPath, nullptr);
        }
    }
}

TEST(Drivers, UnknownDriversAreNeitherRemovedNorUsed) {
    SKIP_ON_WINE("Wine's DeletePrinterDriverA fails without an error, DeletePrinterDriverExA and AddPrinterA "
                 "give ERROR_INVALID_PARAMETER for a driver that is not installed");
    char unknown[] = "No Such Driver 7Q";
    SetLastError(conformance::kUntouchedError);
    // Both deletion calls must name the missing driver with ERROR_UNKNOWN_PRINTER_DRIVER.
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, nullptr, unknown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    SetLastError(conformance::kUntouchedError);
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, unknown, DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

    PRINTER_INFO_2A info{};
    char printer[] = "Conformance Printer 7Q", port[] = "LPT1:", processor[] = "WinPrint";
    info.pPrinterName = printer;
    info.pPortName = port;
    info.pDriverName = unknown;
    info.pPrintProcessor = processor;
    SetLastError(conformance::kUntouchedError);
    // A printer on an uninstalled driver yields no handle.
    EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST(Printers, AddPrinterTakesLevel2Only) {
    PRINTER_INFO_2A info{};
    char printer[] = "Conformance Printer 7Q", port[] = "LPT1:", driver[] = "No Such Driver 7Q";
    info.pPrinterName = printer;
    info.pPortName = port;
    info.pDriverName = driver;
    SetLastError(conformance::kUntouchedError);
    // The driver is unknown too, yet the level is refused first: ERROR_INVALID_LEVEL, not
    // ERROR_UNKNOWN_PRINTER_DRIVER.
    EXPECT_EQ(AddPrinterA(nullptr, 1, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

}  // namespace
