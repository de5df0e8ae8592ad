/*
 * Tells which installed printer driver lists a file. On the first Ask it reads the spooler's
 * drivers of every environment at level 3 and stores each listed file under its ItemPlace, with
 * the driver's name. The constructor fixes the excepted driver and the place of the driver
 * folders. Later Ask calls answer from the stored map, and a failed read leaves every answer
 * Unknown.
 */
#include "DriverFileUsers.h"

#include <cstring>
#include <vector>

#include "ItemPlace.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

// The environment of this system's own drivers, as the spooler names it.
CStdString OwnEnvironment() {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    // The first call only learns the size. A zero size or zero count gives an empty environment,
    // which no driver's environment equals, so then no driver is skipped.
    if (!needed || !EnumPrinterDriversA(nullptr, nullptr, 2, buffer.data(), needed, &needed, &count) || !count)
        return CStdString();
    const char* environment = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data())->pEnvironment;
    return environment ? CStdString(environment) : CStdString();
}

}  // namespace

DriverFileUsers::DriverFileUsers(const CStdString& except) : except(except) {
    const CStdString folder = SystemPath(SystemPathDriversDir, false).GetDir();
    if (!folder.empty()) folders = ItemPlace::OfPath(folder);
}

void DriverFileUsers::Read() {
    asked = true;
    char all[] = "all";
    DWORD needed = 0, count = 0;
    // Success with no buffer means the spooler has no drivers: the read counts, with nothing
    // listed.
    if (EnumPrinterDriversA(nullptr, all, 3, nullptr, 0, &needed, &count)) {
        read = true;
        return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversA(nullptr, all, 3, buffer.data(), needed, &needed, &count)) return;
    read = true;
    const CStdString own = except.empty() ? CStdString() : OwnEnvironment();
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const DRIVER_INFO_3A& driver = drivers[i];
        const CStdString name = driver.pName ? driver.pName : "";
        // Only the excepted driver in this system's own environment is skipped. A driver of the
        // same name for another environment still lists its files.
        if (!except.empty() && name.EqualsNoCase(except.c_str()) && driver.pEnvironment &&
            own.EqualsNoCase(driver.pEnvironment))
            continue;
        // A file that several drivers list keeps the first driver's name, because emplace leaves
        // an existing key alone.
        for (const CStdString& file : FilesOf(driver)) listed.emplace(ItemPlace::OfPath(file), name);
    }
}

DriverFileUsers::Answer DriverFileUsers::Ask(const CStdString& path, CStdString& driver) {
    driver.clear();
    if (!asked) Read();
    if (!read) return Unknown;
    const auto found = listed.find(ItemPlace::OfPath(path));
    if (found == listed.end()) return Unlisted;
    driver = found->second;
    return Listed;
}

bool DriverFileUsers::InDriverFolders(const CStdString& path) const {
    return !folders.empty() && ItemPlace::IsInside(ItemPlace::OfPath(path), folders);
}

std::vector<CStdString> DriverFileUsers::FilesOf(const DRIVER_INFO_3A& driver) {
    std::vector<CStdString> files;
    for (const char* file : {driver.pDriverPath, driver.pDataFile, driver.pConfigFile, driver.pHelpFile})
        if (file && *file) files.push_back(file);
    for (const char* file = driver.pDependentFiles; file && *file; file += std::strlen(file) + 1)
        files.push_back(file);
    return files;
}
