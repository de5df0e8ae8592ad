/*
 * Reads an older uninstall record from a registry key and an INI file into this IniFile, rewrites
 * its old layout in place, then merges each section under its new name into the current
 * UninstallLog. The call order is LoadOldLog or LoadUserLog (read, then applyFixups), then
 * ConvertTo, then DeleteOldRecords. The tables of OldUnstLogTables.h drive the renames and moves.
 * productKey ("No_OEM") replaces "%s" in table strings and qualifies section names that start with
 * a listed prefix.
 */
#include "OldUnstLog.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "DebugLog.h"
#include "FileOp.h"
#include "OldUnstLogTables.h"
#include "Registry.h"
#include "SystemPath.h"
#include "UninstallLog.h"

using namespace oldunstlog;

namespace {

const char kOldFile[] = "Tavfiles.log";
const char kOldKey[] = "Software\\Tarvion\\UnstLog";
const char kStartMenu[] = "StartMenu";
const char kSchedulerDir[] = "Scheduler_DIR";
const char kSchedulerSpecial[] = "Scheduler_Special";
const char kRoot[] = "Install";
const char kDriverList[] = "DriverList_Special";
// The "%s" here is filled with the host name in convert, not with the product key.
const char kDriverListHost[] = "DriverList_Special,%s_HostCD";
const char kMakerGroup[] = "tarvion";

// Registry value names are at most 16383 characters; data may be longer than
// anything an old record held, but no old record held megabytes.
const DWORD kNameLimit = 32768;
const DWORD kDataLimit = 16 * 1024 * 1024;

bool BeginsWith(const CStdString& text, const char* prefix) {
    // Compares only the first strlen(prefix) characters, ignoring case. A text shorter than the
    // prefix yields a shorter head and never matches.
    CStdString head = text.Left(static_cast<int>(std::char_traits<char>::length(prefix)));
    return head.EqualsNoCase(prefix);
}

// The pairs of a section in key order, taken before the section changes.
std::vector<std::pair<CStdString, CStdString>> Entries(IniSection* section) {
    // The pairs are copied so that callers can remove values or create sections while looping,
    // without disturbing the section's Reset/Next cursor.
    std::vector<std::pair<CStdString, CStdString>> entries;
    CStdString key, value;
    for (bool more = section->Reset(); more && section->GetCurrentValue(key, value); section->Next())
        entries.emplace_back(key, value);
    return entries;
}

}  // namespace

// The default record file is the old file name in the System folder.
OldUnstLog::OldUnstLog() : IniFile(false), productKey("No_OEM") {
    SystemPath path(SystemPathSystem, true);
    path.SetName(kOldFile);
    file = path;
}

OldUnstLog::OldUnstLog(const PathObject& oldFile) : IniFile(false), productKey("No_OEM"), file(oldFile) {}

OldUnstLog::~OldUnstLog() = default;

CStdString OldUnstLog::format(const char* text) const {
    CStdString formatted(text);
    // For example, "DriverList_Special,%s_HostCD" becomes "DriverList_Special,No_OEM_HostCD" with
    // the default key.
    formatted.Replace("%s", productKey.c_str());
    return formatted;
}

CStdString OldUnstLog::qualify(const CStdString& name) const {
    // A name that already holds a comma, or an empty product key, is left as it is; otherwise
    // "Foo" becomes "Foo,No_OEM".
    if (name.find(',') != CStdString::npos || productKey.empty()) return name;
    return name + "," + productKey;
}

CStdString OldUnstLog::mapSectionName(const CStdString& name) const {
    CStdString mapped = name;
    // The table ends at a row with an empty old name, and the first match wins. The prefix test
    // below then applies to the renamed name.
    for (const SectionRename* row = kSectionRenames; row->oldName[0]; ++row) {
        if (mapped.EqualsNoCase(row->oldName)) {
            mapped = row->newName;
            break;
        }
    }
    for (const char* const* prefix = kQualifiedPrefixes; (*prefix)[0]; ++prefix)
        if (BeginsWith(mapped, *prefix)) return qualify(mapped);
    return mapped;
}

// ---------------------------------------------------------------------------
// Loading

void OldUnstLog::LoadOldLog() {
    // The registry sections are read first and the file after them. The fix-ups run only once both
    // are in, so moves see the combined content.
    ReadFromRegistry();
    Read(file.GetFullPath());
    applyFixups();
}

void OldUnstLog::LoadUserLog() {
    Read(file.GetFullPath());
    applyFixups();
}

bool OldUnstLog::ReadFromRegistry() {
    HKEY root = nullptr;
    // A missing old key is no error: there is simply nothing to read.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOldKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return true;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD length = sizeof name;
        LONG result = RegEnumKeyExA(root, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // Enumeration stops at the end of the subkeys or on any other error.
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) break;
        HKEY subKey = nullptr;
        LONG opened = RegOpenKeyExA(root, name, 0, KEY_READ, &subKey);
        if (opened != ERROR_SUCCESS) {
            GetDebugLog() << "OldUnstLog::ReadFromRegistry: RegOpenKeyEx of subkey " << name << " failed with code "
                          << opened << std::endl;
            // A subkey that cannot be opened is logged and skipped; the remaining subkeys are
            // still read.
            continue;
        }
        // Each subkey becomes a section named through mapSectionName.
        readRegistryValues(GetOrCreateSection(mapSectionName(name)), subKey);
        RegCloseKey(subKey);
    }
    RegCloseKey(root);
    return true;
}

void OldUnstLog::readRegistryValues(IniSection* section, HKEY key) {
    // Buffers grow for a name or data that does not fit, so nothing is cut.
    std::vector<char> name(1024), data(1024);
    // The index advances only after a value is read or skipped. ERROR_MORE_DATA retries the same
    // index with larger buffers.
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG result = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &dataLength);
        if (result == ERROR_MORE_DATA) {
            // Once both buffers are at their limits the value can never fit, so it is logged and
            // skipped.
            if (name.size() >= kNameLimit && data.size() >= kDataLimit) {
                GetDebugLog() << "OldUnstLog::readRegistryValues: value number " << index << " of section "
                              << section->GetName() << " is too large; skipped." << std::endl;
                ++index;
                continue;
            }
            // The name buffer doubles up to the limit (1024, 2048, … 32768). The data buffer takes
            // at least the reported size plus one, e.g. 1024 with 5000 reported gives max(2048,
            // 5001) = 5001.
            name.resize(std::min<size_t>(name.size() * 2, kNameLimit));
            size_t wanted = std::max<size_t>(data.size() * 2, static_cast<size_t>(dataLength) + 1);
            data.resize(std::min<size_t>(wanted, kDataLimit));
            continue;
        }
        if (result != ERROR_SUCCESS) break;
        ++index;
        // Only string values are kept; any other type is passed by.
        if (type != REG_SZ) continue;
        CStdString valueName(name.data(), std::min<size_t>(nameLength, name.size()));
        valueName.TrimLeft();
        valueName.TrimRight();
        if (valueName.empty()) continue;
        CStdString value(data.data(), std::min<size_t>(dataLength, data.size()));
        // Stored string data may include its terminator, so the value is cut at its first NUL.
        size_t end = value.find('\0');
        if (end != CStdString::npos) value.resize(end);
        section->AddValue(valueName, value);
    }
}

// ---------------------------------------------------------------------------
// Fix-ups of the old record, in its old names

void OldUnstLog::moveEntry(const CStdString& fromSection, const CStdString& fromKey, const CStdString& toSection,
                           const CStdString& toKey) {
    IniSection* from = GetSection(fromSection);
    CStdString value;
    if (!from || !from->GetValue(fromKey, value)) return;
    // An empty target section means deletion: the entry goes, and so does a section named like the
    // moved key.
    if (toSection.empty()) {
        from->RemoveValue(fromKey);
        RemoveSection(fromKey, false);
        return;
    }
    GetOrCreateSection(toSection)->AddValue(toKey, value);
    // A move onto itself keeps the entry.
    if (from != GetSection(toSection) || !fromKey.EqualsNoCase(toKey.c_str())) from->RemoveValue(fromKey);
    // A move into a component listed in the group table also enters that component in its parent
    // section with the table's value.
    for (const GroupEntry* group = kGroupEntries; group->component[0]; ++group)
        if (toSection.EqualsNoCase(group->component))
            GetOrCreateSection(group->parent)->AddValue(group->component, group->value);
}

void OldUnstLog::markShared(const CStdString& sectionName, std::vector<CStdString>& path,
                            std::set<std::string>& visited, bool& cycleLogged) {
    IniSection* section = GetSection(sectionName);
    if (!section) return;
    for (const auto& entry : Entries(section)) {
        const CStdString& key = entry.first;
        // Only comma-free keys with value "1" count as child components. Each one gets
        // "<key>_Special" with Shared=1 and InstalledBy set to the product key.
        if (key.find(',') != CStdString::npos || entry.second != "1") continue;
        IniSection* special = GetOrCreateSection(key + "_Special");
        special->AddValue("Shared", "1");
        special->AddValue("InstalledBy", productKey);
        bool onPath = false;
        // path holds the chain of components from the root down to this section, compared ignoring
        // case.
        for (const CStdString& step : path) onPath = onPath || step.EqualsNoCase(key.c_str());
        if (onPath) {
            // An old record is an outside file: a component entered below
            // itself is marked but not followed again.
            if (!cycleLogged)
                GetDebugLog() << "OldUnstLog::markShared: the record enters " << key
                              << " below itself; that entry is not followed." << std::endl;
            cycleLogged = true;
            continue;
        }
        // A component entered under several parents is followed once.
        if (!visited.insert(CStdString(key).MakeLower()).second) continue;
        path.push_back(key);
        markShared(key, path, visited, cycleLogged);
        path.pop_back();
    }
}

void OldUnstLog::applyFixups() {
    // The table ends at a row with an empty source section, and all four strings go through format
    // before the move.
    for (const EntryMove* row = kEntryMoves; row->fromSection[0]; ++row)
        moveEntry(format(row->fromSection), format(row->fromKey), format(row->toSection), format(row->toKey));

    // The root starts on the path and as visited, so an entry naming it is never followed.
    std::vector<CStdString> path{kRoot};
    std::set<std::string> visited{CStdString(kRoot).MakeLower()};
    bool cycleLogged = false;
    markShared(kRoot, path, visited, cycleLogged);

    if (IniSection* startMenu = GetSection(kStartMenu)) {
        CStdString value;
        // Each listed start-menu entry is removed. A non-empty value becomes a key in the row's
        // section, with the row's kind as its value.
        for (const StartMenuEntry* row = kStartMenuEntries; row->name[0]; ++row) {
            if (!startMenu->GetValue(row->name, value)) continue;
            startMenu->RemoveValue(row->name);
            if (!value.empty()) GetOrCreateSection(row->section)->AddValue(value, row->kind);
        }
        // The maker's group entry becomes BaseGroup of the product's uninstaller section.
        if (startMenu->GetValue(kMakerGroup, value)) {
            GetOrCreateSection("Uninstaller_Special," + productKey)->AddValue("BaseGroup", value);
            startMenu->RemoveValue(kMakerGroup);
        }
        // The remaining non-empty entries move to the product's start section, and the old section
        // is removed.
        for (const auto& entry : Entries(startMenu))
            if (!entry.second.empty())
                GetOrCreateSection("Uninstaller_Start," + productKey)->AddValue(entry.first, entry.second);
        RemoveSection(kStartMenu, false);
    }

    if (IniSection* scheduler = GetSection(kSchedulerDir)) {
        CStdString value;
        // Listed scheduler keys are renamed into Scheduler_Special, empty ones are dropped, and
        // the old section is removed.
        for (const KeyRename* row = kSchedulerKeys; row->oldKey[0]; ++row) {
            if (!scheduler->GetValue(row->oldKey, value)) continue;
            scheduler->RemoveValue(row->oldKey);
            if (!value.empty()) GetOrCreateSection(kSchedulerSpecial)->AddValue(row->newKey, value);
        }
        RemoveSection(kSchedulerDir, false);
    }

    // Link folders of these tools are not removed with them; the sections stay.
    for (const char* const* name = kFolderCleanup; (*name)[0]; ++name) {
        IniSection* section = GetSection(*name);
        if (!section) continue;
        for (const auto& entry : Entries(section))
            if (std::atoi(entry.second.c_str()) == 2) section->RemoveValue(entry.first);
    }
}

// ---------------------------------------------------------------------------
// Conversion into the record

void OldUnstLog::ConvertTo(UninstallLog& record) {
    // Each section is converted in the order GetSections returns them.
    for (IniSection* section : GetSections()) convert(section, record);
}

void OldUnstLog::convert(IniSection* section, UninstallLog& record) {
    CStdString name = mapSectionName(section->GetName());
    // The old record is an outside file or key: what the record could not
    // read back as itself (a line break, a "=" in a name ...) is left out, as
    // the record refuses such items when they are added.
    const bool driverList = name.EqualsNoCase(kDriverList);
    for (const auto& entry : Entries(section)) {
        // A driver's host names the section it goes to, on a line of its own.
        const bool readsBack =
            driverList ? UninstallLog::ItemReadsBack(kDriverListHost, entry.first, "1") &&
                             entry.second.find_first_of("\r\n") == CStdString::npos
                       : UninstallLog::ItemReadsBack(name, entry.first, entry.second);
        // A driver-list entry is checked as a "1" item of a host section. Its value must also be
        // free of line breaks, because it becomes part of a section name.
        if (readsBack) continue;
        GetDebugLog() << "OldUnstLog::convert: the item would not read back from the record; not converted: \""
                      << entry.first << "\" = \"" << entry.second << "\"" << std::endl
                      << "\tSection: " << name << std::endl;
        // Removing during the loop is possible because Entries returned a copy.
        section->RemoveValue(entry.first);
    }
    if (!driverList) {
        record.GetOrCreateSection(name)->Merge(*section, false);
        return;
    }
    // The old driver list is split by its values: one list per host CD.
    for (const auto& entry : Entries(section)) {
        // "Generic" maps to "OEM": "drv.inf=Generic" becomes drv.inf=1 in
        // "DriverList_Special,OEM_HostCD".
        CStdString host = entry.second.EqualsNoCase("Generic") ? CStdString("OEM") : entry.second;
        CStdString listName(kDriverListHost);
        listName.Replace("%s", host.c_str());
        IniSection* list = record.GetOrCreateSection(listName);
        if (!list) {
            GetDebugLog() << "OldUnstLog::convert: could not create or find section: " << listName << std::endl;
            continue;
        }
        list->AddValue(entry.first, "1");
    }
}

void OldUnstLog::DeleteOldRecords() {
    Registry registry;
    registry.DeleteKeyTree("HKLM", kOldKey);
    // The old registry key tree and the old file are removed together; ConvertTo should already
    // have taken their content.
    FileOp::Remove(file);
}
