// Printer drivers: listing them at every level the package reads, adding
// (and re-adding) them with their files, removing them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "inifile.h"
#include "winshim/kernel32/image_files.h"
#include "regkey.h"
#include "spooler_internal.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/paths.h"
#include "winshim/modules.h"
#include "winshim/winspool/spooler.h"

namespace winshim::detail {

std::string KnownEnvironment(const std::string& name) {
    for (const PrintEnvironmentInfo& e : PrintEnvironments())
        if (EqualsNoCaseAscii(e.name, name)) return e.name;
    return std::string();
}

std::string DriverKeyPath(const TargetMachine& machine, const std::string& environment, unsigned long version) {
    std::string path = std::string(kPrintKey) + "\\Environments\\" + environment + "\\Drivers";
    if (machine.facts.nt) path += "\\Version-" + std::to_string(version);
    return path;
}

std::string DriverFolder(const TargetMachine&, const std::string& environment) {
    char directory[MAX_PATH] = "";
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment.c_str()), 1,
                               reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed);
    return directory;
}

std::string DriverVersionFolder(const TargetMachine& machine, const std::string& environment,
                                unsigned long version) {
    const std::string folder = DriverFolder(machine, environment);
    return machine.facts.nt ? folder + "\\" + std::to_string(version) : folder;
}

}  // namespace winshim::detail

using namespace winshim::detail;

namespace {

std::string Text(LPCSTR text) { return text ? text : ""; }

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A multi-string ("a\0b\0\0") as its texts.
std::vector<std::string> SplitMultiString(LPCSTR texts) {
    std::vector<std::string> out;
    for (const char* p = texts; p && *p; p += std::strlen(p) + 1) out.emplace_back(p);
    return out;
}

// The packed form of a multi-string: each text ended by a NUL; the packing
// adds the last one.
std::string JoinMultiString(const std::vector<std::string>& texts, const std::string& folder) {
    std::string out;
    for (const std::string& t : texts) {
        out += folder + t;
        out.push_back('\0');
    }
    return out;
}

template <typename T>
void FillLevel3(winshim::detail::PackedRecord<T>& r, const winshim::DriverDescription& d, const std::string& dir) {
    r.record.cVersion = static_cast<DWORD>(d.version);
    r.Text(&T::pName, d.name);
    r.Text(&T::pEnvironment, d.environment);
    r.Text(&T::pDriverPath, dir + d.driverFile);
    r.Text(&T::pDataFile, dir + d.dataFile);
    r.Text(&T::pConfigFile, dir + d.configFile);
    if (!d.helpFile.empty()) r.Text(&T::pHelpFile, dir + d.helpFile);
    if (!d.dependentFiles.empty()) r.Text(&T::pDependentFiles, JoinMultiString(d.dependentFiles, dir));
    if (!d.monitor.empty()) r.Text(&T::pMonitorName, d.monitor);
    if (!d.datatype.empty()) r.Text(&T::pDefaultDataType, d.datatype);
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A driver file as given: a name alone lies in folder; anything with a
// separator or a drive is a path of its own.
std::string DriverFilePath(const std::string& folder, const std::string& file) {
    return file.find_first_of("\\/:") == std::string::npos ? folder + "\\" + file : file;
}

// The name a driver file has in the driver folder: the last name of its
// full path as Windows resolves it ("UNIDRV.DLL." and "UNIDRV.DLL " are
// "UNIDRV.DLL", a full path its file's name); empty when the text resolves
// to no file name. The spooler keeps and compares names in this form, so
// that a file is one file however an INF spelled it.
std::string ResolvedFileName(const std::string& folder, const std::string& file) {
    if (file.empty()) return std::string();
    std::string full;
    DWORD error = 0;
    if (!winshim::FullWindowsPath(DriverFilePath(folder, file), full, error)) return std::string();
    const std::string name = BaseName(full);
    return name == "." || name == ".." ? std::string() : name;
}

// A file name as Windows compares names in the machine's code page.
std::string Folded(const std::string& name, UINT codePage) {
    std::string out;
    FoldAnsiNameInto(name, codePage, out);
    return out;
}

std::string StagedName(const std::string& destination) { return destination + ".~new"; }

// What a copy stopped before its rename left beside the file's name.
void DropStaged(const std::string& destination) {
    const std::string staged = StagedName(destination);
    if (GetFileAttributesA(staged.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesA(staged.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(staged.c_str());
}

// Every file that an add cut short left staged in a version folder: before
// its driver was listed they are all it left; after, they are what it had
// not yet put in place, and the listed driver is finished by adding it
// again. The spooler drops them when it starts, so that nothing of an add
// stopped anywhere stays. The paths of those that went.
std::vector<std::string> DropStagedFiles(const std::string& folder) {
    std::vector<std::string> staged, dropped;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.~new").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return dropped;
    do
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) staged.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    for (const std::string& name : staged) {
        const std::string destination = folder + "\\" + name.substr(0, name.size() - 5);
        DropStaged(destination);
        if (!FileExists(StagedName(destination))) dropped.push_back(StagedName(destination));
    }
    return dropped;
}

// A driver's files go into the driver folder whole, as the spooler stages a
// driver's files before they take their names: each copied beside its name,
// then all put in place together (brought to the disk, then renamed over
// their names), so that a copy stopped anywhere (even by a power loss) leaves
// each name with its old file or none, never a part of the new one that a
// later install would keep as present. False (the error left) when a copy
// fails: what was staged goes, and nothing takes its name.
BOOL StageCopy(const std::string& file, const std::string& destination,
               std::vector<std::pair<std::string, std::string>>& staged) {
    const std::string path = StagedName(destination);
    if (CopyFileA(file.c_str(), path.c_str(), FALSE)) {
        staged.emplace_back(path, destination);
        return TRUE;
    }
    const DWORD error = GetLastError();
    for (const auto& done : staged) DeleteFileA(done.first.c_str());
    SetLastError(error);
    return FALSE;
}

bool LastWrite(const std::string& path, FILETIME& time) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    time = data.ftLastWriteTime;
    return true;
}

// The full form of a Windows path, empty when it has none.
std::string FullPath(const std::string& path) {
    std::string full;
    DWORD error = 0;
    return winshim::FullWindowsPath(path, full, error) ? full : std::string();
}

bool InFolder(const std::string& fullPath, const std::string& fullFolder) {
    const size_t slash = fullPath.find_last_of('\\');
    return !fullFolder.empty() && slash != std::string::npos && EqualsNoCaseAscii(fullPath.substr(0, slash), fullFolder);
}

// The environment's driver folder is where files are staged for the
// spooler: a driver file of that name lying there is the one that goes into
// the version folder when the call names it there or names the version
// folder's own copy (a driver added again over its own files). The staged
// file's path, else empty (also where the version folder is the driver
// folder itself, as on Windows 9x).
std::string StagedCopy(const std::string& given, const std::string& name, const std::string& fullFolder,
                       const std::string& fullTarget) {
    if (fullFolder.empty() || EqualsNoCaseAscii(fullFolder, fullTarget)) return std::string();
    const std::string full = FullPath(given);
    if (!InFolder(full, fullFolder) && !InFolder(full, fullTarget)) return std::string();
    const std::string staged = fullFolder + "\\" + name;
    const DWORD attributes = GetFileAttributesA(staged.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::string() : staged;
}

// The fields every level from 2 on carries, and those of levels 3 and 6.
struct OfferedDriver {
    DWORD version = 0;
    std::string name, environment, driverPath, dataFile, configFile, helpFile, monitor, datatype;
    std::vector<std::string> dependentFiles, previousNames;
    std::string manufacturer, oemUrl, hardwareId, provider;
    // The INF's DriverVer, by which installers rank the driver; 0 below level 6.
    uint64_t driverDate = 0, driverVersion = 0;
};

OfferedDriver ReadOffered(DWORD level, const BYTE* info) {
    OfferedDriver d;
    const auto* two = reinterpret_cast<const DRIVER_INFO_2A*>(info);
    d.version = two->cVersion;
    d.name = Text(two->pName);
    d.environment = Text(two->pEnvironment);
    d.driverPath = Text(two->pDriverPath);
    d.dataFile = Text(two->pDataFile);
    d.configFile = Text(two->pConfigFile);
    if (level >= 3) {
        const auto* three = reinterpret_cast<const DRIVER_INFO_3A*>(info);
        d.helpFile = Text(three->pHelpFile);
        d.dependentFiles = SplitMultiString(three->pDependentFiles);
        d.monitor = Text(three->pMonitorName);
        d.datatype = Text(three->pDefaultDataType);
    }
    if (level == 6) {
        const auto* six = reinterpret_cast<const DRIVER_INFO_6A*>(info);
        d.previousNames = SplitMultiString(six->pszzPreviousNames);
        d.manufacturer = Text(six->pszMfgName);
        d.oemUrl = Text(six->pszOEMUrl);
        d.hardwareId = Text(six->pszHardwareID);
        d.provider = Text(six->pszProvider);
        d.driverDate = (uint64_t(six->ftDriverDate.dwHighDateTime) << 32) | six->ftDriverDate.dwLowDateTime;
        d.driverVersion = six->dwlDriverVersion;
    }
    return d;
}

// The driver version that the system takes for the environment; 0 (with a
// failure) when it takes none of that number.
bool AcceptedVersion(const TargetMachine& machine, const std::string& environment, DWORD offered,
                     unsigned long& version) {
    version = SpoolerDriverVersion(machine.facts, environment);
    if (!machine.facts.nt || environment == "Windows 4.0") return true;
    if (offered != 2 && offered != 3) return false;
    // NT 4.0 knows only kernel-mode drivers; 64-bit systems only user-mode ones.
    if (machine.facts.major < 5 && offered != 2) return false;
    if (environment == "Windows x64" && offered != 3) return false;
    version = offered;
    return true;
}

BOOL AddDriver(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD flags) {
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    if (Level != 2 && Level != 3 && Level != 6) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pDriverInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!CallerAdministers(*machine)) return FALSE;
    const OfferedDriver d = ReadOffered(Level, pDriverInfo);
    if (d.name.empty() || d.driverPath.empty() || d.dataFile.empty() || d.configFile.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string environment =
        d.environment.empty() ? NativePrintEnvironment(machine->facts) : KnownEnvironment(d.environment);
    if (environment.empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    unsigned long version = 0;
    if (!AcceptedVersion(*machine, environment, d.version, version)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!d.monitor.empty()) {
        bool known = false;
        for (const std::string& m : ReadMonitors(*machine)) known = known || EqualsNoCaseAscii(m, d.monitor);
        if (!known) {
            SetLastError(ERROR_UNKNOWN_PRINT_MONITOR);
            return FALSE;
        }
    }
    // Each file from the path given, or by name from the driver folder; it is
    // copied, and kept, under the name Windows resolves it to.
    const std::string folder = DriverFolder(*machine, environment);
    const std::string target = DriverVersionFolder(*machine, environment, version);
    std::vector<std::string> files = {d.driverPath, d.dataFile, d.configFile};
    if (!d.helpFile.empty()) files.push_back(d.helpFile);
    files.insert(files.end(), d.dependentFiles.begin(), d.dependentFiles.end());
    std::vector<std::string> names;
    for (std::string& file : files) {
        names.push_back(ResolvedFileName(folder, file));
        file = DriverFilePath(folder, file);
        const DWORD attributes = GetFileAttributesA(file.c_str());
        if (names.back().empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    }
    // A staged file is the one offered; it is taken (moved) into the version
    // folder, so that nothing of the driver stays beside its folders. Files
    // from anywhere else (an INF's folder) are copied and stay.
    const std::string fullFolder = FullPath(folder), fullTarget = FullPath(target);
    // Names already met are kept by their folded form: a driver of many
    // files is added in time that grows with its files, not their square.
    const UINT codePage = machine->facts.ansiCodePage;
    std::vector<std::string> staged;
    std::unordered_set<std::string> stagedSeen;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string copy = StagedCopy(files[i], names[i], fullFolder, fullTarget);
        if (copy.empty()) continue;
        files[i] = copy;
        if (stagedSeen.insert(Folded(copy, codePage)).second) staged.push_back(copy);
    }
    std::string keyName = d.name;
    bool installed = false;
    for (const winshim::DriverDescription& have : ReadDrivers(*machine, environment))
        if (have.version == version && EqualsNoCaseAscii(have.name, d.name)) {
            keyName = have.name;
            installed = true;
        }
    if (installed && (flags & (APD_STRICT_UPGRADE | APD_STRICT_DOWNGRADE))) {
        for (size_t i = 0; i < files.size(); ++i) {
            FILETIME offered{}, present{};
            if (!LastWrite(files[i], offered) || !LastWrite(target + "\\" + names[i], present)) continue;
            const LONG order = CompareFileTime(&offered, &present);
            if (((flags & APD_STRICT_UPGRADE) && order < 0) || ((flags & APD_STRICT_DOWNGRADE) && order > 0)) {
                SetLastError(ERROR_PRINTER_DRIVER_ALREADY_INSTALLED);
                return FALSE;
            }
        }
    }
    CreateDirectoryA(target.c_str(), nullptr);
    // Each file is copied beside its name first; only once the driver is
    // listed do they take their names (all flushed, then renamed over the
    // old ones): an add stopped before that leaves nothing but staged files,
    // one stopped after it a listed driver whose files its deletion takes,
    // and no copy stopped anywhere leaves a part of a file under its name.
    std::vector<std::pair<std::string, std::string>> copies;
    std::unordered_set<std::string> destinationsSeen;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const std::string destination = target + "\\" + names[i];
        std::string fullFile;
        DWORD error = 0;
        if (winshim::FullWindowsPath(file, fullFile, error) && EqualsNoCaseAscii(fullFile, destination)) continue;
        // A name that the driver lists twice is copied once.
        std::string folded = Folded(destination, codePage);
        if (destinationsSeen.count(folded)) continue;
        DropStaged(destination);
        if (!(flags & APD_COPY_ALL_FILES) && FileExists(destination)) {
            FILETIME offered{}, present{};
            if (LastWrite(file, offered) && LastWrite(destination, present) &&
                CompareFileTime(&offered, &present) <= 0)
                continue;
        }
        if (!StageCopy(file, destination, copies)) return FALSE;
        destinationsSeen.insert(std::move(folded));
    }
    const size_t firstDependent = d.helpFile.empty() ? 3 : 4;
    const std::vector<std::string> dependent(names.begin() + static_cast<std::ptrdiff_t>(firstDependent), names.end());
    RegKey key = RegKey::Create(machine->hklm, DriverKeyPath(*machine, environment, version) + "\\" + keyName);
    bool ok = key.SetString("Driver", names[0]) && key.SetString("Data File", names[1]) &&
              key.SetString("Configuration File", names[2]) &&
              key.SetString("Help File", d.helpFile.empty() ? std::string() : names[3]) &&
              key.SetMultiString("Dependent Files", dependent) &&
              key.SetString("Monitor", d.monitor) && key.SetString("Datatype", d.datatype) &&
              key.SetDword("Version", version) &&
              // Kept at every level: an add replaces the record, an older
              // level's without a DriverVer.
              key.SetQword("DriverDate", d.driverDate) && key.SetQword("DriverVersion", d.driverVersion);
    if (ok && Level == 6)
        ok = key.SetMultiString("Previous Names", d.previousNames) && key.SetString("Manufacturer", d.manufacturer) &&
             key.SetString("OEM URL", d.oemUrl) && key.SetString("HardwareID", d.hardwareId) &&
             key.SetString("Provider", d.provider);
    if (!ok) {
        for (const auto& copy : copies) DropStaged(copy.second);
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    if (!winshim::detail::PutStagedInPlace(copies)) return FALSE;
    // Only once the driver is added: a call that failed leaves them for the
    // caller's next try. One that cannot be deleted (in use) stays: the
    // driver is added all the same.
    for (const std::string& file : staged) DeleteFileA(file.c_str());
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                           DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    std::shared_ptr<TargetMachine> machine = SpoolerToEnumerate(pName, pcbNeeded, pcReturned);
    if (!machine) return FALSE;
    if (Level != 1 && Level != 2 && Level != 3 && Level != 6) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::string environment = pEnvironment ? pEnvironment : NativePrintEnvironment(machine->facts);
    if (EqualsNoCaseAscii(environment, "all")) {
        environment.clear();
    } else if (KnownEnvironment(environment).empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    const std::vector<winshim::DriverDescription> drivers = ReadDrivers(*machine, environment);
    auto folderOf = [&](const winshim::DriverDescription& d) {
        return DriverVersionFolder(*machine, d.environment, d.version) + "\\";
    };
    switch (Level) {
        case 1: {
            std::vector<PackedRecord<DRIVER_INFO_1A>> items;
            for (const auto& d : drivers) {
                PackedRecord<DRIVER_INFO_1A> r;
                r.Text(&DRIVER_INFO_1A::pName, d.name);
                items.push_back(std::move(r));
            }
            return Deliver(items, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
        }
        case 2: {
            std::vector<PackedRecord<DRIVER_INFO_2A>> items;
            for (const auto& d : drivers) {
                const std::string dir = folderOf(d);
                PackedRecord<DRIVER_INFO_2A> r;
                r.record.cVersion = static_cast<DWORD>(d.version);
                r.Text(&DRIVER_INFO_2A::pName, d.name);
                r.Text(&DRIVER_INFO_2A::pEnvironment, d.environment);
                r.Text(&DRIVER_INFO_2A::pDriverPath, dir + d.driverFile);
                r.Text(&DRIVER_INFO_2A::pDataFile, dir + d.dataFile);
                r.Text(&DRIVER_INFO_2A::pConfigFile, dir + d.configFile);
                items.push_back(std::move(r));
            }
            return Deliver(items, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
        }
        case 3: {
            std::vector<PackedRecord<DRIVER_INFO_3A>> items;
            for (const auto& d : drivers) {
                PackedRecord<DRIVER_INFO_3A> r;
                FillLevel3(r, d, folderOf(d));
                items.push_back(std::move(r));
            }
            return Deliver(items, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
        }
        default: {
            std::vector<PackedRecord<DRIVER_INFO_6A>> items;
            for (const auto& d : drivers) {
                PackedRecord<DRIVER_INFO_6A> r;
                FillLevel3(r, d, folderOf(d));
                RegKey key = RegKey::Open(machine->hklm, DriverKeyPath(*machine, d.environment, d.version) + "\\" +
                                                             d.name);
                const std::vector<std::string> previous = key.MultiString("Previous Names");
                if (!previous.empty()) r.Text(&DRIVER_INFO_6A::pszzPreviousNames, JoinMultiString(previous, ""));
                for (auto field : {std::make_pair(&DRIVER_INFO_6A::pszMfgName, "Manufacturer"),
                                   std::make_pair(&DRIVER_INFO_6A::pszOEMUrl, "OEM URL"),
                                   std::make_pair(&DRIVER_INFO_6A::pszHardwareID, "HardwareID"),
                                   std::make_pair(&DRIVER_INFO_6A::pszProvider, "Provider")}) {
                    const std::string value = key.String(field.second);
                    if (!value.empty()) r.Text(field.first, value);
                }
                const uint64_t date = key.Qword("DriverDate", 0);
                r.record.ftDriverDate.dwLowDateTime = static_cast<DWORD>(date & 0xFFFFFFFFu);
                r.record.ftDriverDate.dwHighDateTime = static_cast<DWORD>(date >> 32);
                r.record.dwlDriverVersion = key.Qword("DriverVersion", 0);
                items.push_back(std::move(r));
            }
            return Deliver(items, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
        }
    }
}

extern "C" BOOL WINAPI AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    // The classic call copies the files that are newer, as APD_COPY_NEW_FILES.
    return AddDriver(pName, Level, pDriverInfo, APD_COPY_NEW_FILES);
}

extern "C" BOOL WINAPI AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
    return AddDriver(pName, Level, pDriverInfo, dwFileCopyFlags);
}

extern "C" BOOL WINAPI DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag,
                                              DWORD dwVersionFlag) {
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    if (!pDriverName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string environment =
        pEnvironment ? KnownEnvironment(pEnvironment) : NativePrintEnvironment(machine->facts);
    if (environment.empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (!CallerAdministers(*machine)) return FALSE;
    std::vector<winshim::DriverDescription> doomed, kept;
    for (const winshim::DriverDescription& d : ReadDrivers(*machine, environment)) {
        const bool chosen = EqualsNoCaseAscii(d.name, pDriverName) &&
                            (!(dwDeleteFlag & DPD_DELETE_SPECIFIC_VERSION) || d.version == dwVersionFlag);
        (chosen ? doomed : kept).push_back(d);
    }
    if (doomed.empty()) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // Printers use the drivers of the system's own environment.
    if (environment == NativePrintEnvironment(machine->facts))
        for (const winshim::PrinterDescription& p : ReadPrinters(*machine))
            if (EqualsNoCaseAscii(p.driver, pDriverName)) {
                SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
                return FALSE;
            }
    // A file goes only when no remaining driver of its version names it, in
    // whatever spelling either driver was given (names kept before they were
    // resolved, or written into the registry by others, included).
    auto filesOf = [](const winshim::DriverDescription& d) {
        std::vector<std::string> files = {d.driverFile, d.dataFile, d.configFile, d.helpFile};
        files.insert(files.end(), d.dependentFiles.begin(), d.dependentFiles.end());
        return files;
    };
    // A driver's files go before its key: a removal stopped between the two
    // leaves the driver listed, and the next removal finds it and finishes.
    // With DPD_DELETE_ALL_FILES a file that cannot go (in use) stops the
    // removal there, the driver still installed; unused files that cannot go
    // otherwise stay behind.
    for (const winshim::DriverDescription& d : doomed) {
        if (dwDeleteFlag & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES)) {
            const std::string folder = DriverVersionFolder(*machine, environment, d.version);
            std::unordered_set<std::string> used;
            for (const winshim::DriverDescription& other : kept)
                if (other.version == d.version)
                    for (const std::string& file : filesOf(other))
                        used.insert(Folded(ResolvedFileName(folder, file), machine->facts.ansiCodePage));
            for (const std::string& file : filesOf(d)) {
                const std::string name = ResolvedFileName(folder, file);
                if (name.empty() || used.count(Folded(name, machine->facts.ansiCodePage))) continue;
                const std::string path = folder + "\\" + name;
                if (DeleteFileA(path.c_str()) || !(dwDeleteFlag & DPD_DELETE_ALL_FILES)) continue;
                const DWORD error = GetLastError();
                if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
                SetLastError(error);
                return FALSE;
            }
        }
        if (!DeleteKeyTree(machine->hklm, DriverKeyPath(*machine, environment, d.version) + "\\" + d.name)) {
            SetLastError(ERROR_CANTWRITE);
            return FALSE;
        }
    }
    return TRUE;
}

extern "C" BOOL WINAPI DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName) {
    return DeletePrinterDriverExA(pName, pEnvironment, pDriverName, 0, 0);
}

namespace winshim::detail {

void DropStagedDriverFilesAtRestart(std::string& report) {
    // A spooler that does not start leaves them to its next start. Windows
    // 95, 98 and Me keep drivers in the System folder, which holds every
    // program's files: nothing there is the spooler's alone to drop.
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine || !machine->facts.nt) return;
    for (const PrintEnvironmentInfo& environment : PrintEnvironments())
        for (unsigned long version = 0; version <= 3; ++version)
            for (const std::string& path : DropStagedFiles(DriverVersionFolder(*machine, environment.name, version)))
                report += "the spooler dropped " + path + ", staged by an add of a printer driver cut short\n";
}

}  // namespace winshim::detail
