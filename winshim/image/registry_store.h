// The registry of one machine image, kept in SQLite (registry.db, WAL mode)
// so that several processes share it and no write is lost on a crash. Every
// changing operation is one transaction.
//
// Names are stored as UTF-8, with an upper-case fold for look-ups; string
// values are stored as UTF-16LE bytes, as Windows keeps them, and converted
// at the ANSI functions.
//
// Reads are answered from what this process read before, without a database
// transaction, while the image's change counter (run/registry.changes, a
// word shared by every process of the image) stands where it stood when they
// were read. Every write transaction moves the counter to a new odd value
// once it holds the write lock, and on to the next even value once it has
// committed, unless another writer moved it meanwhile. Nothing read is kept
// while the counter is odd: a writer that died between its commit and its
// second step leaves the counter odd, so readers go to the database until
// the next write. The counter only ever grows, so a value it stood at once
// never comes back. A second word counts the transactions that made or
// deleted keys, moved on before their commit: while it stays, a move of the
// first only empties what was read of values, and keeps where keys are.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "security_internal.h"
#include "winshim/types.h"

struct sqlite3;

namespace winshim::detail {

struct KeyInfo {
    std::string className;
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;  // UTF-16 units, no terminator
    DWORD maxClassLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;  // UTF-16 units, no terminator
    DWORD maxValueLen = 0;      // bytes as stored
    DWORD securityLen = 0;
    int64_t modified = 0;  // FILETIME ticks
};

class RegistryStore : public std::enable_shared_from_this<RegistryStore> {
public:
    // The store of an image folder, shared by everyone in this process that
    // uses the same folder. Null with a message when the database cannot be
    // opened.
    static std::shared_ptr<RegistryStore> Open(const std::string& imageDir, std::string& error);
    // Forgets the shared stores; each closes when its last user lets go.
    static void ForgetAll();

    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Held by callers for the whole of one operation, so that the several
    // statements of an operation are not interleaved with another thread's.
    std::recursive_mutex& mutex() { return m_mutex; }

    const std::string& imageDir() const { return m_dir; }

    // "HKEY_LOCAL_MACHINE" or "HKEY_USERS"; 0 when it cannot be made.
    int64_t HiveRoot(const std::string& hive);

    bool KeyExists(int64_t id);
    // Walks path (UTF-8 names) from start. ERROR_FILE_NOT_FOUND when a level is missing.
    LONG FindKey(int64_t start, const std::vector<std::string>& path, int64_t& id);
    // The same for a sub-key path as a program gives it ("A\B\C" in a code
    // page; null for none): a path found before is answered from memory while
    // no key was made or deleted, without converting, splitting or folding
    // its names again. from names the starting key in that memory: its id,
    // or a number below 0 of the caller's (a predefined key); startId sets
    // the id of the starting key (LONG startId(int64_t& start), start given
    // as from) and is asked only when the path is not known.
    template <typename StartId>
    LONG FindKeyPath(int64_t from, const char* path, UINT codePage, StartId startId, int64_t& id);
    // Creates the missing levels of path; every new level gets the security
    // descriptor made by makeSecurity from its parent's. created tells whether
    // the last level was new.
    template <typename MakeSecurity>
    LONG CreateKeyPath(int64_t start, const std::vector<std::string>& path, const std::string& className,
                       MakeSecurity makeSecurity, bool& created, int64_t& id);
    // Fails with ERROR_ACCESS_DENIED while the key has sub-keys, and for hive roots.
    LONG DeleteKey(int64_t id);
    // The key, its values and every key below it.
    LONG DeleteKeyTree(int64_t id);
    int64_t ParentOf(int64_t id);
    std::string NameOf(int64_t id);

    // Hands the type and the stored bytes of a value (its name in a code
    // page) to use, which returns a Windows error code, under the store's
    // lock and without copying them.
    template <typename Use>
    LONG ReadValue(int64_t key, std::string_view name, UINT codePage, Use use);
    LONG SetValue(int64_t key, const std::string& name, DWORD type, const std::vector<BYTE>& data);
    LONG DeleteValue(int64_t key, const std::string& name);

    LONG QueryInfo(int64_t key, KeyInfo& info);
    // Sub-keys in the order of their upper-case names, values in the order
    // they were first set.
    LONG EnumKey(int64_t key, DWORD index, std::string& name, std::string& className, int64_t& modified);
    LONG EnumValue(int64_t key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data);

    LONG GetSecurity(int64_t key, SecurityBlob& sd);
    LONG SetSecurity(int64_t key, const SecurityBlob& sd);

    // Runs f inside one write transaction; f returns a Windows error code and
    // a failure rolls everything back.
    template <typename F>
    LONG InTransaction(F f);

    // What the store has committed, on the disk (RegFlushKey): its writes
    // reach it lazily otherwise.
    LONG Flush();

    // The key that predefined root number root (below kRoots) was resolved
    // to before, while no key was made or deleted; Remember keeps a
    // resolution made under the same lock as the look-up. stamp is set by
    // CachedRoot and handed back to RememberRoot.
    static constexpr int kRoots = 8;
    bool CachedRoot(int root, int64_t& id, uint64_t& stamp);
    void RememberRoot(int root, int64_t id, uint64_t stamp);

private:
    RegistryStore(const std::string& dir, sqlite3* db);
    LONG CreateChild(int64_t parent, const std::string& name, const std::string& className, const SecurityBlob& sd,
                     int64_t& id);
    LONG Begin();
    LONG Commit();
    void Rollback();
    void Touch(int64_t key);
    // A write of the open transaction: its commit is a change of the image
    // for the test hook (fault_injection.h), described by the first write.
    void Changing(const char* what, int64_t key, const std::string& value);
    // -1 when the key is gone.
    int64_t VersionOf(int64_t id);
    // cached: as CacheCurrent answered at the start of the operation.
    bool Exists(int64_t id, bool cached);
    // id 0 when parent has no child of that folded name.
    LONG FindChild(int64_t parent, const std::string& fold, bool cached, int64_t& id);
    LONG QueryInfoUncached(int64_t key, KeyInfo& info);
    // The two halves of FindKeyPath. The look-up leaves the path's entry in
    // m_pathText, and cacheable set when what is found may be remembered.
    bool CachedKeyPath(int64_t from, const char* path, UINT codePage, int64_t& id, bool& cacheable);
    LONG FindKeyPathUncached(int64_t start, const char* path, UINT codePage, bool cacheable, int64_t& id);

    // True when what was read may be answered from and added to: the
    // counter stands at an even value and no write transaction of this
    // process is open. Empties the cache when the counter moved.
    bool CacheCurrent();
    // The two steps of a write transaction on the counter.
    void CounterWriting();
    void CounterWritten();
    // Keys are made or deleted in the open write transaction.
    void KeysChanging();

    struct CachedValue {
        LONG rc = 0;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    // The value kept in memory, or read into loaded when nothing may be
    // kept; a failure of the database as its error code.
    LONG LookUpValue(int64_t key, std::string_view name, UINT codePage, CachedValue& loaded,
                     const CachedValue*& value);
    // What was read of one key; children and values by folded name, a child
    // id of 0 for a name that is not there.
    struct CachedKey {
        int exists = -1;  // not known yet
        std::unordered_map<std::string, int64_t> children;
        std::unordered_map<std::string, CachedValue> values;
        bool hasInfo = false;
        LONG infoRc = 0;
        KeyInfo info;
    };
    static constexpr size_t kMaxCachedKeys = 65536;
    CachedKey& Cached(int64_t id);
    std::unordered_map<int64_t, CachedKey> m_cache;
    CachedKey* m_lastCached = nullptr;  // the entry Cached gave last
    int64_t m_lastCachedId = 0;
    void ForgetCachedKeys();
    // What CachedRoot answers; 0 for a root not resolved yet.
    int64_t m_roots[kRoots] = {};
    // Sub-key paths found by FindKeyPath: from (8 bytes) and the code page
    // (4 bytes), then the path as given.
    std::unordered_map<std::string, int64_t> m_keyPaths;
    // Room for the look-up texts, used again from call to call.
    std::string m_pathText;
    std::string m_valueFold;
    // [0] every write transaction, [1] those that made or deleted keys.
    std::atomic<uint64_t>* m_changes = nullptr;
    uint64_t m_stamp = 1;         // the counter value the cache holds for; odd: none
    uint64_t m_keysStamp = 0;     // the second word when the keys were read
    bool m_keysChanging = false;  // moved on in the open transaction
    uint64_t m_writingStamp = 0;  // the odd value this process's open transaction set

    struct ListItem {
        std::string name;
        std::string text;
        int64_t number;  // modified time of a key, type of a value
        std::vector<BYTE> data;
    };
    struct Listing {
        bool valid = false;
        int64_t version = 0;
        uint64_t stamp = 1;  // the counter value at which the version was last checked
        std::vector<ListItem> items;
    };
    static constexpr size_t kMaxListings = 4096;
    template <typename Load>
    LONG CurrentListing(std::unordered_map<int64_t, Listing>& cache, int64_t key, DWORD index, Load load,
                        const ListItem*& item);
    std::unordered_map<int64_t, Listing> m_subKeys;
    std::unordered_map<int64_t, Listing> m_values;

    bool m_changed = false;  // the open transaction has written
    std::string m_change;    // and what, while the test hook numbers changes
    std::string m_dir;
    sqlite3* m_db;
    std::recursive_mutex m_mutex;
    int m_depth = 0;  // nesting of InTransaction
};

// Current time as FILETIME ticks (100 ns since 1601).
int64_t FileTimeNow();

template <typename StartId>
LONG RegistryStore::FindKeyPath(int64_t from, const char* path, UINT codePage, StartId startId, int64_t& id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool cacheable = false;
    if (CachedKeyPath(from, path, codePage, id, cacheable)) return 0;
    int64_t start = from;
    const LONG rc = startId(start);
    return rc != 0 ? rc : FindKeyPathUncached(start, path, codePage, cacheable, id);
}

template <typename Use>
LONG RegistryStore::ReadValue(int64_t key, std::string_view name, UINT codePage, Use use) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CachedValue loaded;
    const CachedValue* value = nullptr;
    const LONG rc = LookUpValue(key, name, codePage, loaded, value);
    if (rc != 0) return rc;
    if (value->rc != 0) return value->rc;
    return use(value->type, value->data);
}

template <typename F>
LONG RegistryStore::InTransaction(F f) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_depth > 0) return f();
    LONG rc = Begin();
    if (rc != 0) return rc;
    ++m_depth;
    try {
        rc = f();
    } catch (...) {
        --m_depth;
        Rollback();
        throw;
    }
    --m_depth;
    if (rc != 0) {
        Rollback();
        return rc;
    }
    return Commit();
}

template <typename MakeSecurity>
LONG RegistryStore::CreateKeyPath(int64_t start, const std::vector<std::string>& path, const std::string& className,
                                  MakeSecurity makeSecurity, bool& created, int64_t& id) {
    created = false;
    {
        // Most calls open what is already there: no write transaction for those.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (FindKey(start, path, id) == 0) return 0;
    }
    return InTransaction([&]() -> LONG {
        int64_t current = start;
        if (!KeyExists(current)) return 1018;  // ERROR_KEY_DELETED
        for (size_t i = 0; i < path.size(); ++i) {
            int64_t next = 0;
            LONG rc = FindKey(current, {path[i]}, next);
            if (rc == 0) {
                created = false;
                current = next;
                continue;
            }
            if (rc != 2) return rc;  // anything but ERROR_FILE_NOT_FOUND
            SecurityBlob parentSd;
            GetSecurity(current, parentSd);
            SecurityBlob sd;
            rc = makeSecurity(parentSd, sd);
            if (rc != 0) return rc;
            rc = CreateChild(current, path[i], i + 1 == path.size() ? className : std::string(), sd, next);
            if (rc != 0) return rc;
            created = true;
            current = next;
        }
        id = current;
        return 0;
    });
}

}  // namespace winshim::detail
