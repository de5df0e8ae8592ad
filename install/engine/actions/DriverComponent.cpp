#include "DriverComponent.h"

#include <cstring>

#include "DebugLog.h"
#include "FileOp.h"
#include "OSInfo.h"
#include "SystemPath.h"

namespace {

typedef BOOL(WINAPI* AddPrinterDriverExFn)(LPSTR, DWORD, LPBYTE, DWORD);

CStdString Text(LPCSTR text) { return CStdString(text ? text : ""); }

bool Exists(const CStdString& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void DriverComponent::collectDriverFiles(std::vector<PathObject>& files, const BYTE* record, int level) {
    // Levels 3 and 6 share their first fields.
    const auto* driver = reinterpret_cast<const DRIVER_INFO_3A*>(record);
    const CStdString versionFolder = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir();
    for (const char* name = driver->pDependentFiles; name && *name; name += std::strlen(name) + 1) {
        PathObject file(name);
        if (!file.HasDir()) file.SetDir(versionFolder);
        files.push_back(file);
    }
    if (level != 6) return;
    for (LPCSTR path : {driver->pHelpFile, driver->pConfigFile, driver->pDataFile, driver->pDriverPath})
        if (path && *path) files.push_back(PathObject(path));
}

bool DriverComponent::UpdatePrinterDriver(BYTE* record, int level) {
    auto* driver = reinterpret_cast<DRIVER_INFO_3A*>(record);
    const OSInfo os;
    const bool fits = os.isWin9x() || (os.isWin2KOrLater() && driver->cVersion == 3) ||
                      (os.getType() == OSTypeNT4 && driver->cVersion == 2);
    if (!fits) {
        GetDebugLog() << "UpdatePrinterDriver: not updating alt driver " << Text(driver->pName) << " (version "
                      << driver->cVersion << "): wrong OS" << std::endl;
        return true;
    }
    if (os.isNT()) {
        std::vector<PathObject> files;
        collectDriverFiles(files, record, level);
        const CStdString folder = SystemPath(SystemPathPrinterDriverDir, false).GetDir();
        for (const PathObject& file : files) {
            PathObject destination(folder + "\\" + file.GetName());
            if (Exists(destination.GetFullPath())) continue;
            if (!Exists(file.GetFullPath())) {
                GetDebugLog() << "DriverComponent::UpdatePrinterDriver: dependent file not found: "
                              << file.GetFullPath() << std::endl;
                return false;
            }
            if (!FileOp::Copy(file, destination, FileOp::CopyIfVersionDiffers | FileOp::CopyIfTimeDiffers)) {
                GetDebugLog() << "DriverComponent::UpdatePrinterDriver: unable to copy file " << file.GetFullPath()
                              << " to " << destination.GetFullPath() << std::endl;
                return false;
            }
        }
    }
    if (os.isVista()) {
        HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
        if (!spooler) return true;
        auto add = reinterpret_cast<AddPrinterDriverExFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(spooler, "AddPrinterDriverExA")));
        if (!add) {
            FreeLibrary(spooler);
            return true;
        }
        const BOOL ok = add(nullptr, static_cast<DWORD>(level), record, APD_STRICT_UPGRADE);
        const DWORD error = GetLastError();
        FreeLibrary(spooler);
        if (ok) {
            GetDebugLog() << "DriverComponent::UpdatePrinterDriver: AddPrinterDriverEx succeded for Driver name: "
                          << Text(driver->pName) << std::endl;
            return true;
        }
        GetDebugLog() << "DriverComponent::UpdatePrinterDriver: AddPrinterDriverEx failed with code " << error
                      << std::endl;
        GetDebugLog() << "\tDriver name: " << Text(driver->pName) << std::endl;
        return false;
    }
    if (!AddPrinterDriverA(nullptr, static_cast<DWORD>(level), record)) {
        const DWORD error = GetLastError();
        GetDebugLog() << "DriverComponent::UpdatePrinterDriver: AddPrinterDriver failed with code " << error
                      << std::endl;
        GetDebugLog() << "\tDriver name: " << Text(driver->pName) << std::endl;
        return false;
    }
    return true;
}
