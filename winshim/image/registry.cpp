// The registry functions over the image's registry store.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "layer_state.h"
#include "machine_profiles.h"
#include "connections.h"
#include "registry_internal.h"
#include "registry_store.h"
#include "security_internal.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/nls.h"
#include "winshim/registry.h"
#include "winshim/testing.h"

namespace winshim::detail {

namespace {

// ResolveFullKeyPath puts this path in front of any path under HKEY_CLASSES_ROOT and
// kCurrentConfigPath in front of any under HKEY_CURRENT_CONFIG. Both start from the
// HKEY_LOCAL_MACHINE hive root, so "HKCR\.txt" becomes the names Software, Classes and .txt below
// that root.
const char kClassesPath[] = "Software\\Classes";
const char kCurrentConfigPath[] = "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";
// The owner that WriteRegistryEntries gives the keys it creates while it fills an image. Keys
// created through the API functions take DefaultOwnerSidString() instead.
const char kAdministratorsSid[] = "S-1-5-32-544";

// A key as a call uses it. Every store lives until the layer is reset (the
// shared stores keep it), so a call borrows it without counting a reference.
struct OpenKey {
    // Borrowed: the handle's HandleEntry::owner, g_localStore or a store kept by RegistryStore
    // keeps it alive.
    RegistryStore* store = nullptr;
    // The key's id in that store. NamesOf and ReadFault stop climbing at 0, so 0 is the parent of
    // a hive root, and HiveRoot gives 0 when the hive is missing.
    int64_t id = 0;
    // Rights already passed through MapAccess, so only key rights remain for CheckAccess to test;
    // predefined handles and connected hives get KEY_ALL_ACCESS.
    REGSAM access = 0;
};

// An open handle: its key and a share of the key's store.
struct HandleEntry {
    // Holds the store while the handle is open. This matters most for RegConnectRegistryA, whose
    // store nothing else keeps.
    std::shared_ptr<RegistryStore> owner;
    OpenKey key;
};

// Guards g_handles, g_spareHandles, g_nextHandle and the writes of g_localStore. RegistryStore's
// own mutex is never held while this one is taken.
std::mutex g_handlesMutex;
using HandleTable = std::map<uintptr_t, HandleEntry>;
// Handle value to entry. Predefined handles are never put in it, so Resolve answers them first.
HandleTable g_handles;
// Entries of closed handles, used again by the next opens: programs open and
// close keys all the time, and an entry made anew costs more than the rest
// of an open answered from memory.
std::vector<HandleTable::node_type> g_spareHandles;
// At most this many closed entries are kept; RegCloseKey drops any entry beyond them.
const size_t kSpareHandles = 16;
// NewHandle adds 4 before each use, so the first handle is 0x1004 and the next 0x1008. A closed
// value is never handed out again, because the counter only grows.
uintptr_t g_nextHandle = 0x1000;

// The handle's pointer value is the g_handles key.
uintptr_t HandleValue(HKEY h) { return reinterpret_cast<uintptr_t>(h); }

// Widens generic rights into key rights and then strips every bit that is not a key right,
// including the view flags. GENERIC_READ, for example, becomes KEY_READ. MAXIMUM_ALLOWED becomes
// KEY_ALL_ACCESS, so RegOpenKeyA and RegCreateKeyA hand out handles with every right.
REGSAM MapAccess(REGSAM sam) {
    if (sam & MAXIMUM_ALLOWED) sam |= KEY_ALL_ACCESS;
    if (sam & GENERIC_READ) sam |= KEY_READ;
    if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
    if (sam & GENERIC_ALL) sam |= KEY_ALL_ACCESS;
    return sam & ~static_cast<REGSAM>(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED |
                                      KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

// Registers a key under a fresh handle value and returns that value as the HKEY. key.store must be
// owned by a shared_ptr, because shared_from_this takes the handle's share of it.
HKEY NewHandle(const OpenKey& key) {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    g_nextHandle += 4;
    if (g_spareHandles.empty()) {
        // With no spare entry, a map node is allocated for the handle.
        g_handles.emplace(g_nextHandle, HandleEntry{key.store->shared_from_this(), key});
    } else {
        HandleTable::node_type entry = std::move(g_spareHandles.back());
        g_spareHandles.pop_back();
        // An extracted node's key may be rewritten before it is inserted again, so a closed
        // handle's node serves the new value without an allocation.
        entry.key() = g_nextHandle;
        // A spare entry kept its share of the store it was for, mostly the
        // same store.
        HandleEntry& handle = entry.mapped();
        // Taking a new share only when the store differs avoids touching the reference count in
        // the usual case of one store.
        if (handle.owner.get() != key.store) handle.owner = key.store->shared_from_this();
        handle.key = key;
        g_handles.insert(std::move(entry));
    }
    return reinterpret_cast<HKEY>(g_nextHandle);
}

// The store of the image in use, kept until the layer is reset (the image in
// use changes only then); set under g_handlesMutex, and read without it.
std::shared_ptr<RegistryStore> g_localStore;
// A lock-free copy of g_localStore.get() for OpenLocalStore's fast path. It is published with
// release order only after g_localStore holds the store, so a reader that sees it also sees a live
// owner.
std::atomic<RegistryStore*> g_localStoreRead{nullptr};

LONG OpenLocalStore(RegistryStore*& store) {
    // Fast path: once the store is open, no lock is taken.
    store = g_localStoreRead.load(std::memory_order_acquire);
    if (store) return 0;
    std::string error;
    std::shared_ptr<RegistryStore> opened = RegistryStore::Open(ImageRoot(), error);
    // The error text from Open is not passed on; every failure becomes ERROR_CANTOPEN.
    if (!opened) return ERROR_CANTOPEN;
    // The store is opened outside the lock, so two threads may both open it. The first to take the
    // lock installs its store; the other's is released when opened goes out of scope, and both
    // callers get the installed one.
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    if (!g_localStore) {
        g_localStore = opened;
        g_localStoreRead.store(opened.get(), std::memory_order_release);
    }
    store = g_localStore.get();
    return 0;
}

// The full paths behind the predefined handles of the local machine, by
// the numbers that PredefinedRoot gives them.
constexpr const char* kRootPaths[] = {"HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                                      "HKEY_CURRENT_CONFIG"};
// Each predefined handle's number must fit the slots that CachedRoot and RememberRoot keep.
static_assert(sizeof kRootPaths / sizeof kRootPaths[0] <= RegistryStore::kRoots, "a root number for each");

// The number of a predefined handle; -1 for any other handle.
int PredefinedRoot(HKEY h) {
    // These numbers index kRootPaths, so 2 gives "HKEY_CURRENT_USER". In RegOpenKeyExA they also
    // become the start -1 - root.
    if (h == HKEY_LOCAL_MACHINE) return 0;
    if (h == HKEY_USERS) return 1;
    if (h == HKEY_CURRENT_USER) return 2;
    if (h == HKEY_CLASSES_ROOT) return 3;
    if (h == HKEY_CURRENT_CONFIG) return 4;
    return -1;
}

// The key behind a predefined handle.
LONG ResolvePredefined(int root, OpenKey& out) {
    // Every predefined handle resolves to the image in use, with full access.
    LONG rc = OpenLocalStore(out.store);
    if (rc != 0) return rc;
    out.access = KEY_ALL_ACCESS;
    uint64_t stamp = 0;
    // On a cache hit the id is taken from the store. Otherwise the stamp obtained here goes back
    // with the resolved id to RememberRoot.
    if (out.store->CachedRoot(root, out.id, stamp)) return 0;
    // create is true, so a hive key that is missing is created. HKEY_CURRENT_USER, for instance,
    // gets the current user's key below HKEY_USERS on first use.
    rc = ResolveFullKeyPath(*out.store, kRootPaths[root], CurrentUserSidString(), DefaultOwnerSidString(), true,
                            out.id);
    if (rc == 0) out.store->RememberRoot(root, out.id, stamp);
    return rc;
}

LONG Resolve(HKEY h, OpenKey& out) {
    // A null handle is invalid here, even though HKEY_LOCAL_MACHINE and the others are non-null
    // values.
    if (!h) return ERROR_INVALID_HANDLE;
    // Predefined handles are never in the table.
    if (const int root = PredefinedRoot(h); root >= 0) return ResolvePredefined(root, out);
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = g_handles.find(HandleValue(h));
    // Unknown or already closed handles fail here.
    if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
    // A copy of the key: the entry may be closed by another thread once the lock is released,
    // while the store it points to lives on until the layer is reset.
    out = it->second.key;
    return 0;
}

// The sub-key is read in the ANSI code page; a null or empty sub-key gives no names and success.
LONG ToNames(LPCSTR subKey, std::vector<std::string>& names) { return SplitAnsiKeyPath(subKey, GetACP(), names); }

// A null value name is the empty name, that is, the key's default value.
std::string ValueName(LPCSTR name) { return name ? AnsiToUtf8(name, GetACP()) : std::string(); }

// Little-endian, two bytes per unit and no terminator added: u"A" becomes 0x41 0x00.
std::vector<BYTE> Utf16Bytes(const std::u16string& w) {
    std::vector<BYTE> out;
    out.reserve(w.size() * 2);
    for (char16_t c : w) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

// A trailing odd byte is dropped: three bytes give one unit.
std::u16string BytesToUtf16(const std::vector<BYTE>& data) {
    std::u16string w;
    w.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        w.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return w;
}

// Plain ASCII text stored as UTF-16 loses its high bytes and nothing else:
// its ANSI size with the terminator that is handed out, -1 when the text is
// not plain ASCII.
long AsciiAnsiSize(const std::vector<BYTE>& stored) {
    const size_t n = stored.size();
    // An odd byte count cannot be whole UTF-16 units, so it takes the general conversion instead.
    if (n % 2 != 0) return -1;
    const BYTE* p = stored.data();
    // Four UTF-16 units at a time: each must be below 0x80.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t units;
        std::memcpy(&units, p + i, 8);
        // The mask, read as a little-endian integer, is 0xFF80 per 16-bit unit: bits 7 to 15 of
        // every unit must be zero, so each unit is 0x00 to 0x7F.
        if (units & 0xFF80FF80FF80FF80ULL) return -1;
    }
    for (; i < n; i += 2)
        if (p[i] >= 0x80 || p[i + 1] != 0) return -1;
    const size_t chars = n / 2;
    // A stored terminator is already counted; otherwise one more byte is added for the terminator
    // handed out. "ab" stored in 4 bytes gives 3, "ab" with its 0 unit in 6 bytes gives 3, and an
    // empty value gives 0.
    return static_cast<long>(chars == 0 || p[n - 2] == 0 ? chars : chars + 1);
}

// The size bytes that AsciiAnsiSize counted, into out.
void CopyAsciiAnsi(const std::vector<BYTE>& stored, size_t size, BYTE* out) {
    // size can exceed the stored units by one, the added terminator; only the units themselves are
    // read.
    const size_t chars = std::min(size, stored.size() / 2);
    const BYTE* p = stored.data();
    size_t i = 0;
    // Four units at a time: their low bytes packed into four bytes.
    for (; i + 4 <= chars; i += 4) {
        uint64_t units;
        std::memcpy(&units, p + 2 * i, 8);
        // In a little-endian load each unit holds its character in its low byte. OR-ing with the
        // value shifted by 8 puts characters 0 and 1 side by side in bits 0-15 and characters 2
        // and 3 in bits 32-47, and the mask keeps only those. For "abcd" that gives
        // 0x00006463_00006261.
        units = (units | (units >> 8)) & 0x0000FFFF0000FFFFULL;
        // The second fold moves bits 32-47 down beside bits 0-15, so the low 32 bits hold the four
        // characters in order: "abcd" becomes 0x64636261.
        units = (units | (units >> 16)) & 0x00000000FFFFFFFFULL;
        const uint32_t four = static_cast<uint32_t>(units);
        std::memcpy(out + i, &four, 4);
    }
    for (; i < chars; ++i) out[i] = p[2 * i];
    // Writes the terminator that AsciiAnsiSize added when the stored text had none.
    if (chars < size) out[chars] = 0;
}

// String values cross the ANSI functions in the ANSI code page and are kept
// as UTF-16, as Windows keeps them.
std::vector<BYTE> StoredFromAnsi(DWORD type, const BYTE* data, DWORD size, UINT codePage) {
    // Null data or a zero size stores an empty value of the given type.
    if (!data || size == 0) return std::vector<BYTE>();
    if (!IsStringType(type)) return std::vector<BYTE>(data, data + size);
    // All size bytes are converted, so a terminator that the caller counted in size is kept as a 0
    // unit; AsciiAnsiSize and AnsiFromStored handle both forms.
    return Utf16Bytes(AnsiToUtf16(reinterpret_cast<const char*>(data), size, codePage));
}

// A string stored without its terminator is handed out with one, and its
// size counts it, as the ANSI functions of Windows do.
std::vector<BYTE> AnsiFromStored(DWORD type, const std::vector<BYTE>& stored) {
    // Non-string values come back byte for byte.
    if (!IsStringType(type)) return stored;
    const long asciiSize = AsciiAnsiSize(stored);
    // The fast path holds only when the ANSI code page maps ASCII to itself; it then copies low
    // bytes without building a UTF-16 string.
    if (asciiSize >= 0 && AsciiUnchanged(CP_ACP)) {
        std::vector<BYTE> a(static_cast<size_t>(asciiSize));
        CopyAsciiAnsi(stored, a.size(), a.data());
        return a;
    }
    std::u16string w = BytesToUtf16(stored);
    std::string a = Utf16ToAnsi(w.data(), w.size(), GetACP());
    // An empty value stays empty, with zero bytes and no terminator, in this path and in the fast
    // path alike.
    if (!a.empty() && a.back() != '\0') a.push_back('\0');
    return std::vector<BYTE>(a.begin(), a.end());
}

// Every bit of needed must be granted; a needed of 0 always passes.
LONG CheckAccess(const OpenKey& key, REGSAM needed) { return (key.access & needed) == needed ? 0 : ERROR_ACCESS_DENIED; }

// Copies text with its terminator into a caller's buffer of *count
// characters; ERROR_MORE_DATA when it does not fit. *count becomes the length.
LONG CopyName(const std::string& text, LPSTR buffer, LPDWORD count) {
    if (!buffer || !count) return ERROR_INVALID_PARAMETER;
    // The buffer must have room for the terminator too: a 5-character name needs *count of at
    // least 6. On failure *count is left as the caller set it.
    if (*count <= text.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *count = static_cast<DWORD>(text.size());
    return 0;
}

// The start of creating: the result cleared, the parent key resolved and
// the sub-key split into its names.
LONG BeginCreate(HKEY hKey, LPCSTR subKey, PHKEY result, OpenKey& parent, std::vector<std::string>& names) {
    // A null result pointer fails before the parent is resolved.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // The result is cleared first, so any later failure leaves the caller a null handle.
    LONG rc = Resolve(hKey, parent);
    return rc != 0 ? rc : ToNames(subKey, names);
}

// The names from the hive down to a key, the hive's name first.
std::vector<std::string> NamesOf(RegistryStore& store, int64_t id) {
    // The store's recursive mutex is held so that no key on the path is renamed or removed during
    // the walk; callers that already hold it may call this.
    std::lock_guard<std::recursive_mutex> lock(store.mutex());
    std::vector<std::string> names;
    for (; id != 0; id = store.ParentOf(id)) names.push_back(store.NameOf(id));
    // The walk collects names from the key upward, so they are reversed: SOFTWARE below the local
    // machine hive gives HKEY_LOCAL_MACHINE then SOFTWARE.
    return std::vector<std::string>(names.rbegin(), names.rend());
}

// Leads parent\names through the view of sam (winshim/registry.h): when the
// view leads them elsewhere, parent becomes the hive's root and names the
// path from there; false when they lead where they are named. Without
// names the call is about the open key itself, wherever it leads.
bool LeadThroughView(OpenKey& parent, std::vector<std::string>& names, REGSAM sam) {
    // Only a 64-bit machine has two views; an empty sub-key is never led.
    if (!Machine().x64 || names.empty()) return false;
    std::vector<std::string> full = NamesOf(*parent.store, parent.id);
    full.insert(full.end(), names.begin(), names.end());
    if (!LeadKeyNames(full, sam, parent.store->imageDir())) return false;
    std::lock_guard<std::recursive_mutex> lock(parent.store->mutex());
    while (const int64_t up = parent.store->ParentOf(parent.id)) parent.id = up;
    // The hive's own name is left out because the search now starts at the hive root.
    names.assign(full.begin() + 1, full.end());
    return true;
}

// The keys whose opening fails (winshim::testing::FailRegistryReads):
// each by its store and id, with everything below it.
struct FailingReads {
    // The failing key and everything below it, in this store only.
    RegistryStore* store = nullptr;
    int64_t id = 0;
    // The code that each open of such a key returns; FailRegistryReads turns 0 into
    // ERROR_ACCESS_DENIED.
    LONG error = 0;
    // Set when only the first matching open fails, after which the entry is removed.
    bool once = false;
};
std::mutex g_failingReadsMutex;
std::vector<FailingReads> g_failingReads;
// Set while any is: an open looks no further otherwise.
std::atomic<bool> g_readsFailing{false};

// The error that an open of the key is to fail with, 0 when none.
LONG ReadFault(const OpenKey& key) {
    // With no failing keys set, an open costs only this atomic load.
    if (!g_readsFailing.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(g_failingReadsMutex);
    for (auto it = g_failingReads.begin(); it != g_failingReads.end(); ++it) {
        if (it->store != key.store) continue;
        bool below = false;
        {
            std::lock_guard<std::recursive_mutex> storeLock(key.store->mutex());
            // Walks from the opened key up to its hive, so the failing key and any key below it
            // match.
            for (int64_t id = key.id; id != 0 && !below; id = key.store->ParentOf(id)) below = id == it->id;
        }
        if (!below) continue;
        const LONG error = it->error;
        // The function returns right after the erase, so the invalidated iterator is never used
        // again; the flag is cleared once no entry remains.
        if (it->once) g_failingReads.erase(it);
        g_readsFailing.store(!g_failingReads.empty(), std::memory_order_release);
        return error;
    }
    return 0;
}

void ToFileTime(int64_t ticks, PFILETIME ft) {
    // A null FILETIME pointer means the caller did not ask for the time.
    if (!ft) return;
    // The 64-bit tick count is split into its halves: 0x100000002 gives high 1 and low 2.
    ft->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

}  // namespace

// REG_MULTI_SZ counts as a string, so every string in it is converted along with its embedded
// terminators.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

namespace {

// The node below HKLM\SOFTWARE that holds the 32-bit view.
const char kWow64Node[] = "Wow6432Node";

bool NameIs(const std::string& name, const char* what) {
    // Case-insensitive, character by character, and the lengths must match exactly, so "Classes"
    // does not match "Class".
    const size_t length = std::strlen(what);
    if (name.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(what[i])))
            return false;
    return true;
}

// The shared keys below HKLM\SOFTWARE, one key in both views.
const std::vector<std::vector<const char*>> kSharedKeys = {
    {"Microsoft", "Windows NT", "CurrentVersion", "ProfileList"},
    {"Microsoft", "Windows NT", "CurrentVersion", "Fonts"},
};

bool IsShared(const std::vector<std::string>& names, size_t at) {
    for (const std::vector<const char*>& shared : kSharedKeys) {
        // Fewer names left than the shared key has cannot match it.
        if (names.size() - at < shared.size()) continue;
        size_t i = 0;
        while (i < shared.size() && NameIs(names[at + i], shared[i])) ++i;
        // All names of a shared key matched, so the path is that key or a key below it.
        if (i == shared.size()) return true;
    }
    return false;
}

// Classes below names[0..at): into their Wow6432Node unless named there.
void IntoClassesNode(std::vector<std::string>& names, size_t at) {
    // Only one node is inserted: a path that already names it at that place stays as it is.
    if (names.size() > at && NameIs(names[at], kWow64Node)) return;
    // Example: HKEY_LOCAL_MACHINE, SOFTWARE, Classes, CLSID with at 3 becomes HKEY_LOCAL_MACHINE,
    // SOFTWARE, Classes, Wow6432Node, CLSID.
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), kWow64Node);
}

// The 32-bit view has no node below its own node: a step named so below
// names[0..at), a place already in the view, leads to that place itself.
void DropNodeBelowNode(std::vector<std::string>& names, size_t at) {
    // Removes every repeat, so Classes, Wow6432Node, Wow6432Node, X with at 4 becomes Classes,
    // Wow6432Node, X.
    while (names.size() > at && NameIs(names[at], kWow64Node))
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Rewrites a full path, hive name first, to the key that the chosen view leads it to. The cases
// are tried in order and each returns after its change, so only one applies.
void ViewKeyNames(std::vector<std::string>& names, bool view32, bool vista) {
    if (names.size() >= 2 && NameIs(names[0], "HKEY_LOCAL_MACHINE") && NameIs(names[1], "SOFTWARE")) {
        // In the 32-bit view, SOFTWARE\Wow6432Node\Wow6432Node\X leads to SOFTWARE\Wow6432Node\X.
        if (view32 && names.size() >= 3 && NameIs(names[2], kWow64Node)) DropNodeBelowNode(names, 3);
        const bool named32 = names.size() >= 3 && NameIs(names[2], kWow64Node);
        // SOFTWARE\Wow6432Node\Classes\X leads to SOFTWARE\Classes\Wow6432Node\X in either view.
        if (named32 && names.size() >= 4 && NameIs(names[3], "Classes")) {
            // The link of the 32-bit view's classes.
            names.erase(names.begin() + 2);
            IntoClassesNode(names, 3);
            if (view32) DropNodeBelowNode(names, 4);
            return;
        }
        // A shared key is reached under one name in both views, so
        // SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Fonts leads to the Fonts key
        // without the node.
        if (IsShared(names, named32 ? 3 : 2)) {
            if (named32) names.erase(names.begin() + 2);
            return;
        }
        // The 64-bit view, and a path that already names the node, stay as they are.
        if (!view32 || named32) return;
        if (names.size() >= 3 && NameIs(names[2], "Classes")) {
            // In the 32-bit view, SOFTWARE\Classes\X leads to SOFTWARE\Classes\Wow6432Node\X.
            IntoClassesNode(names, 3);
            DropNodeBelowNode(names, 4);
        } else {
            // Any other path below SOFTWARE gets the node: SOFTWARE\X leads to
            // SOFTWARE\Wow6432Node\X, and SOFTWARE alone leads to SOFTWARE\Wow6432Node.
            names.insert(names.begin() + 2, kWow64Node);
        }
        return;
    }
    // From major version 6 on, a user's Software\Classes below HKEY_USERS is led into its node in
    // the 32-bit view; names[1], the user's key, can be any name.
    if (view32 && vista && names.size() >= 4 && NameIs(names[0], "HKEY_USERS") && NameIs(names[2], "Software") &&
        NameIs(names[3], "Classes")) {
        IntoClassesNode(names, 4);
        DropNodeBelowNode(names, 5);
    }
}

bool SeesWow64View(REGSAM sam) {
    // A 32-bit machine has only one view.
    if (!Machine().x64) return false;
    // KEY_WOW64_32KEY wins even when KEY_WOW64_64KEY is also set.
    if (sam & KEY_WOW64_32KEY) return true;
    // With neither flag set, the view follows the process: a WOW64 process sees the 32-bit view.
    return !(sam & KEY_WOW64_64KEY) && ProcessIsWow64();
}

bool LeadKeyNames(std::vector<std::string>& full, REGSAM sam, const std::string& imageDir) {
    // Only the registry of this computer, a 64-bit Windows, has two views.
    if (!Machine().x64 || imageDir != ImageRoot()) return false;
    const std::vector<std::string> named = full;
    ViewKeyNames(full, SeesWow64View(sam), Machine().major >= 6);
    // True only when the view changed the path; callers then search from the hive root.
    return full != named;
}

LONG SplitAnsiKeyPath(const char* path, UINT codePage, std::vector<std::string>& names) {
    names.clear();
    // A null or empty path gives no names and success, that is, the key itself.
    if (!path || !*path) return 0;
    return SplitKeyPath(AnsiToUtf8(path, codePage), names);
}

LONG SplitKeyPath(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (path.empty()) return 0;
    // A leading backslash is refused.
    if (path[0] == '\\') return ERROR_BAD_PATHNAME;
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '\\') --end;
    size_t start = 0;
    while (start < end) {
        size_t sep = path.find('\\', start);
        // A separator inside the trailing run counts as the path's end.
        if (sep == std::string::npos || sep > end) sep = end;
        // An empty name between two backslashes is refused: "A\\B" gives ERROR_BAD_PATHNAME.
        if (sep == start) return ERROR_BAD_PATHNAME;
        names.push_back(path.substr(start, sep - start));
        start = sep + 1;
    }
    return 0;
}

std::string CanonicalHiveName(const std::string& root) {
    static const char* const kNames[][2] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
        {"HKU", "HKEY_USERS"},          {"HKEY_USERS", "HKEY_USERS"},
        {"HKCU", "HKEY_CURRENT_USER"},  {"HKEY_CURRENT_USER", "HKEY_CURRENT_USER"},
        {"HKCR", "HKEY_CLASSES_ROOT"},  {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT"},
        {"HKCC", "HKEY_CURRENT_CONFIG"}, {"HKEY_CURRENT_CONFIG", "HKEY_CURRENT_CONFIG"},
    };
    // The name is passed through FoldName before it is compared with the table, so it must fold to
    // one of its spellings. An unknown name gives the empty string, which ResolveFullKeyPath turns
    // into ERROR_INVALID_HANDLE.
    std::string fold = FoldName(root);
    for (const auto& n : kNames)
        if (fold == n[0]) return n[1];
    return "";
}

LONG ResolveFullKeyPath(RegistryStore& store, const std::string& fullPath, const std::string& userSid,
                        const std::string& ownerSid, bool create, int64_t& id) {
    // The hive is the part before the first backslash; a path of a hive alone leaves rest empty.
    size_t sep = fullPath.find('\\');
    std::string hive = CanonicalHiveName(fullPath.substr(0, sep));
    if (hive.empty()) return ERROR_INVALID_HANDLE;
    std::string rest = sep == std::string::npos ? std::string() : fullPath.substr(sep + 1);

    // The store's recursive mutex is held across the whole lookup, so the keys that the path
    // passes stay as they are until it ends.
    std::lock_guard<std::recursive_mutex> lock(store.mutex());
    int64_t start = 0;
    std::string prefix;
    if (hive == "HKEY_LOCAL_MACHINE" || hive == "HKEY_USERS") {
        start = store.HiveRoot(hive);
    } else if (hive == "HKEY_CURRENT_USER") {
        int64_t users = store.HiveRoot("HKEY_USERS");
        if (!users) return ERROR_CANTOPEN;
        // The user's hive has its own access list, not one inherited from HKEY_USERS.
        bool created = false;
        // The user's key is created even when create is false, so looking up any HKEY_CURRENT_USER
        // path also makes HKEY_USERS\<userSid> if it is missing.
        LONG rc = store.CreateKeyPath(
            users, {userSid}, "",
            [&](const SecurityBlob&, SecurityBlob& sd) -> LONG {
                sd = DefaultHiveDescriptor("HKEY_USERS\\" + userSid, userSid);
                return 0;
            },
            created, start);
        if (rc != 0) return rc;
    } else {
        start = store.HiveRoot("HKEY_LOCAL_MACHINE");
        prefix = hive == "HKEY_CLASSES_ROOT" ? kClassesPath : kCurrentConfigPath;
    }
    // A hive missing from the store gives ERROR_CANTOPEN.
    if (!start) return ERROR_CANTOPEN;
    if (!prefix.empty()) rest = rest.empty() ? prefix : prefix + "\\" + rest;

    std::vector<std::string> names;
    LONG rc = SplitKeyPath(rest, names);
    if (rc != 0) return rc;
    // Without create, a missing key is FindKey's error and nothing is made.
    if (!create) return store.FindKey(start, names, id);
    bool created = false;
    return store.CreateKeyPath(
        start, names, "",
        [&](const SecurityBlob& parent, SecurityBlob& sd) -> LONG {
            // Each key created on the way inherits from its parent, with ownerSid as owner.
            sd = InheritDescriptor(parent, ownerSid);
            return 0;
        },
        created, id);
}

bool WriteRegistryEntries(const std::string& dir, const MachineFacts& facts, const std::vector<RegistryEntry>& entries,
                          std::string& error) {
    // Opens the store of dir, which need not be the image in use.
    std::shared_ptr<RegistryStore> store = RegistryStore::Open(dir, error);
    if (!store) return false;
    // The image being written is not necessarily the one in use: its own user.
    std::string userSid = facts.userSid.empty() ? CurrentUserSidString() : facts.userSid;
    std::string ownerSid = kAdministratorsSid;
    // All entries are written in one transaction. The first failure stops the loop and its code
    // becomes the transaction's result.
    LONG rc = store->InTransaction([&]() -> LONG {
        for (const RegistryEntry& e : entries) {
            int64_t id = 0;
            LONG r = ResolveFullKeyPath(*store, AnsiToUtf8(e.key, facts.ansiCodePage), userSid, ownerSid, true, id);
            // A keyOnly entry only makes sure the key exists.
            if (r == 0 && !e.keyOnly)
                r = store->SetValue(id, AnsiToUtf8(e.name, facts.ansiCodePage), e.type,
                                    StoredFromAnsi(e.type, e.data.data(), static_cast<DWORD>(e.data.size()),
                                                   facts.ansiCodePage));
            if (r != 0) {
                // For example: cannot write HKLM\X value "Y" (error 5).
                error = "cannot write " + e.key + (e.keyOnly ? "" : " value \"" + e.name + "\"") + " (error " +
                        std::to_string(r) + ")";
                return r;
            }
        }
        return 0;
    });
    return rc == 0;
}

void ResetRegistryState() {
    {
        // The lock-free pointer is cleared before the owner is released, so OpenLocalStore's fast
        // path cannot hand out a store that is about to go.
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        g_handles.clear();
        g_spareHandles.clear();
        g_localStoreRead.store(nullptr, std::memory_order_release);
        g_localStore.reset();
    }
    // Called after the lock is released, since it may release stores.
    RegistryStore::ForgetAll();
}

LONG KeyFullPath(HKEY key, std::string& path, std::string& imageDir) {
    OpenKey open;
    LONG rc = Resolve(key, open);
    if (rc != 0) return rc;
    path.clear();
    // Joins the names with backslashes: "HKEY_LOCAL_MACHINE\SOFTWARE". imageDir tells which
    // computer's image the key is in.
    for (const std::string& name : NamesOf(*open.store, open.id)) {
        if (!path.empty()) path += '\\';
        path += name;
    }
    imageDir = open.store->imageDir();
    return 0;
}

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                     PHKEY phkResult) {
    (void)ulOptions;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (!hKey) return ERROR_INVALID_HANDLE;
    // On a 64-bit machine the path is first led through the view; when the view changes nothing,
    // the common path below is taken and the parent is resolved a second time.
    if (winshim::Machine().x64) {
        // A name that the view leads elsewhere is looked up where it leads.
        OpenKey at;
        std::vector<std::string> names;
        LONG rc = Resolve(hKey, at);
        if (rc == 0) rc = ToNames(lpSubKey, names);
        if (rc != 0) return rc;
        if (LeadThroughView(at, names, samDesired)) {
            OpenKey key{at.store, 0, MapAccess(samDesired)};
            {
                std::lock_guard<std::recursive_mutex> lock(at.store->mutex());
                // The search starts at the hive root that LeadThroughView left in at.id.
                if ((rc = at.store->FindKey(at.id, names, key.id)) != 0) return rc;
            }
            // A key that exists but is set to fail reports the failure instead of a handle.
            if ((rc = ReadFault(key)) != 0) return rc;
            *phkResult = NewHandle(key);
            return 0;
        }
    }
    // A path opened before from a predefined key is known without the key
    // behind the predefined handle.
    OpenKey parent;
    const int root = PredefinedRoot(hKey);
    // For a predefined handle only the store is opened here; the key behind the handle is resolved
    // only if FindKeyPath asks for it.
    LONG rc = root >= 0 ? OpenLocalStore(parent.store) : Resolve(hKey, parent);
    if (rc != 0) return rc;
    // Predefined roots become negative starts, -1 for HKEY_LOCAL_MACHINE and -5 for
    // HKEY_CURRENT_CONFIG, so they cannot be taken for a key id.
    const int64_t from = root >= 0 ? -1 - root : parent.id;
    OpenKey key{parent.store, 0, MapAccess(samDesired)};
    rc = key.store->FindKeyPath(
        from, lpSubKey, GetACP(),
        [&](int64_t& start) -> LONG {
            // The start given here is parent.id, which is the resolved root for a predefined
            // handle and otherwise the id that Resolve already set.
            const LONG resolved = root >= 0 ? ResolvePredefined(root, parent) : 0;
            start = parent.id;
            return resolved;
        },
        key.id);
    if (rc == 0) rc = ReadFault(key);
    if (rc != 0) return rc;
    *phkResult = NewHandle(key);
    return 0;
}

extern "C" LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    // Without a sub-key the very handle given is handed back.
    if (!lpSubKey || !*lpSubKey) {
        OpenKey key;
        // Only the handle's validity is checked.
        LONG rc = Resolve(hKey, key);
        if (rc != 0) return rc;
        *phkResult = hKey;
        return 0;
    }
    return RegOpenKeyExA(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

extern "C" LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                       REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                       PHKEY phkResult, LPDWORD lpdwDisposition) {
    (void)Reserved;
    (void)dwOptions;
    OpenKey parent;
    std::vector<std::string> names;
    LONG rc = BeginCreate(hKey, lpSubKey, phkResult, parent, names);
    if (rc != 0) return rc;
    // Whether or not the path was led, parent and names now describe the key to create, so the
    // result is not needed.
    LeadThroughView(parent, names, samDesired);
    // A descriptor given by the caller replaces the inherited one for each key that is created.
    PSECURITY_DESCRIPTOR given = lpSecurityAttributes ? lpSecurityAttributes->lpSecurityDescriptor : nullptr;
    std::string owner = DefaultOwnerSidString();
    // Creating needs no right on the parent handle: a key opened for reading
    // will do, as on Windows.
    bool created = false;
    OpenKey key{parent.store, 0, MapAccess(samDesired)};
    rc = parent.store->CreateKeyPath(
        parent.id, names, lpClass ? AnsiToUtf8(lpClass, GetACP()) : std::string(),
        [&](const SecurityBlob& parentSd, SecurityBlob& sd) -> LONG {
            if (!given) {
                sd = InheritDescriptor(parentSd, owner);
                return 0;
            }
            DWORD error = 0;
            // An invalid given descriptor fails the create with ExplicitDescriptor's error.
            return ExplicitDescriptor(given, parentSd, owner, sd, error) ? 0 : static_cast<LONG>(error);
        },
        created, key.id);
    if (rc != 0) return rc;
    // The disposition reports only whether the last key of the path was new.
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(key);
    return 0;
}

extern "C" LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // Full access, no class, no descriptor and the default view.
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                           nullptr);
}

extern "C" LONG WINAPI RegCloseKey(HKEY hKey) {
    if (!hKey) return ERROR_INVALID_HANDLE;
    {
        // Declared before the lock, so it is destroyed after the lock is released, together with
        // its share of the store.
        HandleTable::node_type dropped;  // let go of after the lock
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        auto it = g_handles.find(HandleValue(hKey));
        if (it != g_handles.end()) {
            HandleTable::node_type entry = g_handles.extract(it);
            // Up to kSpareHandles closed entries are kept for NewHandle to reuse.
            if (g_spareHandles.size() < kSpareHandles)
                g_spareHandles.push_back(std::move(entry));
            else
                dropped = std::move(entry);
            return 0;
        }
    }
    // Predefined handles may be closed; they stay usable.
    OpenKey key;
    // Predefined handles resolve and so report success; any other value not in the table is
    // ERROR_INVALID_HANDLE.
    return Resolve(hKey, key) == 0 ? 0 : ERROR_INVALID_HANDLE;
}

extern "C" LONG WINAPI RegFlushKey(HKEY hKey) {
    // Every change is committed when it is made, and written to the disk
    // lazily: the flush brings the whole store there.
    OpenKey key;
    const LONG rc = Resolve(hKey, key);
    return rc != 0 ? rc : key.store->Flush();
}

extern "C" LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                        LPBYTE lpData, LPDWORD lpcbData) {
    // lpReserved must be null, and data without a size pointer is refused.
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    // Needs KEY_QUERY_VALUE on the handle.
    if ((rc = CheckAccess(key, KEY_QUERY_VALUE)) != 0) return rc;
    const UINT codePage = GetACP();
    const bool asciiSame = AsciiUnchanged(codePage);
    // Handed out straight from what the store keeps: most values are numbers
    // or plain ASCII text, which need no converted copy.
    const std::string_view name = lpValueName ? lpValueName : "";
    // A null value name reads the default value.
    return key.store->ReadValue(key.id, name, codePage, [&](DWORD type, const std::vector<BYTE>& stored) -> LONG {
        if (lpType) *lpType = type;
        // Plain ASCII text is sized straight from the stored units: "abc" stored as 6 bytes needs
        // 4.
        const long asciiSize = IsStringType(type) && asciiSame ? AsciiAnsiSize(stored) : -1;
        std::vector<BYTE> data;
        const BYTE* bytes = stored.data();
        size_t size = stored.size();
        if (asciiSize >= 0) {
            size = static_cast<size_t>(asciiSize);
        } else if (IsStringType(type)) {
            data = AnsiFromStored(type, stored);
            bytes = data.data();
            size = data.size();
        }
        // Without a size pointer, only the type is reported.
        if (!lpcbData) return 0;
        const DWORD needed = static_cast<DWORD>(size);
        if (lpData) {
            // A buffer that is too small gets the needed size back with ERROR_MORE_DATA, and the
            // data is not written.
            if (*lpcbData < needed) {
                *lpcbData = needed;
                return ERROR_MORE_DATA;
            }
            if (asciiSize >= 0)
                CopyAsciiAnsi(stored, size, lpData);
            else if (needed)
                std::memcpy(lpData, bytes, needed);
        }
        *lpcbData = needed;
        return 0;
    });
}

extern "C" LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                      const BYTE* lpData, DWORD cbData) {
    (void)Reserved;
    // Null data with a non-zero size fails; null data with size 0 stores an empty value.
    if (!lpData && cbData) return ERROR_NOACCESS;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    if ((rc = CheckAccess(key, KEY_SET_VALUE)) != 0) return rc;
    // String data is converted from the ANSI code page; other types are stored byte for byte.
    return key.store->SetValue(key.id, ValueName(lpValueName), dwType, StoredFromAnsi(dwType, lpData, cbData, GetACP()));
}

extern "C" LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    if ((rc = CheckAccess(key, KEY_SET_VALUE)) != 0) return rc;
    // A null name deletes the default value.
    return key.store->DeleteValue(key.id, ValueName(lpValueName));
}

// A samDesired of 0 leaves the view to the process, as SeesWow64View decides.
extern "C" LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) { return RegDeleteKeyExA(hKey, lpSubKey, 0, 0); }

extern "C" LONG WINAPI RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
    (void)Reserved;
    // A null sub-key is refused.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    OpenKey parent;
    LONG rc = Resolve(hKey, parent);
    if (rc != 0) return rc;
    std::vector<std::string> names;
    if ((rc = ToNames(lpSubKey, names)) != 0) return rc;
    // Only the view flags of samDesired are used.
    LeadThroughView(parent, names, samDesired);
    // The lock covers both the search and the delete, so the id found cannot change before it is
    // deleted.
    std::lock_guard<std::recursive_mutex> lock(parent.store->mutex());
    int64_t id = 0;
    if ((rc = parent.store->FindKey(parent.id, names, id)) != 0) return rc;
    return parent.store->DeleteKey(id);
}

extern "C" LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                        LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                        LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                        LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    // lpReserved must be null, and a class buffer needs its size pointer.
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    if ((rc = CheckAccess(key, KEY_QUERY_VALUE)) != 0) return rc;
    KeyInfo info;
    if ((rc = key.store->QueryInfo(key.id, info)) != 0) return rc;
    LONG result = 0;
    // The class length, without its terminator, is reported even when the buffer is too small; the
    // other counts are still filled, and ERROR_MORE_DATA comes back at the end.
    if (lpcchClass) {
        std::string cls = Utf8ToAnsi(info.className, GetACP());
        if (lpClass) {
            if (*lpcchClass <= cls.size()) {
                result = ERROR_MORE_DATA;
            } else {
                std::memcpy(lpClass, cls.c_str(), cls.size() + 1);
            }
        }
        *lpcchClass = static_cast<DWORD>(cls.size());
    }
    if (lpcSubKeys) *lpcSubKeys = info.subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = info.maxClassLen;
    if (lpcValues) *lpcValues = info.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = info.securityLen;
    ToFileTime(info.modified, lpftLastWriteTime);
    return result;
}

extern "C" LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                     LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    // The name buffer and its size are required.
    if (lpReserved || !lpName || !lpcchName || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    if ((rc = CheckAccess(key, KEY_ENUMERATE_SUB_KEYS)) != 0) return rc;
    std::string name, cls;
    int64_t modified = 0;
    // An index past the last sub-key gives EnumKey's error.
    if ((rc = key.store->EnumKey(key.id, dwIndex, name, cls, modified)) != 0) return rc;
    if ((rc = CopyName(Utf8ToAnsi(name, GetACP()), lpName, lpcchName)) != 0) return rc;
    // The class is copied only when its buffer is given.
    if (lpClass && (rc = CopyName(Utf8ToAnsi(cls, GetACP()), lpClass, lpcchClass)) != 0) return rc;
    ToFileTime(modified, lpftLastWriteTime);
    return 0;
}

extern "C" LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    // A local count, so the caller's size is neither read as a pointer nor updated.
    DWORD count = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

extern "C" LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                     LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    // The name buffer and its size are required; data needs its size pointer.
    if (lpReserved || !lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    // Enumerating values needs KEY_QUERY_VALUE, as querying does.
    if ((rc = CheckAccess(key, KEY_QUERY_VALUE)) != 0) return rc;
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> stored;
    if ((rc = key.store->EnumValue(key.id, dwIndex, name, type, stored)) != 0) return rc;
    std::vector<BYTE> data = AnsiFromStored(type, stored);
    DWORD needed = static_cast<DWORD>(data.size());
    // Data size is checked before the name is copied, so a short data buffer leaves the name
    // buffer untouched.
    if (lpData && *lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    if ((rc = CopyName(Utf8ToAnsi(name, GetACP()), lpValueName, lpcchValueName)) != 0) return rc;
    if (lpType) *lpType = type;
    if (lpData && needed) std::memcpy(lpData, data.data(), needed);
    if (lpcbData) *lpcbData = needed;
    return 0;
}

extern "C" LONG WINAPI RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
    // Only the local machine and users hives can be connected.
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    const char* hive = nullptr;
    if (hKey == HKEY_LOCAL_MACHINE)
        hive = "HKEY_LOCAL_MACHINE";
    else if (hKey == HKEY_USERS)
        hive = "HKEY_USERS";
    else
        return ERROR_INVALID_HANDLE;
    std::string name = lpMachineName ? lpMachineName : "";
    // A null machine name becomes the empty name. A computer without an image gives
    // ERROR_BAD_NETPATH.
    std::string dir = winshim::ComputerImageRoot(name);
    if (dir.empty()) return ERROR_BAD_NETPATH;
    DWORD denied = 0;
    // RemoteAccessAllowed supplies the code for a refused connection.
    if (!winshim::detail::RemoteAccessAllowed(dir, denied)) return static_cast<LONG>(denied);
    std::string error;
    // The store of the other computer; the handle's share taken in NewHandle keeps it alive after
    // this function returns.
    std::shared_ptr<RegistryStore> store = RegistryStore::Open(dir, error);
    if (!store) return ERROR_BAD_NETPATH;
    OpenKey key;
    key.store = store.get();
    // A connected hive is opened with every right and is never led through a view.
    key.access = KEY_ALL_ACCESS;
    key.id = key.store->HiveRoot(hive);
    if (!key.id) return ERROR_CANTOPEN;
    *phkResult = NewHandle(key);
    return 0;
}

extern "C" LONG WINAPI RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation,
                                         PSECURITY_DESCRIPTOR pSecurityDescriptor, LPDWORD lpcbSecurityDescriptor) {
    // The size pointer is always required.
    if (!lpcbSecurityDescriptor) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    // Needs READ_CONTROL on the handle.
    if ((rc = CheckAccess(key, READ_CONTROL)) != 0) return rc;
    SecurityBlob stored;
    if ((rc = key.store->GetSecurity(key.id, stored)) != 0) return rc;
    // Only the parts that SecurityInformation names are handed out.
    SecurityBlob sd = SelectSecurityInformation(stored, SecurityInformation);
    DWORD needed = static_cast<DWORD>(sd.size());
    // A null buffer or a short one gets the needed size with ERROR_INSUFFICIENT_BUFFER.
    if (!pSecurityDescriptor || *lpcbSecurityDescriptor < needed) {
        *lpcbSecurityDescriptor = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(pSecurityDescriptor, sd.data(), needed);
    *lpcbSecurityDescriptor = needed;
    return 0;
}

extern "C" LONG WINAPI RegSetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation,
                                         PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (!pSecurityDescriptor) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG rc = Resolve(hKey, key);
    if (rc != 0) return rc;
    // Only the DACL, owner and group parts add rights to check; a needed of 0 passes CheckAccess.
    REGSAM needed = 0;
    if (SecurityInformation & DACL_SECURITY_INFORMATION) needed |= WRITE_DAC;
    if (SecurityInformation & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION)) needed |= WRITE_OWNER;
    if ((rc = CheckAccess(key, needed)) != 0) return rc;
    // The lock makes the read, the merge and the write one step, so no other change to the
    // descriptor comes between them.
    std::lock_guard<std::recursive_mutex> lock(key.store->mutex());
    SecurityBlob stored, updated;
    if ((rc = key.store->GetSecurity(key.id, stored)) != 0) return rc;
    DWORD error = 0;
    // ApplySecurityInformation's error code is the result when the given descriptor cannot be
    // applied.
    if (!ApplySecurityInformation(stored, SecurityInformation, pSecurityDescriptor, updated, error))
        return static_cast<LONG>(error);
    return key.store->SetSecurity(key.id, updated);
}

bool winshim::testing::FailRegistryReads(const char* key, unsigned long error, bool once) {
    RegistryStore* store = nullptr;
    // Only keys of the image in use can be set to fail.
    if (!key || OpenLocalStore(store) != 0) return false;
    int64_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(store->mutex());
        // The key is given as a full path such as "HKLM\SOFTWARE\X" and must already exist,
        // because create is false.
        if (ResolveFullKeyPath(*store, key, CurrentUserSidString(), DefaultOwnerSidString(), false, id) != 0)
            return false;
    }
    std::lock_guard<std::mutex> lock(g_failingReadsMutex);
    // An error of 0 means ERROR_ACCESS_DENIED. Entries accumulate: a key set twice is matched by
    // its earliest entry first.
    g_failingReads.push_back(FailingReads{store, id, static_cast<LONG>(error ? error : ERROR_ACCESS_DENIED), once});
    // Set after the entry is added, so an open that sees the flag finds the entry.
    g_readsFailing.store(true, std::memory_order_release);
    return true;
}

void winshim::testing::StopFailingRegistryReads() {
    std::lock_guard<std::mutex> lock(g_failingReadsMutex);
    // Clears every entry at once, including those set to fail only once.
    g_failingReads.clear();
    g_readsFailing.store(false, std::memory_order_release);
}
