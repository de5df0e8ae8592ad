// The install record: a record file, its sidecar of user entries, an old
// record file and the record's journal (four parts of the input) opened with
// the conversion of the older forms and the fold of the journal, then asked
// what the removal asks and saved. Then each component's files, folders,
// keys, values and links are removed as the removal does, with the journal
// on: whatever the record names, what Windows holds stays (an input after
// which one of a set of its files, keys and values is gone aborts the run),
// and every line the journal got reads back (one that does not aborts it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "FuzzSupport.h"
#include "Killer.h"
#include "PathObject.h"
#include "RecordJournal.h"
#include "UninstallLog.h"

namespace {

// Enough to reach every kind of entry without a walk that only repeats.
const size_t kMaxComponents = 32;

// Windows' own objects of the XP image, in the folders and keys that record
// items reach most: each must outlast every input.
const char* const kWindowsKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\IE40",
    "SOFTWARE\\Classes\\txtfile\\shell\\open\\command",
    "SYSTEM\\CurrentControlSet\\Services\\Spooler",
    "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares",
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\LPT1:",
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3",
};
const char* const kWindowsValues[][2] = {
    {"SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath"},
    {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Tahoma (TrueType)"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion"},
};
const char* const kWindowsFiles[] = {
    "C:\\WINDOWS\\system32\\expand.exe",
    "C:\\WINDOWS\\inf\\ntprint.inf",
    "C:\\WINDOWS\\Fonts\\tahoma.ttf",
};
const char kUserRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void Gone(const char* what, const char* name) {
    std::fprintf(stderr, "fuzz_record: the removal took Windows' %s %s\n", what, name);
    std::abort();
}

void CheckWindowsKept() {
    HKEY key = nullptr;
    for (const char* path : kWindowsKeys) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) Gone("key", path);
        RegCloseKey(key);
    }
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserRun, 0, KEY_READ, &key) != ERROR_SUCCESS) Gone("key", kUserRun);
    RegCloseKey(key);
    for (const auto& value : kWindowsValues) {
        DWORD size = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, value[0], 0, KEY_READ, &key) != ERROR_SUCCESS) Gone("key", value[0]);
        const LONG rc = RegQueryValueExA(key, value[1], nullptr, nullptr, nullptr, &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) Gone("value", value[1]);
    }
    for (const char* file : kWindowsFiles)
        if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) Gone("file", file);
}

// Every line the journal got from the record's changes is a change again.
void CheckJournalReadsBack() {
    std::string bytes;
    if (!RecordJournal::ReadBytes(UninstallLog::GetJournalPath(), bytes)) return;
    std::vector<RecordJournal::Change> changes;
    const size_t lines = RecordJournal::Parse(bytes, changes);
    if (lines == changes.size()) return;
    std::fprintf(stderr, "fuzz_record: %zu of the journal's %zu lines do not read back\n", lines - changes.size(),
                 lines);
    std::abort();
}

void PutOrRemove(const CStdString& path, const std::string& bytes) {
    if (bytes.empty())
        DeleteFileA(path.c_str());
    else
        fuzzsupport::PutFile(path, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 4);
    PathObject file = UninstallLog::GetRecordPath();
    PutOrRemove(file.GetFullPath(), parts[0]);
    file.SetName("TavFiles.usr");
    PutOrRemove(file.GetFullPath(), parts[1]);
    file.SetName("Tavfiles.log");
    PutOrRemove(file.GetFullPath(), parts[2]);
    PutOrRemove(UninstallLog::GetJournalPath().GetFullPath(), parts[3]);

    UninstallLog record(2);
    record.SetProductKey("P1");
    record.Open(true, false);

    CStdStringList keys;
    record.GetProductKeys(keys);
    record.HasInstalledComponents();
    CStdStringList components;
    record.GetSubComponents("Install", components, true);
    size_t walked = 0;
    for (const CStdString& component : components) {
        if (++walked > kMaxComponents) break;
        record.IsComponentInstalled(component, true);
        record.IsShared(component);
        record.IsUsedByOtherProducts(component);
        record.IsDescendant("Install", component, true);
        CStdStringList names;
        record.GetRequiredBy(component, names);
        record.GetSubComponents(component, names, false);
        record.GetSpecial(component, "InstallDir");
        for (int type = UninstallLog::ItemFile; type < UninstallLog::ItemTypeCount; ++type) {
            CStdStringList items;
            record.GetItems(type, component, items);
            if (!items.empty()) record.CountItemReferences(type, items.front());
        }
    }
    record.SaveTo(PathObject("C:\\fz\\saved.ulf"));
    // What the removal journals, alone.
    DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
    record.SetJournal(true);
    walked = 0;
    for (const CStdString& component : components) {
        if (++walked > kMaxComponents) break;
        Killer(&record, component, nullptr).RemoveAll();
    }
    CheckWindowsKept();
    CheckJournalReadsBack();
    // What a removal does last: the components go, the emptied record with them.
    for (const CStdString& component : components) record.RemoveComponent(component, false);
    record.SaveTo(PathObject("C:\\fz\\saved.ulf"));
    return 0;
}
