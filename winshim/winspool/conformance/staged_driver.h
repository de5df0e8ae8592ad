// A printer driver for the spooler's cases, as installers add one: its files
// staged in the environment's driver folder, each holding its own name, then
// the driver added at level 3, which takes them into its version folder.
#pragma once

#include <string>
#include <vector>

#include "conformance.h"
#include "test_files_support.h"

namespace staged_driver {

// The environment's driver folder with a separator at its end; empty when
// the spooler does not tell it.
inline std::string Folder() {
    char folder[MAX_PATH] = "";
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
        return "";
    return std::string(folder) + "\\";
}

// A driver record (DRIVER_INFO_3A, DRIVER_INFO_6A) of version 3 naming the
// driver and its three files; the texts stay the caller's.
template <typename Info>
void Describe(Info& info, std::string& name, std::string& driverPath, std::string& dataFile,
              std::string& configFile) {
    info.cVersion = 3;
    info.pName = &name[0];
    info.pDriverPath = &driverPath[0];
    info.pDataFile = &dataFile[0];
    info.pConfigFile = &configFile[0];
}

// files: the driver, data and configuration files, then any dependent ones
// (names in the folder). False with the error set when a file or the driver
// could not be added.
inline bool Add(const std::string& driver, const std::vector<std::string>& files) {
    const std::string staged = Folder();
    if (staged.empty() || files.size() < 3) return false;
    for (const std::string& file : files)
        if (!files_support::WriteWhole(staged + file, file)) return false;
    std::string name = driver;
    std::string driverPath = staged + files[0], dataFile = staged + files[1], configFile = staged + files[2];
    std::string dependent;
    for (size_t i = 3; i < files.size(); ++i) dependent += staged + files[i] + '\0';
    dependent += '\0';
    DRIVER_INFO_3A info{};
    Describe(info, name, driverPath, dataFile, configFile);
    info.pDependentFiles = files.size() > 3 ? &dependent[0] : nullptr;
    return AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&info)) != FALSE;
}

// Adds a printer of the driver on LPT1: printing through WinPrint: a handle
// with all access, or null with the error set.
inline HANDLE PrinterOf(std::string printer, std::string driver) {
    char port[] = "LPT1:", processor[] = "WinPrint";
    PRINTER_INFO_2A record{};
    record.pPrinterName = &printer[0];
    record.pPortName = port;
    record.pDriverName = &driver[0];
    record.pPrintProcessor = processor;
    return AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&record));
}

}  // namespace staged_driver
