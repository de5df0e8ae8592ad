// The removal's deleting paths over items of the input, one a line, "KIND
// path": the install record's items (FILE, FOLDER, LINK, LINKFOLDER, BASEDIR,
// and SERVICE and PORT, whose "path" is a name) removed by the record-driven
// removal, and the file actions DELETE,
// DELETEDIR and DELETEWITHWILDCARD. A package folder C:\fz\pkg holds files
// and links into Windows' folders, to the drive's root and in a loop. No item
// may take a folder of Windows, a file of the system folder or anything
// waiting for the restart outside the package's places: a run after which
// one is gone or scheduled aborts, and so does one after which any entry
// that the fresh image had in one of Windows' folders is gone, whether an
// item named it in full or by a pattern; and so does one after which a
// service or a port of the fresh image is gone.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "FileAction.h"
#include "FileOp.h"
#include "FuzzSupport.h"
#include "Killer.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

// Enough items for every kind together, without a run that only repeats.
const size_t kMaxItems = 16;

const char* const kWindowsFolders[] = {
    "C:\\WINDOWS",
    "C:\\WINDOWS\\system32",
    "C:\\WINDOWS\\system32\\drivers",
    "C:\\WINDOWS\\system32\\spool\\PRINTERS",
    "C:\\WINDOWS\\system32\\spool\\drivers",
    "C:\\WINDOWS\\Temp",
    "C:\\WINDOWS\\Fonts",
    "C:\\WINDOWS\\inf",
    "C:\\Program Files",
    "C:\\Program Files\\Common Files",
    "C:\\Documents and Settings",
    "C:\\Documents and Settings\\All Users\\Start Menu\\Programs",
    "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup",
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The names in a folder of the image, in lower case.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.insert(Lower(data.cFileName));
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// The services of the image, in lower case.
std::set<std::string> Services() {
    std::set<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.insert(Lower(name));
    }
    RegCloseKey(key);
    return names;
}

// The spooler's ports, in lower case.
std::set<std::string> Ports() {
    std::set<std::string> names;
    DWORD needed = 0, count = 0;
    EnumPortsA(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPortsA(nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    const auto* ports = reinterpret_cast<const PORT_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (ports[i].pName) names.insert(Lower(ports[i].pName));
    return names;
}

// What must survive every input, taken before the first: the folders of
// Windows that the image has, and what each of them holds; its services
// and ports.
struct Survivors {
    std::vector<std::string> folders;
    std::vector<std::set<std::string>> entries;
    std::set<std::string> services;
    std::set<std::string> ports;
};

const Survivors& Before() {
    static const Survivors survivors = [] {
        Survivors s;
        for (const char* folder : kWindowsFolders)
            if (GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES) {
                s.folders.push_back(folder);
                s.entries.push_back(Entries(folder));
            }
        s.services = Services();
        s.ports = Ports();
        return s;
    }();
    return survivors;
}

// The package: files, an empty folder, links to the system folder, to the
// Windows folder (relative), to the drive's root, and two that loop.
void MakePackage() {
    fuzzsupport::FreshFolder("fz");
    CreateDirectoryA("C:\\fz\\pkg", nullptr);
    CreateDirectoryA("C:\\fz\\pkg\\sub", nullptr);
    CreateDirectoryA("C:\\fz\\pkg\\Empty", nullptr);
    fuzzsupport::PutFile("C:\\fz\\pkg\\acme.exe", "a");
    fuzzsupport::PutFile("C:\\fz\\pkg\\sub\\ACME1.DLL", "a");
    const std::string pkg = fuzzsupport::ImageRoot() + "/drive_c/fz/pkg";
    const std::string drive = fuzzsupport::ImageRoot() + "/drive_c";
    symlink((drive + "/WINDOWS/system32").c_str(), (pkg + "/sys").c_str());
    symlink("../../WINDOWS", (pkg + "/win").c_str());
    symlink(drive.c_str(), (pkg + "/root").c_str());
    symlink("loopb", (pkg + "/loopa").c_str());
    symlink("loopa", (pkg + "/loopb").c_str());
}

void Perform(const std::string& kind, const std::string& path) {
    static const struct {
        const char* name;
        int type;
    } kRecordKinds[] = {{"FILE", UninstallLog::ItemFile},
                        {"FOLDER", UninstallLog::ItemFolder},
                        {"LINK", UninstallLog::ItemLink},
                        {"LINKFOLDER", UninstallLog::ItemLinkFolder},
                        {"SERVICE", UninstallLog::ItemService},
                        {"PORT", UninstallLog::ItemPort}};
    for (const char* action : {"DELETE", "DELETEDIR", "DELETEWITHWILDCARD"})
        if (kind == action) {
            FileAction({CStdString(action), CStdString(path)}).Perform();
            return;
        }
    UninstallLog record(2);
    record.SetProductKey("FZ");
    record.AddComponent("PART", "Install", false);
    bool known = false;
    for (const auto& recordKind : kRecordKinds)
        if (kind == recordKind.name) {
            record.AddItem(recordKind.type, "PART", path);
            known = true;
        }
    if (kind == "BASEDIR") {
        record.SetSpecial("PART", "BaseDir", path);
        known = true;
    }
    if (known) Killer(&record, "PART", nullptr).RemoveAll();
}

// A deletion waiting for the restart that names anything but the package's
// folder.
bool SchedulesOutsideThePackage() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    std::vector<char> data(65536);
    DWORD size = static_cast<DWORD>(data.size() - 2), type = 0;
    bool outside = false;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
        data[size] = data[size + 1] = '\0';
        // Pairs of source and target, a deletion's target empty.
        for (const char* at = data.data(); at < data.data() + size && *at;) {
            if (Lower(at).find("c:\\fz\\") == std::string::npos) outside = true;
            at += std::strlen(at) + 1;
            if (at >= data.data() + size) break;
            at += std::strlen(at) + 1;
        }
        RegDeleteValueA(key, "PendingFileRenameOperations");
    }
    RegCloseKey(key);
    return outside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    const Survivors& before = Before();
    MakePackage();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0, items = 0;
    while (at < text.size() && items < kMaxItems) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        ++items;
        Perform(line.substr(0, space), line.substr(space + 1));
    }
    RebootRequired = false;
    PendingRenameList.clear();
    for (size_t i = 0; i < before.folders.size(); ++i) {
        if (GetFileAttributesA(before.folders[i].c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::fprintf(stderr, "fuzz_removal: %s is gone\n", before.folders[i].c_str());
            std::abort();
        }
        const std::set<std::string> now = Entries(before.folders[i]);
        // Whatever named it, in full or by a pattern, each file of the fresh
        // image stays.
        for (const std::string& name : before.entries[i])
            if (!now.count(name)) {
                std::fprintf(stderr, "fuzz_removal: %s\\%s is gone\n", before.folders[i].c_str(), name.c_str());
                std::abort();
            }
    }
    // Whatever an item named, Windows' services and ports stay.
    for (const auto& kind : {std::make_pair("service", &before.services), std::make_pair("port", &before.ports)}) {
        const std::set<std::string> now = kind.second == &before.services ? Services() : Ports();
        for (const std::string& name : *kind.second)
            if (!now.count(name)) {
                std::fprintf(stderr, "fuzz_removal: the %s %s is gone\n", kind.first, name.c_str());
                std::abort();
            }
    }
    if (SchedulesOutsideThePackage()) {
        std::fprintf(stderr, "fuzz_removal: a deletion outside the package waits for the restart\n");
        std::abort();
    }
    return 0;
}
