/*
 * Re-adds an installed printer driver from its DRIVER_INFO record and, on NT, puts the driver's
 * files in place first. UpdatePrinterDriver judges the record's version against the running system
 * and goes straight to addDriver on Win9x. On NT it plans the copies through planDriverFiles,
 * which builds on collectDriverFiles, and lists every destination in the install record's journal
 * in one write. Only then does placeDriverFiles make the copies and addDriver hand the record to
 * the spooler. Last, takeBack deletes each copy that was begun, and the journal is settled with
 * the copies that remain. The planned vector and its tried flags carry state from one step to the
 * next, so the steps must run in this order.
 */
#include "DriverComponent.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "DebugLog.h"
#include "FileOp.h"
#include "OSInfo.h"
#include "SystemPath.h"
#include "UninstallLog.h"

namespace {

// The signature of AddPrinterDriverExA, looked up at run time so that a spooler without it can be
// passed over.
typedef BOOL(WINAPI* AddPrinterDriverExFn)(LPSTR, DWORD, LPBYTE, DWORD);

// A null name becomes empty text so that the log lines can print it.
CStdString Text(LPCSTR text) { return CStdString(text ? text : ""); }

// True for any path whose attributes can be read, a folder as well as a file.
bool Exists(const CStdString& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void DriverComponent::collectDriverFiles(std::vector<PathObject>& files, const BYTE* record, int level) {
    // Levels 3 and 6 share their first fields.
    const auto* driver = reinterpret_cast<const DRIVER_INFO_3A*>(record);
    const CStdString versionFolder = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir();
    // The dependent files are NUL-ended names followed by an empty one: "a.dll\0b.dll\0\0" yields
    // two entries, each step moving past a name and its terminator.
    for (const char* name = driver->pDependentFiles; name && *name; name += std::strlen(name) + 1) {
        PathObject file(name);
        if (!file.HasDir()) file.SetDir(versionFolder);
        files.push_back(file);
    }
    // At any other level only the dependent files are gathered.
    if (level != 6) return;
    for (LPCSTR path : {driver->pHelpFile, driver->pConfigFile, driver->pDataFile, driver->pDriverPath})
        if (path && *path) files.push_back(PathObject(path));
}

bool DriverComponent::UpdatePrinterDriver(BYTE* record, int level) {
    auto* driver = reinterpret_cast<DRIVER_INFO_3A*>(record);
    const OSInfo os;
    // Win9x takes any version, 2000 or later needs cVersion 3 and NT4 needs 2, so a version-2
    // record on XP is skipped and reported as done.
    const bool fits = os.isWin9x() || (os.isWin2KOrLater() && driver->cVersion == 3) ||
                      (os.getType() == OSTypeNT4 && driver->cVersion == 2);
    if (!fits) {
        GetDebugLog() << "UpdatePrinterDriver: not updating alt driver " << Text(driver->pName) << " (version "
                      << driver->cVersion << "): wrong OS" << std::endl;
        return true;
    }
    // Off NT nothing is copied or listed.
    if (!os.isNT()) return addDriver(record, level, os);
    // On NT the driver's files are first put into the printer-driver folder,
    // each only where no file of its name is: every copy is the product's
    // own. They are listed in the record before the first is made, so that
    // a run stopped among them leaves each to the removal; once the driver
    // is added or not, what the spooler left of them is taken back, and
    // what cannot be stays listed.
    std::vector<DriverFileCopy> copies;
    CStdString missing;
    planDriverFiles(copies, missing, record, level);
    UninstallLog& log = GlobalUninstallLog();
    // One announcement per planned copy, filled by AnnounceItem and then written together by
    // Announce.
    std::vector<UninstallLog::Announcement> ahead(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
        if (!log.AnnounceItem(UninstallLog::ItemFile, "", copies[i].destination, false, ahead[i])) {
            GetDebugLog() << "DriverComponent::UpdatePrinterDriver: " << copies[i].destination
                          << " cannot be listed in the install record; the driver " << Text(driver->pName)
                          << " is not updated." << std::endl;
            return false;
        }
    // With no copies planned, the journal is not written at all.
    if (!ahead.empty() && !log.Announce(ahead)) return false;
    const bool placed = placeDriverFiles(copies, missing);
    // The driver is added only when every planned copy is made and no listed file was missing.
    const bool added = placed && addDriver(record, level, os);
    // A copy counts as made only when takeBack could not remove it, so the settled journal keeps
    // just that copy listed.
    for (size_t i = 0; i < copies.size(); ++i) ahead[i].made = !takeBack(copies[i]);
    if (!ahead.empty() && !log.Settle(ahead))
        GetDebugLog() << "DriverComponent::UpdatePrinterDriver: the install record's journal could not take what "
                      << "became of the driver's copies; they stay listed." << std::endl;
    return added;
}

void DriverComponent::planDriverFiles(std::vector<DriverFileCopy>& copies, CStdString& missing, const BYTE* record,
                                      int level) {
    std::vector<PathObject> files;
    collectDriverFiles(files, record, level);
    const CStdString folder = SystemPath(SystemPathPrinterDriverDir, false).GetDir();
    std::unordered_set<std::string> planned;
    for (const PathObject& file : files) {
        // The destination is the plain printer-driver folder, not the versioned one the sources
        // may come from, and no copy is begun yet.
        DriverFileCopy copy{file, folder + "\\" + file.GetName(), false};
        CStdString key = copy.destination;
        // The key is upper-cased, so names that differ only in case are copied once.
        key.MakeUpper();
        // A name listed twice is copied once.
        if (Exists(copy.destination) || !planned.insert(key).second) continue;
        // The plan ends at the first missing source; the copies planned before it are still made
        // and then reported as a failure.
        if (!Exists(file.GetFullPath())) {
            missing = file.GetFullPath();
            return;
        }
        copies.push_back(copy);
    }
}

bool DriverComponent::placeDriverFiles(std::vector<DriverFileCopy>& copies, const CStdString& missing) {
    for (DriverFileCopy& copy : copies) {
        // A copy that failed on the way may have left its file too.
        copy.tried = true;
        if (!FileOp::Copy(copy.source, PathObject(copy.destination),
                          FileOp::CopyIfVersionDiffers | FileOp::CopyIfTimeDiffers)) {
            GetDebugLog() << "DriverComponent::UpdatePrinterDriver: unable to copy file " << copy.source.GetFullPath()
                          << " to " << copy.destination << std::endl;
            return false;
        }
    }
    // The missing file is reported only after the earlier copies are made, so takeBack still finds
    // and handles them.
    if (missing.empty()) return true;
    GetDebugLog() << "DriverComponent::UpdatePrinterDriver: dependent file not found: " << missing << std::endl;
    return false;
}

bool DriverComponent::takeBack(const DriverFileCopy& copy) {
    // A copy that was never begun, or whose file is gone, needs nothing more.
    if (!copy.tried || !Exists(copy.destination)) return true;
    // Clears read-only so that the delete is not refused because of it.
    SetFileAttributesA(copy.destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(copy.destination.c_str())) return true;
    const DWORD error = GetLastError();
    // A file that vanished before the delete counts as taken back.
    if (error == ERROR_FILE_NOT_FOUND) return true;
    GetDebugLog() << "DriverComponent::UpdatePrinterDriver: the copy " << copy.destination
                  << " could not be taken back (error " << error << "); the removal takes it." << std::endl;
    return false;
}

bool DriverComponent::addDriver(BYTE* record, int level, const OSInfo& os) {
    auto* driver = reinterpret_cast<DRIVER_INFO_3A*>(record);
    if (os.isVista()) {
        HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
        // A Vista without the spooler library or its function reports the driver as done.
        if (!spooler) return true;
        auto add = reinterpret_cast<AddPrinterDriverExFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(spooler, "AddPrinterDriverExA")));
        if (!add) {
            FreeLibrary(spooler);
            return true;
        }
        const BOOL ok = add(nullptr, static_cast<DWORD>(level), record, APD_STRICT_UPGRADE);
        // The error is read before FreeLibrary, which may change the thread's last error.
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
    // On every other system the driver goes to the local spooler (null server name).
    if (!AddPrinterDriverA(nullptr, static_cast<DWORD>(level), record)) {
        const DWORD error = GetLastError();
        GetDebugLog() << "DriverComponent::UpdatePrinterDriver: AddPrinterDriver failed with code " << error
                      << std::endl;
        GetDebugLog() << "\tDriver name: " << Text(driver->pName) << std::endl;
        return false;
    }
    return true;
}
