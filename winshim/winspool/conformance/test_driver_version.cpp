// A driver added at level 6 keeps the date and version that its INF's
// DriverVer gave, and reports them at level 6; an add over it replaces them,
// an older one too (ranking is the installer's part).
#include <cstdint>
#include <string>
#include <vector>

#include "conformance.h"
#include "staged_driver.h"
#include "test_files_support.h"

namespace {

using files_support::WriteWhole;

struct Ranked {
    bool found = false;
    uint64_t date = 0, version = 0;
};

Ranked Reported(const std::string& name) {
    Ranked ranked;
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 6, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !EnumPrinterDriversA(nullptr, nullptr, 6, buffer.data(), needed, &needed, &count))
        return ranked;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_6A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (drivers[i].pName && name == drivers[i].pName) {
            ranked.found = true;
            ranked.date = (uint64_t(drivers[i].ftDriverDate.dwHighDateTime) << 32) |
                          drivers[i].ftDriverDate.dwLowDateTime;
            ranked.version = drivers[i].dwlDriverVersion;
        }
    return ranked;
}

// The FILETIME of a DriverVer date, as a number.
uint64_t DateOf(WORD year, WORD month, WORD day) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    FILETIME file{};
    EXPECT_TRUE(SystemTimeToFileTime(&time, &file));
    return (uint64_t(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

TEST(DriverVersion, LevelSixKeepsTheDriverVerAndAnAddOverItReplacesIt) {
    // The files offered come from a folder of their own, as from a driver's
    // medium: each add copies them.
    char temp[MAX_PATH] = "";
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    const std::string medium = std::string(temp) + "conf8v";
    CreateDirectoryA(medium.c_str(), nullptr);
    const std::string source = medium + "\\";
    for (const char* name : {"CONF8VDRV.DLL", "CONF8V.GPD", "CONF8VUI.DLL"})
        ASSERT_TRUE(WriteWhole(source + name, name));

    std::string name = "Conformance DriverVer 8V";
    std::string driverPath = source + "CONF8VDRV.DLL", dataFile = source + "CONF8V.GPD",
                configFile = source + "CONF8VUI.DLL";
    auto add = [&](uint64_t date, uint64_t version) {
        DRIVER_INFO_6A info{};
        staged_driver::Describe(info, name, driverPath, dataFile, configFile);
        info.ftDriverDate.dwLowDateTime = static_cast<DWORD>(date & 0xFFFFFFFFu);
        info.ftDriverDate.dwHighDateTime = static_cast<DWORD>(date >> 32);
        info.dwlDriverVersion = version;
        return AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&info), APD_COPY_ALL_FILES);
    };
    const uint64_t newerDate = DateOf(2006, 6, 30), newerVersion = uint64_t(2) << 48;
    const uint64_t olderDate = DateOf(2005, 1, 15), olderVersion = uint64_t(1) << 48;

    // Wine gap: Wine's local spooler adds a level-6 driver without its date
    // and version and reports 0 for both.
    const bool wine = conformance::RunningUnderWine();
    ASSERT_TRUE(add(newerDate, newerVersion)) << GetLastError();
    Ranked ranked = Reported(name);
    ASSERT_TRUE(ranked.found);
    if (!wine) {
        EXPECT_EQ(ranked.date, newerDate);
        EXPECT_EQ(ranked.version, newerVersion);
    }

    ASSERT_TRUE(add(olderDate, olderVersion)) << GetLastError();
    ranked = Reported(name);
    ASSERT_TRUE(ranked.found);
    if (!wine) {
        EXPECT_EQ(ranked.date, olderDate);
        EXPECT_EQ(ranked.version, olderVersion);
    }

    DeletePrinterDriverExA(nullptr, nullptr, &name[0], DPD_DELETE_UNUSED_FILES, 0);
    DeletePrinterDriverA(nullptr, nullptr, &name[0]);
    for (const char* file : {"CONF8VDRV.DLL", "CONF8V.GPD", "CONF8VUI.DLL"}) DeleteFileA((source + file).c_str());
    RemoveDirectoryA(medium.c_str());
}

}  // namespace
