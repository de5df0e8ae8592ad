/*
 * Reads, parses and rewrites the restart list's REG_MULTI_SZ value. ThisComputers opens the key
 * read-only, Read fetches the raw bytes and Parse splits them into source and target pairs.
 * Deletions, Arrivals and Vacated turn those pairs into sets of comparable paths. Add and
 * KeepPutBack rebuild the whole list through Bytes and write it back in one RegSetValueExA. A
 * process-wide set under a mutex records the deletions this process entered, so
 * DeletionEnteredHere answers without reading the registry.
 */
#include "RestartList.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "DebugLog.h"
#include "FolderGuard.h"
#include "ItemPlace.h"
#include "Registry.h"

namespace {

const char kValueName[] = "PendingFileRenameOperations";
const char kKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The string that starts at at, up to its NUL; false when there is none.
bool NextString(const char* chars, size_t size, size_t& at, CStdString& out) {
    // Scans for the NUL that ends the string; for "a\0b" with size 3, the first call gives "a" and
    // moves at to 2, and the second reaches size without a NUL and fails, leaving at unchanged.
    size_t end = at;
    while (end < size && chars[end] != 0) ++end;
    if (end == size) return false;
    out = CStdString(chars + at, end - at);
    at = end + 1;
    return true;
}

}  // namespace

bool RestartList::Parse(const BYTE* data, size_t size, std::vector<Pair>& pairs) {
    pairs.clear();
    const char* chars = reinterpret_cast<const char*>(data);
    size_t at = 0;
    while (at < size) {
        Pair pair;
        // A failure here or at the target keeps the pairs already pushed, which is how Read keeps
        // the whole pairs ahead of a fault.
        if (!NextString(chars, size, at, pair.first)) return false;
        if (pair.first.empty()) {
            // The list's end.
            for (; at < size; ++at)
                if (chars[at] != 0) return false;
            return true;
        }
        if (!NextString(chars, size, at, pair.second)) return false;
        pairs.push_back(pair);
    }
    return true;
}

std::vector<RestartList::Pair> RestartList::Read(HKEY key, const char* valueName) {
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    // The first query only learns the size. If the value grows before the second query, that query
    // fails and data is cleared, so the list reads as empty.
    if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        data.assign(size, 0);
        if (RegQueryValueExA(key, valueName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) data.clear();
        // The second query may report fewer bytes than the first; after a failure, min with the
        // cleared vector's size gives 0.
        data.resize(std::min<size_t>(size, data.size()));
    }
    // Ends a last string that lacks its NUL, so Parse counts it as ended rather than failing on
    // it.
    if (!data.empty() && data.back() != 0) data.push_back(0);
    // Parse keeps the whole pairs before a fault of the list's form.
    std::vector<Pair> pairs;
    Parse(data.data(), data.size(), pairs);
    return pairs;
}

// Each string is followed by its NUL and the list by one more; the pair ("a","") gives "a\0\0\0".
std::vector<BYTE> RestartList::Bytes(const std::vector<Pair>& pairs) {
    std::vector<BYTE> bytes;
    for (const Pair& pair : pairs)
        for (const CStdString* text : {&pair.first, &pair.second}) {
            bytes.insert(bytes.end(), text->begin(), text->end());
            bytes.push_back(0);
        }
    bytes.push_back(0);
    return bytes;
}

std::vector<RestartList::Pair> RestartList::ThisComputers() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    std::vector<Pair> pairs = Read(key, kValueName);
    RegCloseKey(key);
    return pairs;
}

std::set<CStdString> RestartList::Deletions() {
    std::set<CStdString> deletions;
    for (const Pair& pair : ThisComputers()) {
        // Only deletions count: a pair with a non-empty target is a rename.
        if (!pair.second.empty()) continue;
        const CStdString source = pair.first.Left(4) == "\\??\\" ? pair.first.Mid(4) : pair.first;
        deletions.insert(FolderGuard::ComparableForm(source));
    }
    return deletions;
}

std::set<CStdString> RestartList::Arrivals() {
    std::set<CStdString> arrivals;
    // In the list's order, as the restart carries it out.
    for (const Pair& pair : ThisComputers()) {
        // In list order, a later deletion of a path cancels an earlier rename into it, and a later
        // rename brings it back; X→T then deleting T leaves T out.
        if (pair.second.empty())
            arrivals.erase(FolderGuard::ComparableForm(PathOf(pair.first)));
        else
            arrivals.insert(FolderGuard::ComparableForm(PathOf(pair.second)));
    }
    return arrivals;
}

std::set<CStdString> RestartList::Vacated(const std::vector<Pair>& pairs) {
    std::set<CStdString> vacated;
    // The sources renamed into each target, which leave no file once the
    // target is deleted after them.
    std::map<CStdString, std::vector<CStdString>> into;
    for (const Pair& pair : pairs) {
        const CStdString source = FolderGuard::ComparableForm(PathOf(pair.first));
        // A deletion vacates its path and every source renamed into it so far; for S→T followed by
        // deleting T, both T and S are vacated.
        if (pair.second.empty()) {
            vacated.insert(source);
            const auto renamed = into.find(source);
            if (renamed == into.end()) continue;
            vacated.insert(renamed->second.begin(), renamed->second.end());
            into.erase(renamed);
            continue;
        }
        const CStdString target = FolderGuard::ComparableForm(PathOf(pair.second));
        // A rename into a path that was vacated earlier brings a file there again.
        vacated.erase(target);
        into[target].push_back(source);
    }
    return vacated;
}

bool RestartList::Add(const std::vector<Pair>& pairs) {
    if (pairs.empty()) return true;
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                              nullptr);
    if (rc == ERROR_SUCCESS) {
        std::vector<Pair> list = Read(key, kValueName);
        for (const Pair& pair : pairs)
            list.emplace_back("\\??\\" + pair.first, pair.second.empty() ? CStdString() : "\\??\\" + pair.second);
        const std::vector<BYTE> bytes = Bytes(list);
        rc = RegSetValueExA(key, kValueName, 0, REG_MULTI_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    // Deletions are noted only once the write has succeeded, so DeletionEnteredHere never reports
    // a pair the registry refused.
    if (rc == ERROR_SUCCESS)
        for (const Pair& pair : pairs)
            if (pair.second.empty()) NoteDeletionEntered(pair.first);
    // The last error is set even on success (to 0), so callers can always read it.
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

namespace {

// What this process entered for deletion at the restart, in comparable forms.
struct EnteredDeletions {
    std::mutex mutex;
    std::set<CStdString> forms;
};

EnteredDeletions& Entered() {
    static EnteredDeletions entered;
    return entered;
}

}  // namespace

bool RestartList::DeletionEnteredHere(const CStdString& path) {
    EnteredDeletions& entered = Entered();
    {
        // Most runs enter nothing: no path's form is worth its cost then.
        const std::lock_guard<std::mutex> lock(entered.mutex);
        if (entered.forms.empty()) return false;
    }
    const CStdString form = FolderGuard::ComparableForm(path);
    const std::lock_guard<std::mutex> lock(entered.mutex);
    return entered.forms.count(form) != 0;
}

void RestartList::NoteDeletionEntered(const CStdString& path) {
    const CStdString form = FolderGuard::ComparableForm(path);
    EnteredDeletions& entered = Entered();
    const std::lock_guard<std::mutex> lock(entered.mutex);
    entered.forms.insert(form);
}

bool RestartList::Names(const char* root, const char* subKey, const char* valueName) {
    // The value name decides first, ignoring case; any other value never names the list.
    if (!valueName || !CStdString(valueName).EqualsNoCase(kValueName)) return false;
    // The layer's resource protection answers for the list wherever a
    // spelling of its key leads; Windows has no such answer for values, so
    // there the plain spelling is what is known.
    CStdString key(subKey ? subKey : "");
    key.TrimRight('\\');
    const CStdString hive(root ? root : "");
    // The plain spelling of the machine key is known at once; other spellings are judged by
    // Registry::OwnedValueReason.
    if ((hive.EqualsNoCase("HKLM") || hive.EqualsNoCase("HKEY_LOCAL_MACHINE")) && key.EqualsNoCase(kKey)) return true;
    Registry registry;
    return !registry.OwnedValueReason(root, subKey, valueName).empty();
}

CStdString RestartList::PathOf(const CStdString& entry) {
    CStdString path = entry;
    if (!path.empty() && path[0] == '!') path.erase(0, 1);
    if (path.Left(4) == "\\??\\") path.erase(0, 4);
    return path;
}

bool RestartList::KeepPutBack(const std::vector<CStdString>& paths) {
    if (paths.empty()) return true;
    const std::vector<Pair> pairs = ThisComputers();
    std::vector<CStdString> placed;
    std::vector<Pair> kept;
    for (const Pair& pair : pairs) {
        bool putBack = false;
        if (pair.second.empty()) {
            // The places of paths are worked out only when the list holds a deletion, and only
            // once.
            if (placed.empty())
                for (const CStdString& path : paths) placed.push_back(ItemPlace::OfPath(path));
            const CStdString place = ItemPlace::OfPath(PathOf(pair.first));
            for (const CStdString& at : placed)
                if (at == place || ItemPlace::IsInside(at, place)) putBack = true;
        }
        if (putBack)
            GetDebugLog() << "RestartList::KeepPutBack: " << PathOf(pair.first)
                          << " is put back by this install; the restart no longer deletes it" << std::endl;
        else
            kept.push_back(pair);
    }
    // Nothing was dropped, so no write is attempted and no write access is needed.
    if (kept.size() == pairs.size()) return true;
    // Written only when this install changes it: the access to write is
    // asked for then, as an install that finds nothing to take needs none.
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key);
    if (rc == ERROR_SUCCESS) {
        // With every pair gone, the value is deleted rather than left holding only its terminator.
        if (kept.empty()) {
            rc = RegDeleteValueA(key, kValueName);
        } else {
            const std::vector<BYTE> bytes = Bytes(kept);
            rc = RegSetValueExA(key, kValueName, 0, REG_MULTI_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
        }
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS)
        GetDebugLog() << "RestartList::KeepPutBack: could not write " << kValueName << " (error " << rc << ")"
                      << std::endl;
    return rc == ERROR_SUCCESS;
}
